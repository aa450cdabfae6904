#include "gemeinsam/Baum.h"
#include "gemeinsam/EreignisZaehler.h"
#include "gemeinsam/TestUmgebung.h"

#include "spieler/AudioSitzung.h"
#include "spieler/Ausgabewache.h"
#include "spieler/MedienSpieler.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

namespace {

QString daten(const char* name)
{
    return QStringLiteral(KLANGOR_TESTDATEN "/") + QLatin1String(name);
}

ElementZeiger element(const QString& pfad)
{
    return std::make_shared<const Element>(Asset(pfad));
}

// Real-time playback on the silent output, as on a machine without sound.
MedienSpieler::Optionen still()
{
    MedienSpieler::Optionen o;
    o.ausgaben = QStringLiteral("null");
    return o;
}

} // namespace

class TestMedienSpieler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endeWirdEinmalGemeldet();
    void nichtSpielbar_data();
    void nichtSpielbar();
    void ersetztesElementEndetNicht();
    void gleicheDateiZweimal();
    void ersetzteElementeWerdenFreigegeben();
    void vorgemerktesKlingtOhneNeuladenWeiter();
    void vorgemerktesVerfaellt_data();
    void vorgemerktesVerfaellt();
    void genauesSpringen();
    void springenWaehrendDesLadens();
    void befehleVorDemMotor();
    void oeffnetBeimStart_data();
    void oeffnetBeimStart();
    void klingtBeimStartSofort_data();
    void klingtBeimStartSofort();
    void pauseHaeltDieUhrAn();
    void zeitWirdGelesen();
    void stehendeUhrLaeuftNichtDavon();
    void ohneTonserverLaeuftEsStill();
    void keinNetzAusEinerDatei_data();
    void keinNetzAusEinerDatei();
    void tonserverDa_data();
    void tonserverDa();
    void ausgabeWirdWiederGeoeffnet();
    void unterbrechung();
};

void TestMedienSpieler::initTestCase()
{
    QVERIFY2(QFileInfo::exists(daten("sinus-1s.mp3")), KLANGOR_TESTDATEN);
    MedienSpieler probe(still());
    QTRY_VERIFY(probe.bereit());
    QVERIFY(!probe.startet());
}

void TestMedienSpieler::endeWirdEinmalGemeldet()
{
    MedienSpieler s(still());
    QSignalSpy ende(&s, &MedienSpieler::zuEnde);
    QSignalSpy fehler(&s, &MedienSpieler::nichtSpielbar);
    QSignalSpy klingt(&s, &MedienSpieler::klingt);
    const ElementZeiger e = element(daten("sinus-1s.mp3"));
    s.ersetze(e);
    s.spiele();
    QCOMPARE(s.element(), e);
    QTRY_COMPARE_WITH_TIMEOUT(ende.count(), 1, 5000);
    QCOMPARE(ende.at(0).at(0).value<ElementZeiger>(), e);
    QVERIFY(klingt.count() >= 1);
    QTest::qWait(300);
    QCOMPARE(ende.count(), 1);
    QCOMPARE(fehler.count(), 0);
}

void TestMedienSpieler::nichtSpielbar_data()
{
    QTest::addColumn<QByteArray>("inhalt");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty file") << QByteArray() << u"leer.mp3"_qs;
    QTest::newRow("garbage") << QByteArray(4096, '\x5a') << u"unsinn.mp3"_qs;
    QTest::newRow("text") << QByteArray("just some notes\n") << u"notiz.flac"_qs;
    QTest::newRow("missing") << QByteArray() << u"FEHLT"_qs;
    QTest::newRow("folder") << QByteArray() << u"ordner.mp3/"_qs;
    // A playlist under an audio name: no audio, and what it names is not played.
    QTest::newRow("playlist") << QByteArray("#EXTM3U\n" KLANGOR_TESTDATEN "/sinus-3s.mp3\n") << u"liste.mp3"_qs;
}

