// Loudness levelling in the player: the gain each title is handed to the engine with under each mode
// and shuffle, the title queued behind it, a change of shuffle or mode while a title plays, and the
// stored mode.

#include "gemeinsam/Baum.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Netz.h"
#include "plattform/Einstellungen.h"
#include "spieler/Angleichen.h"
#include "spieler/MedienSpieler.h"
#include "spieler/Spieler.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(Angleichen)

namespace {

// Track -6.00 dB (peak 0.5), album -3.50 dB (peak 0.7).
const QString mitGain = u"lautheit/id3v2.mp3"_qs;
// Track -9.00 dB (peak 0.3), album -8.00 dB (peak 0.35).
const QString mitGain2 = u"lautheit/ape.wv"_qs;

QString pfadVon(const ElementZeiger& e)
{
    return e ? e->asset().pfad() : QString();
}

} // namespace

class TestAngleichen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pegelDesTitels_data();
    void pegelDesTitels();
    void vorgemerkterTitelMitSeinemPegel();
    void zufallWechseltDenPegelDesLaufendenTitels();
    void modusWechseltDenPegel();
    void modusGespeichert_data();
    void modusGespeichert();
    void pegelBeimStart_data();
    void pegelBeimStart();
    void pegelfilterOhneEigeneFaeden();
};

void TestAngleichen::initTestCase()
{
    Netz::ohneQuelle();
    QVERIFY2(QFileInfo::exists(testdatei(mitGain)), KLANGOR_TESTDATEN);
}

void TestAngleichen::init()
{
    QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
    for (const char* v : {"KLANGOR_TESTORDNER", "KLANGOR_AUTOSTART", "KLANGOR_STUMM"})
        qunsetenv(v);
    Netz::shared().melde(true);
}

void TestAngleichen::pegelDesTitels_data()
{
    QTest::addColumn<Angleichen>("modus");
    QTest::addColumn<bool>("zufall");
    QTest::addColumn<QString>("datei");
    QTest::addColumn<double>("pegel");
    QTest::newRow("aus") << Angleichen::aus << false << mitGain << 0.0;
    QTest::newRow("Titel") << Angleichen::titel << false << mitGain << -6.0;
    QTest::newRow("Album, gemischt") << Angleichen::album << true << mitGain << -3.5;
    QTest::newRow("automatisch, der Reihe nach") << Angleichen::automatisch << false << mitGain << -3.5;
    QTest::newRow("automatisch, gemischt") << Angleichen::automatisch << true << mitGain << -6.0;
    QTest::newRow("ohne Tags") << Angleichen::titel << false << u"sinus-3s.mp3"_qs << 0.0;
    QTest::newRow("Anhebung bis zur Spitze") << Angleichen::titel << false << u"lautheit/id3v2-klein.mp3"_qs << 2.5;
}

void TestAngleichen::pegelDesTitels()
{
    QFETCH(Angleichen, modus);
    QFETCH(bool, zufall);
    QFETCH(QString, datei);
    QFETCH(double, pegel);
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/eins."_qs + QFileInfo(datei).suffix()}, testinhalt(datei));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    s.setzeAngleichen(modus);
    s.setzeZufall(zufall);
    s.spiele(0, liste(u"A"_qs, pfade));
    QTRY_COMPARE(pfadVon(s.medien().element()), pfade.at(0));
    QCOMPARE(s.medien().element()->pegel(), pegel);
    QCOMPARE(s.medien().pegel(), pegel);
}

// In order, the next title is queued in the engine with the gain it will start with; a change of
// mode queues it again with its new one.
void TestAngleichen::vorgemerkterTitelMitSeinemPegel()
{
    Baum baum;
    QStringList pfade = legeTitel(baum, {u"A/1.mp3"_qs}, testinhalt(mitGain));
    pfade += legeTitel(baum, {u"A/2.wv"_qs}, testinhalt(mitGain2));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    s.spiele(0, liste(u"A"_qs, pfade));
    QTRY_COMPARE(s.medien().vorgemerkt(), pfade.at(1));
    QCOMPARE(s.medien().vorgemerktPegel(), -8.0);
    s.setzeAngleichen(Angleichen::titel);
    QCOMPARE(s.medien().vorgemerkt(), pfade.at(1));
    QCOMPARE(s.medien().vorgemerktPegel(), -9.0);
    QCOMPARE(s.medien().pegel(), -6.0);
}

// Shuffle switched on while a title plays: the same item plays on (nothing reloaded, no gap), on its
// way to its title gain; switched off, back to the album gain.
void TestAngleichen::zufallWechseltDenPegelDesLaufendenTitels()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/1.mp3"_qs, u"A/2.mp3"_qs}, testinhalt(mitGain));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    QSignalSpy klingt(&s.medien(), &MedienSpieler::klingt);
    s.spiele(0, liste(u"A"_qs, pfade));
    QTRY_VERIFY(klingt.count() > 0);
    const ElementZeiger e = s.medien().element();
    QCOMPARE(s.medien().pegel(), -3.5);
    const int vorher = klingt.count();
    s.setzeZufall(true);
    QCOMPARE(s.medien().element(), e);
    QCOMPARE(s.medien().pegel(), -6.0);
    // Shuffle draws the next title at the end: none is queued.
    QVERIFY(s.medien().vorgemerkt().isEmpty());
    s.setzeZufall(false);
    QCOMPARE(s.medien().element(), e);
    QCOMPARE(s.medien().pegel(), -3.5);
    QCOMPARE(s.medien().vorgemerkt(), pfade.at(1));
    QCOMPARE(s.medien().vorgemerktPegel(), -3.5);
    // No new start of the output (a reload or a seek would make one).
    QTest::qWait(200);
    QCOMPARE(klingt.count(), vorher);
}

