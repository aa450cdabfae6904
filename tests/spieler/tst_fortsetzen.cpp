// Going on where the last run ended: the position stored with the current title, and the title
// restored at launch loaded there, paused, so that the play key goes on from it.

#include "gemeinsam/Baum.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "plattform/Einstellungen.h"
#include "plattform/Merker.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/MedienSpieler.h"
#include "spieler/Spieler.h"

#include <QSettings>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <cmath>
#include <limits>

class TestFortsetzen : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void fortsetzenAb_data();
    void fortsetzenAb();
    void startGehtWeiterWoEsEndete();
    void startVonVorn_data();
    void startVonVorn();
    void andererTitelZuerst();
    void positionWirdGemerkt_data();
    void positionWirdGemerkt();
    void ohneOrdnerBleibtAllesStehen_data();
    void ohneOrdnerBleibtAllesStehen();

private:
    // A library with the list "A" of two silent 60 s titles, with the stored state as given.
    void legeAn(Baum& baum, const QVariant& position, const QString& titel = u"a2.wav"_qs)
    {
        legeTitel(baum, {u"A/a1.wav"_qs, u"A/a2.wav"_qs}, stilleWav(60));
        Einstellungen::setze(Schluessel::ordner, u"A"_qs);
        Einstellungen::setze(Schluessel::titel, titel);
        if (position.isValid())
            Einstellungen::setze(Schluessel::position, position);
    }
};

void TestFortsetzen::init()
{
    QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
}

void TestFortsetzen::fortsetzenAb_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("dauer");
    QTest::addColumn<double>("ab");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("in the middle") << 30.0 << 60.0 << 30.0;
    QTest::newRow("duration unknown") << 30.0 << 0.0 << 30.0;
    QTest::newRow("within the first 5 s") << 4.9 << 60.0 << 0.0;
    QTest::newRow("at 5 s") << 5.0 << 60.0 << 0.0;
    QTest::newRow("just after 5 s") << 5.5 << 60.0 << 5.5;
    QTest::newRow("10 s before the end") << 50.0 << 60.0 << 0.0;
    QTest::newRow("just before the last 10 s") << 49.5 << 60.0 << 49.5;
    QTest::newRow("beyond the end") << 80.0 << 60.0 << 0.0;
    QTest::newRow("a title shorter than 15 s") << 7.0 << 14.0 << 0.0;
    QTest::newRow("negative") << -30.0 << 60.0 << 0.0;
    QTest::newRow("not a number") << nan << 60.0 << 0.0;
    QTest::newRow("infinite") << inf << 0.0 << 0.0;
    QTest::newRow("infinite duration") << 30.0 << inf << 0.0;
}

void TestFortsetzen::fortsetzenAb()
{
    QFETCH(double, position);
    QFETCH(double, dauer);
    QFETCH(double, ab);
    QCOMPARE(Spieler::fortsetzenAb(position, dauer), ab);
}

void TestFortsetzen::startGehtWeiterWoEsEndete()
{
    Baum baum;
    legeAn(baum, 30.0);
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    QList<double> positionen;
    connect(&s, &Spieler::positionChanged, &s, [&] { positionen.append(s.position()); });
    starteBibliothek(a.bibliothek, baum.wurzel());

    // The restored title shows where it was, before and after it is loaded, and does not play.
    QTRY_COMPARE(dateiname(s.aktuell()), u"a2.wav"_qs);
    QCOMPARE(s.position(), 30.0);
    QTRY_VERIFY(s.medien().element() && s.dauer() > 0);
    QCOMPARE(dateiname(s.medien().element()->asset().pfad()), u"a2.wav"_qs);
    QVERIFY(!s.spielt());
    QVERIFY(!s.laedt());
    QCOMPARE(s.dauer(), 60.0);
    QVERIFY(JetztZentrale::shared().info());
    QCOMPARE(JetztZentrale::shared().info()->position, 30.0);
    QCOMPARE(JetztZentrale::shared().info()->rate, 0.0);
    QTRY_COMPARE(s.medien().zeit(), 30.0);

    // Play goes on from there.
    s.weiter();
    QVERIFY(s.spielt());
    QTRY_VERIFY(s.position() > 30.4);
    QVERIFY2(s.position() < 33.0, qPrintable(QString::number(s.position())));
    // It never showed the start on the way.
    for (const double p : std::as_const(positionen))
        QVERIFY2(p >= 30.0, qPrintable(u"the position went back to %1"_qs.arg(p)));
}

void TestFortsetzen::startVonVorn_data()
{
    QTest::addColumn<QVariant>("gemerkt");
    QTest::addColumn<QString>("titel");

    QTest::newRow("nothing stored") << QVariant() << u"a2.wav"_qs;
    QTest::newRow("near the start") << QVariant(3.0) << u"a2.wav"_qs;
    QTest::newRow("near the end") << QVariant(55.0) << u"a2.wav"_qs;
    QTest::newRow("beyond the end") << QVariant(600.0) << u"a2.wav"_qs;
    QTest::newRow("not a number") << QVariant(u"mitte"_qs) << u"a2.wav"_qs;
    QTest::newRow("negative") << QVariant(-20.0) << u"a2.wav"_qs;
    QTest::newRow("stored title gone") << QVariant(30.0) << u"weg.wav"_qs;
}