void TestMedienSpieler::nichtSpielbar()
{
    QFETCH(QByteArray, inhalt);
    QFETCH(QString, name);
    Baum baum;
    if (name != u"FEHLT"_qs)
        baum.lege(name, inhalt);
    MedienSpieler s(still());
    QSignalSpy ende(&s, &MedienSpieler::zuEnde);
    QSignalSpy fehler(&s, &MedienSpieler::nichtSpielbar);
    const ElementZeiger e = element(baum.pfad(name));
    s.ersetze(e);
    s.spiele();
    QTRY_COMPARE(fehler.count(), 1);
    QCOMPARE(fehler.at(0).at(0).value<ElementZeiger>(), e);
    QTest::qWait(300);
    QCOMPARE(fehler.count(), 1);
    QCOMPARE(ende.count(), 0);
}

// Replacing or stopping an item is not its end; only the item that plays through reports it.
void TestMedienSpieler::ersetztesElementEndetNicht()
{
    MedienSpieler s(still());
    QSignalSpy ende(&s, &MedienSpieler::zuEnde);
    QSignalSpy fehler(&s, &MedienSpieler::nichtSpielbar);
    const ElementZeiger erst = element(daten("sinus-3s.mp3"));
    const ElementZeiger dann = element(daten("sinus-1s.mp3"));
    s.spiele();
    s.ersetze(erst);
    QTRY_VERIFY(s.zeit() > 0.2);
    s.ersetze(dann);
    QTRY_COMPARE_WITH_TIMEOUT(ende.count(), 1, 5000);
    QCOMPARE(ende.at(0).at(0).value<ElementZeiger>(), dann);

    s.ersetze(erst);
    QTRY_VERIFY(s.zeit() > 0.2);
    s.ersetze(nullptr);
    QCOMPARE(s.element(), nullptr);
    QCOMPARE(s.zeit(), 0.0);
    QTest::qWait(3500);
    QCOMPARE(ende.count(), 1);
    QCOMPARE(fehler.count(), 0);
}

void TestMedienSpieler::gleicheDateiZweimal()
{
    MedienSpieler s(still());
    QSignalSpy ende(&s, &MedienSpieler::zuEnde);
    const ElementZeiger a = element(daten("sinus-1s.mp3"));
    const ElementZeiger b = element(daten("sinus-1s.mp3"));
    s.ersetze(a);
    s.spiele();
    QTRY_COMPARE_WITH_TIMEOUT(ende.count(), 1, 5000);
    s.ersetze(b);
    QTRY_COMPARE_WITH_TIMEOUT(ende.count(), 2, 5000);
    QCOMPARE(ende.at(0).at(0).value<ElementZeiger>(), a);
    QCOMPARE(ende.at(1).at(0).value<ElementZeiger>(), b);
}

// Items replaced before the engine started them are not kept: quick skipping must not pile them up.
void TestMedienSpieler::ersetzteElementeWerdenFreigegeben()
{
    MedienSpieler s(still());
    QSignalSpy klingt(&s, &MedienSpieler::klingt);
    std::weak_ptr<const Element> a, b, c;
    {
        const ElementZeiger ea = element(daten("sinus-3s.mp3"));
        const ElementZeiger eb = element(daten("sinus-3s.mp3"));
        const ElementZeiger ec = element(daten("sinus-1s.mp3"));
        a = ea;
        b = eb;
        c = ec;
        s.ersetze(ea);
        s.ersetze(eb);
        s.ersetze(ec);
    }
    QTRY_VERIFY(klingt.count() >= 1);
    QCOMPARE(klingt.last().at(0).value<ElementZeiger>(), c.lock());
    klingt.clear(); // the spy holds the items it saw
    s.ersetze(nullptr);
    QTRY_VERIFY(a.expired() && b.expired() && c.expired());
}

