/*
 * Checks how Bibliothek decides whether a title's data is on this machine and how holen() waits
 * for a download from the cloud. A FalscherDateiZustand plays the cloud: tests give it an entry
 * per path and afterwards ask which downloads were requested. Netz::shared().melde() sets the
 * network state, which is shared by the whole process and reset by init(). Most checks on holen()
 * also measure time, because answering at once and answering after a wait are different results.
 */
#include "gemeinsam/Baum.h"
#include "gemeinsam/FalscherDateiZustand.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Bibliothek.h"
#include "bibliothek/Netz.h"

#include <QElapsedTimer>
#include <QtTest>

using Ladestand = DateiZustand::Ladestand;
using Eintrag = FalscherDateiZustand::Eintrag;
// Lets an Eintrag travel in a QVariant, which QTest::addColumn() and QFETCH need.
Q_DECLARE_METATYPE(Eintrag)

class TestHolen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void liegtHier_data();
    void liegtHier();
    void holenWasHierIst();
    void holenWasFehlt_data();
    void holenWasFehlt();
    void holenAusDerWolke_data();
    void holenAusDerWolke();
    void holenAbbrechen();
    void holenWennDasNetzWegfaellt();
    void vorausladen();

private:
    // Runs holen() and waits for its answer; the time it took goes to `ms`.
    bool hole(const QString& pfad, double frist, qint64* ms = nullptr)
    {
        QElapsedTimer uhr;
        uhr.start();
        // The deadline is in seconds, the measured time in milliseconds.
        QFuture<bool> f = Bibliothek::holen(pfad, frist);
        // Blocks this thread without running its event loop, so holen() has to finish without help
        // from here.
        f.waitForFinished();
        if (ms)
            *ms = uhr.elapsed();
        return f.result();
    }
};

void TestHolen::initTestCase()
{
    // QtTest runs this once before the first init(), and so before the tests report a network
    // state.
    Netz::ohneQuelle();
}

void TestHolen::init()
{
    // Some tests report the network as gone and leave it so; the next one has to start with it up.
    Netz::shared().melde(true);
}

void TestHolen::liegtHier_data()
{
    QTest::addColumn<bool>("datei");
    QTest::addColumn<bool>("inWolke");
    QTest::addColumn<Eintrag>("eintrag");
    QTest::addColumn<bool>("erwartet");
    QTest::newRow("local file") << true << false << Eintrag{} << true;
    QTest::newRow("no file") << false << false << Eintrag{} << false;
    // No file on disk, yet the answer is yes: for a cloud item the reported state decides, not the
    // file system.
    QTest::newRow("cloud, current") << false << true << Eintrag{.ladestand = Ladestand::aktuell} << true;
    QTest::newRow("cloud, downloaded") << false << true << Eintrag{.ladestand = Ladestand::geladen} << true;
    // The reverse case: a file is there, but the state says its data is not.
    QTest::newRow("cloud, not downloaded, file there")
        << true << true << Eintrag{.ladestand = Ladestand::nichtGeladen} << false;
    QTest::newRow("cloud, no status") << true << true << Eintrag{.ladestand = std::nullopt} << false;
    // When the state cannot be read, the answer falls back to whether the file exists, as this row
    // and the next show.
    QTest::newRow("read fails, file there") << true << true << Eintrag{.lesefehler = true} << true;
    QTest::newRow("read fails, no file") << false << true << Eintrag{.lesefehler = true} << false;
}

void TestHolen::liegtHier()
{
    QFETCH(bool, datei);
    QFETCH(bool, inWolke);
    QFETCH(Eintrag, eintrag);
    QFETCH(bool, erwartet);
    Baum baum;
    if (datei)
        baum.lege(u"t.mp3"_qs);
    FalscherDateiZustand wolke;
    if (inWolke)
        wolke.wolke(baum.pfad(u"t.mp3"_qs), eintrag);
    QCOMPARE(Bibliothek::liegtHier(baum.pfad(u"t.mp3"_qs)), erwartet);
}

void TestHolen::holenWasHierIst()
{
    Baum baum({u"t.mp3"_qs});
    FalscherDateiZustand wolke;
    QVERIFY(hole(baum.pfad(u"t.mp3"_qs), 30));
    // For a title that is here, no download may be requested.
    QVERIFY(wolke.angefordert().isEmpty());
}

void TestHolen::holenWasFehlt_data()
{
    QTest::addColumn<bool>("linux"); // the standard file state, else the fake
    QTest::addColumn<bool>("lesefehler");
    QTest::newRow("Linux file system") << true << false;
    QTest::newRow("no cloud item") << false << false;
    QTest::newRow("cloud state unreadable") << false << true;
}

// A missing file that is not a cloud item cannot arrive by waiting: holen answers at once, with the
// full deadline and the network up, and asks for no download.
void TestHolen::holenWasFehlt()
{
    QFETCH(bool, linux);
    QFETCH(bool, lesefehler);
    Baum baum;
    const QString pfad = baum.pfad(u"fort.mp3"_qs);
    // Optional because the fake replaces the standard file state as soon as it exists; the Linux
    // row has to run without it.
    std::optional<FalscherDateiZustand> wolke;
    if (!linux)
        wolke.emplace();
    // Relies on the rows: none sets both linux and lesefehler, so the optional holds a value here.
    if (lesefehler)
        wolke->wolke(pfad, {.lesefehler = true});
    qint64 ms = 0;
    QVERIFY(!hole(pfad, 30, &ms));
    // Shorter than the 0.4 s between two looks at a download, so a single round of waiting would
    // already fail.
    QVERIFY2(ms < 300, qPrintable(QString::number(ms)));
    if (wolke)
        QCOMPARE(wolke->angefordert(), QStringList());
}