void TestAngleichen::modusWechseltDenPegel()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/1.mp3"_qs}, testinhalt(mitGain));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    QSignalSpy modus(&s, &Spieler::angleichenChanged);
    s.spiele(0, liste(u"A"_qs, pfade));
    QTRY_COMPARE(pfadVon(s.medien().element()), pfade.at(0));
    const ElementZeiger e = s.medien().element();
    for (const auto& [m, pegel] : {std::pair{Angleichen::aus, 0.0}, {Angleichen::titel, -6.0},
                                   {Angleichen::album, -3.5}, {Angleichen::automatisch, -3.5}}) {
        s.setzeAngleichen(m);
        QCOMPARE(s.angleichen(), m);
        QCOMPARE(s.medien().pegel(), pegel);
    }
    QCOMPARE(s.medien().element(), e);
    QCOMPARE(modus.count(), 4);
    s.setzeAngleichen(Angleichen::automatisch);
    QCOMPARE(modus.count(), 4);
}

void TestAngleichen::modusGespeichert_data()
{
    QTest::addColumn<QVariant>("gespeichert");
    QTest::addColumn<Angleichen>("erwartet");
    QTest::newRow("fehlt") << QVariant() << Angleichen::automatisch;
    QTest::newRow("Titel") << QVariant(1) << Angleichen::titel;
    QTest::newRow("aus") << QVariant(0) << Angleichen::aus;
    QTest::newRow("unlesbar") << QVariant(u"laut"_qs) << Angleichen::automatisch;
    QTest::newRow("außerhalb") << QVariant(9) << Angleichen::automatisch;
}

// The mode a player starts with comes from the settings; what it is set to is stored for the next.
void TestAngleichen::modusGespeichert()
{
    QFETCH(QVariant, gespeichert);
    QFETCH(Angleichen, erwartet);
    if (gespeichert.isValid())
        Einstellungen::setze(Schluessel::angleichen, gespeichert);
    {
        SpielerAnlage a;
        QCOMPARE(a.s().angleichen(), erwartet);
        a.s().setzeAngleichen(Angleichen::album);
    }
    Einstellungen::sichern();
    QCOMPARE(QSettings(Einstellungen::organisation, Einstellungen::anwendung).value(Schluessel::angleichen).toInt(), 2);
    SpielerAnlage b;
    QCOMPARE(b.s().angleichen(), Angleichen::album);
}

// A file handed over at launch is opened by the engine before the player exists, at the gain the
// player will give it: from the stored mode and shuffle.
void TestAngleichen::pegelBeimStart_data()
{
    QTest::addColumn<QVariant>("modus");
    QTest::addColumn<bool>("zufall");
    QTest::addColumn<double>("pegel");
    QTest::newRow("nichts gespeichert") << QVariant() << false << -3.5;
    QTest::newRow("automatisch, gemischt") << QVariant(3) << true << -6.0;
    QTest::newRow("Titel") << QVariant(1) << false << -6.0;
    QTest::newRow("aus") << QVariant(0) << true << 0.0;
}

void TestAngleichen::pegelBeimStart()
{
    QFETCH(QVariant, modus);
    QFETCH(bool, zufall);
    QFETCH(double, pegel);
    if (modus.isValid())
        Einstellungen::setze(Schluessel::angleichen, modus);
    Einstellungen::setze(Schluessel::zufall, zufall);
    QCOMPARE(Spieler::pegelBeimStart(testdatei(mitGain)), pegel);
    QCOMPARE(Spieler::pegelBeimStart(testdatei(u"ohne-tags.mp3"_qs)), 0.0);
}

namespace {

// How many threads of this process have the name `name`.
int faedenNamens(const QByteArray& name)
{
    int n = 0;
    const QDir aufgaben(u"/proc/self/task"_qs);
    for (const QString& t : aufgaben.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(aufgaben.filePath(t + u"/comm"_qs));
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == name)
            ++n;
    }
    return n;
}

} // namespace

// Every title plays through its gain filter, made anew as it starts and on every jump: on the
// engine's own thread, not with a thread for every core of the machine (those threads take the
// name of the engine's thread that makes them).
void TestAngleichen::pegelfilterOhneEigeneFaeden()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/1.mp3"_qs, u"A/2.mp3"_qs}, testinhalt(mitGain));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    QSignalSpy klingt(&s.medien(), &MedienSpieler::klingt);
    s.spiele(0, liste(u"A"_qs, pfade));
    QTRY_VERIFY(klingt.count() > 0);
    const int vorher = klingt.count();
    s.medien().springe(0.5);
    QTRY_VERIFY(klingt.count() > vorher);
    QCOMPARE(faedenNamens("mpv/mpv core"), 1);
}

KLANGOR_TEST_MAIN(QCoreApplication, TestAngleichen)
#include "tst_angleichen.moc"
