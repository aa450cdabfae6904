#include "gemeinsam/Baum.h"
#include "gemeinsam/FalscherDateiZustand.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Bibliothek.h"
#include "bibliothek/Netz.h"

#include <QElapsedTimer>
#include <QtTest>

using Ladestand = DateiZustand::Ladestand;
using Eintrag = FalscherDateiZustand::Eintrag;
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
    void holenMitFristNull();
    void holenOhneNetz();
    void holenWartetAufDenDownload();
    void holenGibtAufWennNichtsLaedt();
    void holenHaeltDieFrist();
    void holenAbbrechen();
    void holenWennDasNetzWegfaellt();
    void vorausladen();

private:
    // Runs holen() and waits for its answer; the time it took goes to `ms`.
    bool hole(const QString& pfad, double frist, qint64* ms = nullptr)
    {
        QElapsedTimer uhr;
        uhr.start();
        QFuture<bool> f = Bibliothek::holen(pfad, frist);
        f.waitForFinished();
        if (ms)
            *ms = uhr.elapsed();
        return f.result();
    }
};

void TestHolen::initTestCase()
{
    Netz::ohneQuelle();
}

void TestHolen::init()
{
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
    QTest::newRow("cloud, current") << false << true << Eintrag{.ladestand = Ladestand::aktuell} << true;
    QTest::newRow("cloud, downloaded") << false << true << Eintrag{.ladestand = Ladestand::geladen} << true;
    QTest::newRow("cloud, not downloaded, file there")
        << true << true << Eintrag{.ladestand = Ladestand::nichtGeladen} << false;
    QTest::newRow("cloud, no status") << true << true << Eintrag{.ladestand = std::nullopt} << false;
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
    QVERIFY(wolke.angefordert().isEmpty());
}

void TestHolen::holenMitFristNull()
{
    FalscherDateiZustand wolke;
    wolke.wolke(u"/wolke/t.mp3"_qs, {.laedt = true});
    qint64 ms = 0;
    QVERIFY(!hole(u"/wolke/t.mp3"_qs, 0, &ms));
    QCOMPARE(wolke.angefordert(), QStringList{u"/wolke/t.mp3"_qs});
    QVERIFY2(ms < 300, qPrintable(QString::number(ms)));
}

void TestHolen::holenOhneNetz()
{
    FalscherDateiZustand wolke;
    wolke.wolke(u"/wolke/t.mp3"_qs, {.laedt = true, .geladenNachMs = 0});
    Netz::shared().melde(false);
    qint64 ms = 0;
    QVERIFY(!hole(u"/wolke/t.mp3"_qs, 30, &ms));
    // The download is still asked for, so that it can go on when the network returns.
    QCOMPARE(wolke.angefordert(), QStringList{u"/wolke/t.mp3"_qs});
    QVERIFY2(ms < 300, qPrintable(QString::number(ms)));
}

void TestHolen::holenWartetAufDenDownload()
{
    FalscherDateiZustand wolke;
    wolke.wolke(u"/wolke/t.mp3"_qs, {.laedt = true, .geladenNachMs = 900});
    qint64 ms = 0;
    QVERIFY(hole(u"/wolke/t.mp3"_qs, 30, &ms));
    // Looked at every 0.4 s: found on the third look.
    QVERIFY2(ms >= 900 && ms < 3000, qPrintable(QString::number(ms)));
}

void TestHolen::holenGibtAufWennNichtsLaedt()
{
    FalscherDateiZustand wolke;
    wolke.wolke(u"/wolke/t.mp3"_qs, {.laedt = false});
    qint64 ms = 0;
    QVERIFY(!hole(u"/wolke/t.mp3"_qs, 30, &ms));
    // The system gets five seconds to report the download under way.
    QVERIFY2(ms >= 5000 && ms < 8000, qPrintable(QString::number(ms)));
}

void TestHolen::holenHaeltDieFrist()
{
    FalscherDateiZustand wolke;
    wolke.wolke(u"/wolke/t.mp3"_qs, {.laedt = true});
    qint64 ms = 0;
    QVERIFY(!hole(u"/wolke/t.mp3"_qs, 1.0, &ms));
    QVERIFY2(ms >= 1000 && ms < 3000, qPrintable(QString::number(ms)));
}

void TestHolen::holenAbbrechen()
{
    FalscherDateiZustand wolke;
    wolke.wolke(u"/wolke/t.mp3"_qs, {.laedt = true});
    QFuture<bool> f = Bibliothek::holen(u"/wolke/t.mp3"_qs, 30);
    QTest::qWait(500);
    QVERIFY(!f.isFinished());
    QElapsedTimer uhr;
    uhr.start();
    f.cancel();
    f.waitForFinished();
    QVERIFY2(uhr.elapsed() < 500, qPrintable(QString::number(uhr.elapsed())));
    QVERIFY(f.isCanceled());
}

void TestHolen::holenWennDasNetzWegfaellt()
{
    FalscherDateiZustand wolke;
    wolke.wolke(u"/wolke/t.mp3"_qs, {.laedt = true});
    QFuture<bool> f = Bibliothek::holen(u"/wolke/t.mp3"_qs, 30);
    QTest::qWait(500);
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
    QCOMPARE(wolke.angefordert(), QStringList{u"/wolke/fort.mp3"_qs});
}

KLANGOR_TEST_MAIN(QCoreApplication, TestHolen)
#include "tst_holen.moc"