void TestHolen::holenAusDerWolke_data()
{
    QTest::addColumn<Eintrag>("eintrag");
    QTest::addColumn<double>("frist");
    QTest::addColumn<bool>("netz");
    QTest::addColumn<bool>("erwartet");
    QTest::addColumn<qint64>("mindestens");
    QTest::addColumn<qint64>("hoechstens");
    // Deadline 0: the download is asked for, then the answer comes at once.
    QTest::newRow("deadline 0") << Eintrag{.laedt = true} << 0.0 << true << false << 0LL << 300LL;
    // The download is asked for even so, to go on when the network returns.
    QTest::newRow("no network") << Eintrag{.laedt = true, .geladenNachMs = 0} << 30.0 << false << false
                                << 0LL << 300LL;
    // Looked at every 0.4 s: found on the third look.
    QTest::newRow("download finishes") << Eintrag{.laedt = true, .geladenNachMs = 900} << 30.0 << true
                                       << true << 900LL << 3000LL;
    // The system gets five seconds to report the download under way.
    QTest::newRow("nothing downloads") << Eintrag{.laedt = false} << 30.0 << true << false << 5000LL << 8000LL;
    // The download stays under way without finishing, so the deadline of 1 s ends the wait. The
    // upper bounds leave room for a slow machine.
    QTest::newRow("deadline passes") << Eintrag{.laedt = true} << 1.0 << true << false << 1000LL << 3000LL;
}

void TestHolen::holenAusDerWolke()
{
    QFETCH(Eintrag, eintrag);
    QFETCH(double, frist);
    QFETCH(bool, netz);
    QFETCH(bool, erwartet);
    QFETCH(qint64, mindestens);
    QFETCH(qint64, hoechstens);
    FalscherDateiZustand wolke;
    wolke.wolke(u"/wolke/t.mp3"_qs, eintrag);
    Netz::shared().melde(netz);
    qint64 ms = 0;
    QCOMPARE(hole(u"/wolke/t.mp3"_qs, frist, &ms), erwartet);
    // Exactly one request in each row, also where the answer is no.
    QCOMPARE(wolke.angefordert(), QStringList{u"/wolke/t.mp3"_qs});
    QVERIFY2(ms >= mindestens && ms < hoechstens, qPrintable(QString::number(ms)));
}

void TestHolen::holenAbbrechen()
{
    FalscherDateiZustand wolke;
    wolke.wolke(u"/wolke/t.mp3"_qs, {.laedt = true});
    QFuture<bool> f = Bibliothek::holen(u"/wolke/t.mp3"_qs, 30);
    // Longer than one interval of 0.4 s, so holen() has looked at least once and is still waiting.
    QTest::qWait(500);
    QVERIFY(!f.isFinished());
    QElapsedTimer uhr;
    uhr.start();
    f.cancel();
    f.waitForFinished();
    // The cancellation has to take effect within about one interval, not at the deadline of 30 s.
    QVERIFY2(uhr.elapsed() < 500, qPrintable(QString::number(uhr.elapsed())));
    // A cancelled future holds no result, so hole() cannot be used here and just the state is
    // checked.
    QVERIFY(f.isCanceled());
}

void TestHolen::holenWennDasNetzWegfaellt()
{
    FalscherDateiZustand wolke;
    wolke.wolke(u"/wolke/t.mp3"_qs, {.laedt = true});
    QFuture<bool> f = Bibliothek::holen(u"/wolke/t.mp3"_qs, 30);
    QTest::qWait(500);
    // The download still counts as under way and the deadline is far off, so the lost network is
    // what ends the wait.
    Netz::shared().melde(false);
    QElapsedTimer uhr;
    uhr.start();
    f.waitForFinished();
    QVERIFY(!f.result());
    QVERIFY2(uhr.elapsed() < 1000, qPrintable(QString::number(uhr.elapsed())));
}

void TestHolen::vorausladen()
{
    Baum baum({u"hier.mp3"_qs});
    FalscherDateiZustand wolke;
    wolke.wolke(u"/wolke/fort.mp3"_qs, {});
    wolke.wolke(u"/wolke/da.mp3"_qs, {.ladestand = Ladestand::aktuell});
    Bibliothek::vorausladen({baum.pfad(u"hier.mp3"_qs), u"/wolke/fort.mp3"_qs, u"/wolke/da.mp3"_qs});
    // Of the three titles, one is a local file and one is current in the cloud; the default entry
    // counts as not here and is the one requested.
    QCOMPARE(wolke.angefordert(), QStringList{u"/wolke/fort.mp3"_qs});
}

KLANGOR_TEST_MAIN(QCoreApplication, TestHolen)
#include "tst_holen.moc"