// The queued file follows the ended item on its own; an item of it handed over late goes on from
// where the engine got, not from its start again.
void TestMedienSpieler::vorgemerktesKlingtOhneNeuladenWeiter()
{
    MedienSpieler s(still());
    QSignalSpy ende(&s, &MedienSpieler::zuEnde);
    QSignalSpy fehler(&s, &MedienSpieler::nichtSpielbar);
    QSignalSpy klingt(&s, &MedienSpieler::klingt);
    const ElementZeiger a = element(daten("sinus-1s.mp3"));
    s.ersetze(a);
    s.merkeVor(daten("sinus-3s.mp3")); // joined once the engine is there
    s.spiele();
    QTRY_COMPARE_WITH_TIMEOUT(ende.count(), 1, 5000);
    QCOMPARE(ende.at(0).at(0).value<ElementZeiger>(), a);
    QTest::qWait(1000); // the program takes its time to choose the next title
    const ElementZeiger b = element(daten("sinus-3s.mp3"));
    s.ersetze(b);
    QTRY_VERIFY(s.zeit() > 0);
    // Loaded anew it would start near 0.
    QVERIFY2(s.zeit() >= 0.4, qPrintable(QString::number(s.zeit())));
    QTRY_VERIFY(!klingt.isEmpty() && klingt.last().at(0).value<ElementZeiger>() == b);
    QTRY_COMPARE_WITH_TIMEOUT(ende.count(), 2, 5000);
    QCOMPARE(ende.at(1).at(0).value<ElementZeiger>(), b);
    QCOMPARE(fehler.count(), 0);
}

void TestMedienSpieler::vorgemerktesVerfaellt_data()
{
    QTest::addColumn<bool>("anderesElement"); // else: the queue is withdrawn
    QTest::newRow("another item") << true;
    QTest::newRow("withdrawn") << false;
}

// A queued file that is no longer wanted never sounds: the clock stays at the end of the last item.
void TestMedienSpieler::vorgemerktesVerfaellt()
{
    QFETCH(bool, anderesElement);
    MedienSpieler s(still());
    QTRY_VERIFY(s.bereit());
    QSignalSpy ende(&s, &MedienSpieler::zuEnde);
    const ElementZeiger a = element(daten("sinus-1s.mp3"));
    s.ersetze(a);
    s.merkeVor(daten("sinus-3s.mp3"));
    if (anderesElement)
        s.ersetze(element(daten("sinus-1s.mp3")));
    else
        s.merkeVor(std::nullopt);
    s.spiele();
    QTRY_COMPARE_WITH_TIMEOUT(ende.count(), 1, 5000);
    const double amEnde = s.zeit();
    QTest::qWait(600);
    QCOMPARE(s.zeit(), amEnde);
}

void TestMedienSpieler::genauesSpringen()
{
    MedienSpieler s(still());
    QSignalSpy klingt(&s, &MedienSpieler::klingt);
    s.ersetze(element(daten("sinus-3s.mp3")));
    QTRY_COMPARE(klingt.count(), 1);
    for (const double ziel : {1.234, 2.5, 0.007, 0.0}) {
        const qsizetype vorher = klingt.count();
        s.springe(ziel);
        QCOMPARE(s.zeit(), ziel);
        QTRY_COMPARE(klingt.count(), vorher + 1);
        QTest::qWait(50); // paused: the time stays where the seek landed
        QVERIFY2(std::abs(s.zeit() - ziel) < 0.005, qPrintable(QString::number(s.zeit(), 'f', 4)));
    }
}

void TestMedienSpieler::springenWaehrendDesLadens()
{
    MedienSpieler s(still());
    QTRY_VERIFY(s.bereit());
    QSignalSpy klingt(&s, &MedienSpieler::klingt);
    s.ersetze(element(daten("sinus-3s.mp3")));
    s.springe(2.0); // before the file has loaded
    QTRY_VERIFY(klingt.count() >= 1);
    QTest::qWait(100);
    QVERIFY2(std::abs(s.zeit() - 2.0) < 0.005, qPrintable(QString::number(s.zeit(), 'f', 4)));
}