// Where there is nothing to go on from, the restored title is held at its start and not loaded.
void TestFortsetzen::startVonVorn()
{
    QFETCH(QVariant, gemerkt);
    QFETCH(QString, titel);

    Baum baum;
    legeAn(baum, gemerkt, titel);
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    starteBibliothek(a.bibliothek, baum.wurzel());
    QTRY_VERIFY(s.ordner().has_value());
    // The duration of a title is checked on the pool before it is loaded: that answer is in.
    QTRY_COMPARE(s.fortsetzen(), 0.0);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(s.position(), 0.0);
    QCOMPARE(s.medien().element(), nullptr);
    QVERIFY(!s.spielt());

    s.weiter();
    QTRY_VERIFY(s.medien().element() && s.spielt() && !s.laedt());
    QVERIFY2(s.position() < 3.0, qPrintable(QString::number(s.position())));
}

// A title the user starts before the restored one is loaded plays from its start; the restored
// title's position is forgotten with it.
void TestFortsetzen::andererTitelZuerst()
{
    Baum baum;
    legeAn(baum, 30.0);
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    connect(&s, &Spieler::ordnerChanged, &s, [&] {
        if (s.ordner() && s.fortsetzen() > 0)
            s.spiele(0);
    }, Qt::QueuedConnection);
    starteBibliothek(a.bibliothek, baum.wurzel());
    QTRY_VERIFY(s.spielt() && !s.laedt() && s.medien().element());
    QCOMPARE(dateiname(s.aktuell()), u"a1.wav"_qs);
    QVERIFY2(s.position() < 3.0, qPrintable(QString::number(s.position())));
    QCOMPARE(s.fortsetzen(), 0.0);

    s.spiele(1);
    QTRY_VERIFY(s.spielt() && !s.laedt() && s.medien().element());
    QCOMPARE(dateiname(s.aktuell()), u"a2.wav"_qs);
    QVERIFY2(s.position() < 3.0, qPrintable(QString::number(s.position())));
}

void TestFortsetzen::positionWirdGemerkt_data()
{
    QTest::addColumn<double>("bei");
    QTest::addColumn<bool>("gemerkt");

    QTest::newRow("in the middle") << 25.0 << true;
    QTest::newRow("near the start") << 2.0 << false;
    QTest::newRow("near the end") << 55.0 << false;
}

// Pausing and quitting store the position that the next launch goes on from; a new title starts
// over.
void TestFortsetzen::positionWirdGemerkt()
{
    QFETCH(double, bei);
    QFETCH(bool, gemerkt);

    Baum baum;
    legeAn(baum, QVariant());
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    starteBibliothek(a.bibliothek, baum.wurzel());
    QTRY_VERIFY(s.ordner().has_value());
    s.spiele(1);
    QTRY_VERIFY(s.spielt() && s.dauer() > 0);
    s.spule(bei / s.dauer());
    s.pause();
    QCOMPARE(Einstellungen::hat(Schluessel::position), gemerkt);
    if (gemerkt)
        QVERIFY(std::abs(Einstellungen::wert(Schluessel::position).toDouble() - bei) < 0.1);

    // As at the end of the program: what the title stands at now.
    s.spule(30.0 / s.dauer());
    s.merkePosition();
    QVERIFY(std::abs(Einstellungen::wert(Schluessel::position).toDouble() - 30.0) < 0.1);

    s.spiele(0);
    QVERIFY(!Einstellungen::hat(Schluessel::position));
    QCOMPARE(Einstellungen::wert(Schluessel::titel).toString(), u"a1.wav"_qs);
}

void TestFortsetzen::ohneOrdnerBleibtAllesStehen_data()
{
    QTest::addColumn<bool>("gewaehlt");

    QTest::newRow("the chosen folder") << true;
    QTest::newRow("the test folder") << false;
}

// A run that cannot find the music folder (a disk not plugged in, a share not mounted) changes
// nothing of where the player stood: with the folder back, the next run goes on there.
void TestFortsetzen::ohneOrdnerBleibtAllesStehen()
{
    QFETCH(bool, gewaehlt);

    Baum baum;
    legeAn(baum, 30.0);
    if (gewaehlt) {
        const std::optional<QByteArray> merker = Merker::erstelle(baum.wurzel());
        QVERIFY(merker);
        Einstellungen::setze(Schluessel::ordnerMerker, *merker);
    }
    // The chosen folder comes from its stored reference, the test folder from the environment.
    auto starte = [&](Bibliothek& b) {
        if (gewaehlt) {
            b.start();
            QTRY_VERIFY(!b.liest());
        } else {
            starteBibliothek(b, baum.wurzel());
        }
    };
    const QString weg = baum.wurzel() + u".weg"_qs;
    QVERIFY(QDir().rename(baum.wurzel(), weg));
    {
        SpielerAnlage a(SpielerAnlage::echtzeit);
        Spieler& s = a.s();
        starte(a.bibliothek);
        QCOMPARE(a.bibliothek.wurzel(), baum.wurzel());
        QVERIFY(a.bibliothek.ordner().isEmpty());
        QVERIFY(!s.aktuell());
        s.pause();
        s.merkePosition(); // as at the end of the program
        Einstellungen::sichern();
        QCOMPARE(Einstellungen::name(Schluessel::ordner), u"A"_qs);
        QCOMPARE(Einstellungen::name(Schluessel::titel), u"a2.wav"_qs);
        QCOMPARE(Einstellungen::wert(Schluessel::position).toDouble(), 30.0);
    }

    QVERIFY(QDir().rename(weg, baum.wurzel()));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    starte(a.bibliothek);
    QTRY_COMPARE(dateiname(s.aktuell()), u"a2.wav"_qs);
    QCOMPARE(s.position(), 30.0);
    QTRY_VERIFY(s.medien().element() && s.dauer() > 0);
    QTRY_COMPARE(s.medien().zeit(), 30.0);
}

KLANGOR_TEST_MAIN(QCoreApplication, TestFortsetzen)
#include "tst_fortsetzen.moc"