// The engine starts in the background: what the player is told before it is there (an item,
// playing, a seek, the volume) takes effect once it is.
void TestMedienSpieler::befehleVorDemMotor()
{
    MedienSpieler s(still());
    QVERIFY(s.startet());
    QVERIFY(!s.bereit());
    QSignalSpy klingt(&s, &MedienSpieler::klingt);
    QSignalSpy kaputt(&s, &MedienSpieler::nichtSpielbar);
    s.setzeLautstaerke(0.5);
    s.ersetze(element(daten("sinus-3s.mp3")));
    s.spiele();
    s.springe(1.0);
    QTRY_VERIFY(klingt.count() >= 1);
    QVERIFY(s.bereit());
    QVERIFY(!s.startet());
    QTRY_VERIFY(s.zeit() > 1.2); // started at the seek and playing
    QCOMPARE(kaputt.count(), 0);

    // Paused before the engine: it stays paused once the item is loaded.
    MedienSpieler p(still());
    QSignalSpy pKlingt(&p, &MedienSpieler::klingt);
    p.ersetze(element(daten("sinus-3s.mp3")));
    QTRY_VERIFY(pKlingt.count() >= 1);
    QTest::qWait(400);
    QVERIFY2(p.zeit() < 0.05, qPrintable(QString::number(p.zeit())));
}

void TestMedienSpieler::oeffnetBeimStart_data()
{
    QTest::addColumn<QString>("beimStart");
    QTest::addColumn<QString>("gewaehlt");
    QTest::addColumn<bool>("nachDemMotor"); // chosen once the engine has opened the file
    QTest::addColumn<bool>("spielbar");
    QTest::newRow("the same file, chosen while the engine starts") << u"sinus-3s.mp3"_qs << u"sinus-3s.mp3"_qs << false << true;
    QTest::newRow("the same file, chosen later") << u"sinus-3s.mp3"_qs << u"sinus-3s.mp3"_qs << true << true;
    QTest::newRow("another file") << u"sinus-1s.mp3"_qs << u"sinus-3s.mp3"_qs << true << true;
    QTest::newRow("a broken file") << u"unsinn.mp3"_qs << u"unsinn.mp3"_qs << true << false;
}

// The file handed over at launch is opened before the player chooses, and only the player's choice
// sounds: taken over it plays from its start as a load of its own would, with its events; any other
// choice replaces it unheard; a file that cannot be played gets the same answer as when loaded later.
void TestMedienSpieler::oeffnetBeimStart()
{
    QFETCH(QString, beimStart);
    QFETCH(QString, gewaehlt);
    QFETCH(bool, nachDemMotor);
    QFETCH(bool, spielbar);
    Baum baum;
    auto pfad = [&baum](const QString& name) {
        if (name != u"unsinn.mp3"_qs)
            return daten(name.toUtf8().constData());
        baum.lege(name, QByteArray(4096, '\x5a'));
        return baum.pfad(name);
    };
    MedienSpieler::oeffneBeimStart(pfad(beimStart));
    MedienSpieler s(still());
    QSignalSpy ende(&s, &MedienSpieler::zuEnde);
    QSignalSpy fehler(&s, &MedienSpieler::nichtSpielbar);
    QSignalSpy klingt(&s, &MedienSpieler::klingt);
    QSignalSpy dauer(&s, &MedienSpieler::dauerBekannt);
    if (nachDemMotor) {
        QTRY_VERIFY(s.bereit());
        QTest::qWait(500); // the engine has opened the file, or found it broken
        QCOMPARE(klingt.count() + fehler.count() + dauer.count(), 0);
    }
    const ElementZeiger e = element(pfad(gewaehlt));
    s.ersetze(e);
    s.spiele();
    QElapsedTimer uhr;
    uhr.start();
    if (!spielbar) {
        QTRY_COMPARE(fehler.count(), 1);
        QCOMPARE(fehler.at(0).at(0).value<ElementZeiger>(), e);
        QTest::qWait(300);
        QCOMPARE(fehler.count(), 1);
        QCOMPARE(ende.count(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(ende.count(), 1, 8000);
    // The end is reported as the last of it goes to the output, some tenths of a second early; had it
    // run unheard while the player chose, it would end half a second earlier still.
    QVERIFY2(uhr.elapsed() >= 2400, qPrintable(QString::number(uhr.elapsed())));
    QCOMPARE(ende.at(0).at(0).value<ElementZeiger>(), e);
    QVERIFY(klingt.count() >= 1);
    QCOMPARE(klingt.at(0).at(0).value<ElementZeiger>(), e);
    QCOMPARE(dauer.count(), 1);
    QCOMPARE(dauer.at(0).at(0).value<ElementZeiger>(), e);
    QVERIFY(qAbs(dauer.at(0).at(1).toDouble() - 3.0) < 0.1);
    QCOMPARE(fehler.count(), 0);
}

void TestMedienSpieler::klingtBeimStartSofort_data()
{
    QTest::addColumn<QString>("gewaehlt");
    // What the player says while the engine starts: "" nothing, "pause", "halt" (stop, no item).
    QTest::addColumn<QString>("vorher");
    QTest::addColumn<bool>("gehtWeiter"); // the choice goes on from where the start file already is
    QTest::newRow("the same file: it goes on from where it is") << u"sinus-3s.mp3"_qs << QString() << true;
    QTest::newRow("another file: that one from its start") << u"sinus-1s.mp3"_qs << QString() << false;
    QTest::newRow("paused while the engine starts: silent until played") << u"sinus-3s.mp3"_qs << u"pause"_qs << false;
    QTest::newRow("stopped while the engine starts: the next item waits") << u"sinus-3s.mp3"_qs << u"halt"_qs << false;
}

// Opened to sound at once, the file handed over at launch plays from the moment the engine is up,
// before the player chooses: taken over it goes on where it is; any other choice, a pause or a stop
// silences it, and the next item plays only when the player says so.
void TestMedienSpieler::klingtBeimStartSofort()
{
    QFETCH(QString, gewaehlt);
    QFETCH(QString, vorher);
    QFETCH(bool, gehtWeiter);
    MedienSpieler::oeffneBeimStart(daten("sinus-3s.mp3"), 0.5);
    MedienSpieler s(still());
    QSignalSpy ende(&s, &MedienSpieler::zuEnde);
    QSignalSpy fehler(&s, &MedienSpieler::nichtSpielbar);
    if (vorher == u"pause"_qs)
        s.pausiere();
    if (vorher == u"halt"_qs) {
        s.pausiere();
        s.ersetze(nullptr);
    }
    QTRY_VERIFY(s.bereit());
    QTest::qWait(800); // the start file would be 0.8 s in
    const ElementZeiger e = element(daten(gewaehlt.toUtf8().constData()));
    s.ersetze(e);
    QCOMPARE(s.spielt(), gehtWeiter);
    // Otherwise held paused for a while first: nothing the engine did unasked may make up for it.
    QTest::qWait(300);
    QElapsedTimer uhr;
    uhr.start();
    s.spiele();
    const qint64 laenge = gewaehlt == u"sinus-3s.mp3"_qs ? 3000 : 1000;
    QTRY_COMPARE_WITH_TIMEOUT(ende.count(), 1, 8000);
    QCOMPARE(ende.at(0).at(0).value<ElementZeiger>(), e);
    QCOMPARE(fehler.count(), 0);
    // The end is reported some tenths of a second before the last of it is heard.
    if (gehtWeiter)
        QVERIFY2(uhr.elapsed() < laenge - 700, qPrintable(QString::number(uhr.elapsed())));
    else
        QVERIFY2(uhr.elapsed() >= laenge - 600, qPrintable(QString::number(uhr.elapsed())));
}

void TestMedienSpieler::pauseHaeltDieUhrAn()
{
    MedienSpieler s(still());
    s.ersetze(element(daten("sinus-3s.mp3")));
    s.spiele();
    QVERIFY(s.spielt());
    QTRY_VERIFY(s.zeit() > 0.3);
    s.pausiere();
    QVERIFY(!s.spielt());
    QTest::qWait(300); // the engine takes the pause and reports where it stopped
    const double angehalten = s.zeit();
    QTest::qWait(600);
    QCOMPARE(s.zeit(), angehalten);
    s.spiele();
    QTRY_VERIFY(s.zeit() > angehalten + 0.2);
}

// The play time is read from the engine when asked, not reported by it: it moves between two
// readings without a turn of the event loop, and steady playing sends the GUI thread nothing.
void TestMedienSpieler::zeitWirdGelesen()
{
    MedienSpieler s(still());
    QSignalSpy klingt(&s, &MedienSpieler::klingt);
    s.ersetze(element(daten("sinus-3s.mp3")));
    s.spiele();
    QTRY_VERIFY(klingt.count() >= 1);
    QTRY_VERIFY(s.zeit() > 0.2);

    EreignisZaehler zaehler(QEvent::MetaCall);
    s.installEventFilter(&zaehler);
    const double vorher = s.zeit();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const double nachher = s.zeit();
    QVERIFY2(nachher > vorher + 0.25, qPrintable(QStringLiteral("%1 → %2").arg(vorher).arg(nachher)));
    QTest::qWait(600);
    QCOMPARE(zaehler.anzahl, 0);
    QVERIFY(s.zeit() > nachher + 0.3);
}

// An output that does not get going: the engine's clock stands, and the time shown stands with it
// instead of running ahead of what is heard.
void TestMedienSpieler::stehendeUhrLaeuftNichtDavon()
{
    MedienSpieler::Optionen o = still();
    o.nullTempo = 0.0;
    MedienSpieler s(o);
    QSignalSpy klingt(&s, &MedienSpieler::klingt);
    s.ersetze(element(daten("sinus-3s.mp3")));
    s.spiele();
    QTRY_VERIFY(klingt.count() >= 1);
    QElapsedTimer uhr;
    uhr.start();
    QStringList verlauf;
    double hoechste = 0;
    while (uhr.elapsed() < 1500) {
        const double gezeigt = s.zeit();
        hoechste = std::max(hoechste, gezeigt);
        verlauf.append(QString::number(gezeigt, 'f', 2));
        QTest::qWait(100);
    }
    QVERIFY2(hoechste < 0.1, qPrintable(QStringLiteral("the engine's clock stands at 0, shown: ") + verlauf.join(u' ')));
}

// The standard outputs: with no sound server to be reached, the title still plays through, in real
// time, on the silent output.
void TestMedienSpieler::ohneTonserverLaeuftEsStill()
{
    qputenv("PULSE_SERVER", QByteArray("unix:" + QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR")) + "/fehlt"));
    MedienSpieler s;
    QSignalSpy ende(&s, &MedienSpieler::zuEnde);
    QSignalSpy fehler(&s, &MedienSpieler::nichtSpielbar);
    QElapsedTimer uhr;
    uhr.start();
    s.ersetze(element(daten("sinus-1s.mp3")));
    s.spiele();
    QTRY_COMPARE_WITH_TIMEOUT(ende.count(), 1, 10000);
    QCOMPARE(fehler.count(), 0);
    // Real time, less what the output buffers when the end is reported (untimed takes ~30 ms).
    QVERIFY2(uhr.elapsed() >= 500, qPrintable(QString::number(uhr.elapsed())));
    qunsetenv("PULSE_SERVER");
}

// A file of the library whose content is a playlist naming network streams: the engine opens
// nothing but the file itself, so no connection is ever made, and the title cannot be played.
void TestMedienSpieler::keinNetzAusEinerDatei_data()
{
    QTest::addColumn<QByteArray>("inhalt"); // "URL" stands for a stream on the test's listener
    QTest::newRow("M3U") << QByteArray("#EXTM3U\n#EXTINF:10,Strom\nURL/a.mp3\nURL/b.mp3\n");
    QTest::newRow("PLS") << QByteArray("[playlist]\nFile1=URL/a.mp3\nTitle1=Strom\nNumberOfEntries=1\nVersion=2\n");
    QTest::newRow("HLS") << QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n"
                                       "URL/segment.ts\n#EXT-X-ENDLIST\n");
    QTest::newRow("bare URL") << QByteArray("URL/a.mp3\n");
    QTest::newRow("edit list") << QByteArray("# mpv EDL v0\nURL/a.mp3,0,10\n");
    QTest::newRow("reference") << QByteArray("[Reference]\nRef1=URL/a.mp3\n");
}

void TestMedienSpieler::keinNetzAusEinerDatei()
{
    QFETCH(QByteArray, inhalt);
    QTcpServer lauscher;
    QVERIFY(lauscher.listen(QHostAddress::LocalHost));
    QSignalSpy verbunden(&lauscher, &QTcpServer::newConnection);
    inhalt.replace("URL", QByteArray("http://127.0.0.1:" + QByteArray::number(lauscher.serverPort())));
    Baum baum;
    baum.lege(u"Strom.mp3"_qs, inhalt);

    MedienSpieler s(still());
    QSignalSpy fehler(&s, &MedienSpieler::nichtSpielbar);
    QSignalSpy klingt(&s, &MedienSpieler::klingt);
    const ElementZeiger e = element(baum.pfad(u"Strom.mp3"_qs));
    s.ersetze(e);
    s.spiele();
    QTRY_COMPARE(fehler.count(), 1);
    QCOMPARE(fehler.at(0).at(0).value<ElementZeiger>(), e);
    // The engine takes its work in order: once the next title sounds, anything the first could
    // have opened would have been opened.
    s.ersetze(element(daten("sinus-1s.mp3")));
    QTRY_VERIFY(klingt.count() >= 1);
    QCOMPARE(verbunden.count(), 0);
    QVERIFY(!lauscher.hasPendingConnections());
    QCOMPARE(klingt.constFirst().at(0).value<ElementZeiger>()->asset().pfad(), daten("sinus-1s.mp3"));
}

void TestMedienSpieler::tonserverDa_data()
{
    // "@" stands for the test's folder, in which a socket "hoert" listens and "still" does not.
    QTest::addColumn<QString>("pulse");    // PULSE_SERVER; "-": not set
    QTest::addColumn<QString>("pipewire"); // PIPEWIRE_REMOTE; "-": not set
    QTest::addColumn<QString>("laufzeit"); // XDG_RUNTIME_DIR
    QTest::addColumn<bool>("da");
    QTest::newRow("PulseAudio socket listens") << u"unix:@/hoert"_qs << u"-"_qs << u"@/leer"_qs << true;
    QTest::newRow("PulseAudio socket gone") << u"unix:@/still"_qs << u"-"_qs << u"@/leer"_qs << false;
    QTest::newRow("machine id in front") << u"{abc}unix:@/hoert"_qs << u"-"_qs << u"@/leer"_qs << true;
    QTest::newRow("second address listens") << u"unix:@/still unix:@/hoert"_qs << u"-"_qs << u"@/leer"_qs << true;
    QTest::newRow("over the network") << u"tcp:localhost:4713"_qs << u"-"_qs << u"@/leer"_qs << true;
    QTest::newRow("in the runtime folder") << u"-"_qs << u"-"_qs << u"@/laufzeit"_qs << true;
    QTest::newRow("PipeWire's own socket") << u"unix:@/still"_qs << u"@/hoert"_qs << u"@/leer"_qs << true;
    QTest::newRow("nothing anywhere") << u"-"_qs << u"-"_qs << u"@/leer"_qs << false;
}

void TestMedienSpieler::tonserverDa()
{
    QFETCH(QString, pulse);
    QFETCH(QString, pipewire);
    QFETCH(QString, laufzeit);
    QFETCH(bool, da);
    QTemporaryDir ort;
    QVERIFY(QDir(ort.path()).mkpath(u"laufzeit/pulse"_qs) && QDir(ort.path()).mkpath(u"leer"_qs));
    QLocalServer hoert, imLaufzeitordner;
    QVERIFY(hoert.listen(ort.filePath(u"hoert"_qs)));
    QVERIFY(imLaufzeitordner.listen(ort.filePath(u"laufzeit/pulse/native"_qs)));
    {
        QLocalServer weg;
        QVERIFY(weg.listen(ort.filePath(u"still"_qs)));
    }
    const QByteArray vorher = qgetenv("XDG_RUNTIME_DIR");
    auto setze = [&ort](const char* name, QString wert) {
        if (wert == u"-")
            qunsetenv(name);
        else
            qputenv(name, wert.replace(u'@', ort.path()).toUtf8());
    };
    setze("PULSE_SERVER", pulse);
    setze("PIPEWIRE_REMOTE", pipewire);
    setze("XDG_RUNTIME_DIR", laufzeit);
    const bool ergebnis = Ausgabewache::tonserverDa();
    qunsetenv("PULSE_SERVER");
    qunsetenv("PIPEWIRE_REMOTE");
    qputenv("XDG_RUNTIME_DIR", vorher);
    QCOMPARE(ergebnis, da);
}

// The engine fell back to its silent output when the sound server went away: once the server
// answers again the output is reopened; a real output ends the search, and a player that only has
// the silent output never searches.
void TestMedienSpieler::ausgabeWirdWiederGeoeffnet()
{
    QTemporaryDir ort;
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(ort.filePath(u"native"_qs)));
    Ausgabewache wache(u"pulse,pipewire,alsa,null"_qs);
    QSignalSpy oeffnen(&wache, &Ausgabewache::neuOeffnen);
    wache.setzeAktuell(u"pulse"_qs);
    QVERIFY(!wache.sucht());
    wache.setzeAktuell(QString()); // while the engine reopens its output
    wache.setzeAktuell(u"null"_qs);
    QVERIFY(wache.sucht());
    QVERIFY(!Ausgabewache::tonserverDa());

    QLocalServer server;
    QVERIFY(server.listen(ort.filePath(u"native"_qs)));
    QTRY_VERIFY_WITH_TIMEOUT(oeffnen.count() >= 1, 3 * Ausgabewache::ersterBlickMs + 2000);
    wache.setzeAktuell(u"pulse"_qs);
    QVERIFY(!wache.sucht());
    qunsetenv("PULSE_SERVER");

    Ausgabewache nurStill(u"null"_qs);
    nurStill.setzeAktuell(u"null"_qs);
    QVERIFY(!nurStill.sucht());
}

void TestMedienSpieler::unterbrechung()
{
    QSignalSpy spy(&AudioSitzung::shared(), &AudioSitzung::unterbrechung);
    AudioSitzung::shared().melde(AudioSitzung::begann);
    AudioSitzung::shared().melde(AudioSitzung::endete, AudioSitzung::fortsetzen);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0), (QList<QVariant>{1, 0}));
    QCOMPARE(spy.at(1), (QList<QVariant>{0, 1}));
}

KLANGOR_TEST_MAIN(QCoreApplication, TestMedienSpieler)
#include "tst_medienspieler.moc"
