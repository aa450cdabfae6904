// The player as the desktop sees it on a private session bus: what it publishes while real titles
// play, the commands of a desktop client (playerctl, and a second connection of our own for exact
// types), the track list and playlists, files opened from outside and a second start handing over.

#include "gemeinsam/Baum.h"
#include "gemeinsam/EreignisZaehler.h"
#include "gemeinsam/Id3.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "app/Uebergabe.h"
#include "bibliothek/Netz.h"
#include "plattform/Einstellungen.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/Mpris.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

#include <sys/stat.h>

namespace {

const QString eigenschaften = u"org.freedesktop.DBus.Properties"_qs;

// A desktop client of our own on a second connection: answers keep their D-Bus types. Calls are
// asynchronous, so the service in this same thread can answer them.
class Klient : public QObject
{
    Q_OBJECT

public:
    Klient() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"klient"_qs))
    {
        m_bus.connect(Mpris::dienst, Mpris::pfad, eigenschaften, u"PropertiesChanged"_qs, this,
                      SLOT(eigenschaftGeaendert(QDBusMessage)));
        m_bus.connect(Mpris::dienst, Mpris::pfad, Mpris::spielerSchnittstelle, u"Seeked"_qs, this,
                      SLOT(gesprungen(qlonglong)));
        m_bus.connect(Mpris::dienst, Mpris::pfad, Mpris::titellisteSchnittstelle, u"TrackListReplaced"_qs,
                      this, SLOT(ersetzt(QDBusMessage)));
    }
    ~Klient() override { QDBusConnection::disconnectFromBus(u"klient"_qs); }

    QDBusMessage ruf(const QString& schnittstelle, const QString& methode, const QVariantList& argumente = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(Mpris::dienst, Mpris::pfad, schnittstelle, methode);
        m.setArguments(argumente);
        QDBusPendingCall c = m_bus.asyncCall(m, 5000);
        if (!QTest::qWaitFor([&c] { return c.isFinished(); }, 6000))
            return {};
        return c.reply();
    }

    QVariant eigenschaft(const QString& schnittstelle, const QString& name)
    {
        const QDBusMessage a = ruf(eigenschaften, u"Get"_qs, {schnittstelle, name});
        if (a.type() != QDBusMessage::ReplyMessage || a.arguments().isEmpty())
            return {};
        return a.arguments().constFirst().value<QDBusVariant>().variant();
    }

    bool setzeEigenschaft(const QString& schnittstelle, const QString& name, const QVariant& wert)
    {
        return ruf(eigenschaften, u"Set"_qs, {schnittstelle, name, QVariant::fromValue(QDBusVariant(wert))}).type()
            == QDBusMessage::ReplyMessage;
    }

    QVariantMap metadaten()
    {
        const QVariant v = eigenschaft(Mpris::spielerSchnittstelle, u"Metadata"_qs);
        return v.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(v.value<QDBusArgument>()) : QVariantMap();
    }

    QList<QVariantMap> geaendert; // changed properties of the player interface, in order
    QList<qlonglong> spruenge;
    int ersetzungen = 0;

private slots:
    void eigenschaftGeaendert(const QDBusMessage& m)
    {
        if (m.arguments().value(0).toString() == Mpris::spielerSchnittstelle)
            geaendert.append(qdbus_cast<QVariantMap>(m.arguments().value(1).value<QDBusArgument>()));
    }
    void gesprungen(qlonglong position) { spruenge.append(position); }
    void ersetzt(const QDBusMessage&) { ++ersetzungen; }

private:
    QDBusConnection m_bus;
};

// playerctl as a desktop would run it; the event loop keeps turning so the service can answer.
QString playerctl(const QStringList& argumente)
{
    QProcess p;
    p.start(u"playerctl"_qs, QStringList{u"-p"_qs, u"klangor"_qs} + argumente);
    if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 10000))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The environment of a terminal without a display: the program must not need one to hand over.
QProcessEnvironment ohneBildschirm()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& v : {u"DISPLAY"_qs, u"WAYLAND_DISPLAY"_qs, u"QT_QPA_PLATFORM"_qs})
        env.remove(v);
    return env;
}

// The player, its now-playing information and remote commands, and the service on the bus.
class Anlage
{
public:
    // `busAdresse`: a bus of the test's own the service stays on (empty: the session bus).
    explicit Anlage(SpielerAnlage::Takt takt = SpielerAnlage::echtzeit, int ueberspringenNachMs = 200,
                    const QString& busAdresse = {})
        : spieler(takt, [this, ueberspringenNachMs](Spieler::Umgebung& u) {
            u.jetzt = &jetzt;
            u.fernbedienung = &fernbedienung;
            u.ueberspringenNachMs = ueberspringenNachMs;
        })
        , uebergabe(&spieler.bibliothek, spieler.spieler.get())
    {
        Mpris::Umgebung u;
        u.spieler = spieler.spieler.get();
        u.bibliothek = &spieler.bibliothek;
        u.tags = &spieler.tags;
        u.jetzt = &jetzt;
        u.fernbedienung = &fernbedienung;
        u.bildOrdner = bilder.path();
        mpris = std::make_unique<Mpris>(u);
        QObject::connect(mpris.get(), &Mpris::oeffnenVerlangt, &uebergabe, &Uebergabe::nimm);
        if (busAdresse.isEmpty())
            angemeldet = mpris->anmelden(QDBusConnection::sessionBus());
        else
            mpris->bleibAngemeldet(busAdresse);
    }

    // Artwork files are written on the background pool: they are all written before the folder for
    // them goes, or a late one would make the folder again and leave it behind.
    ~Anlage()
    {
        mpris.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    Spieler& s() { return spieler.s(); }

    JetztZentrale jetzt;
    Fernbedienung fernbedienung;
    SpielerAnlage spieler;
    Uebergabe uebergabe;
    QTemporaryDir bilder;
    std::unique_ptr<Mpris> mpris; // made last, so gone first
    bool angemeldet = false;
};

} // namespace

class TestMpris : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void ohneTitelGestoppt();
    void metadatenWaehrendEinTitelSpielt();
    void befehle_data();
    void befehle();
    void spruengeAmRand_data();
    void spruengeAmRand();
    void meldetAenderungenUndSpruenge();
    void metadatenGehoerenEinemTitel();
    void wiedergabeStatus_data();
    void wiedergabeStatus();
    void positionNurFuerDenAktuellenTitel();
    void jetztLaeuftBeimLaden();
    void ersatzcoverWirdGeteilt();
    void titellisteUndListen();
    void meldetSichNachNeustartDesBussesWiederAn();
    void oeffnetDateienVonAussen();
    void orteAusArgumenten_data();
    void orteAusArgumenten();
    void uebergabePrueft_data();
    void uebergabePrueft();
    void zweiterStartUebergibt();
    void zweiterStartOhneGueltigeDatei();
    void programmSpieltUebergebenenTitelUndEndetSauber();
};

void TestMpris::initTestCase()
{
    Netz::ohneQuelle();
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test runs on a private session bus");
    QVERIFY2(!QStandardPaths::findExecutable(u"playerctl"_qs).isEmpty(), "playerctl is needed");
}

void TestMpris::init()
{
    QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
    Netz::shared().melde(true);
}

void TestMpris::ohneTitelGestoppt()
{
    Anlage a;
    QVERIFY(a.angemeldet);
    Klient k;
    QCOMPARE(k.eigenschaft(Mpris::spielerSchnittstelle, u"PlaybackStatus"_qs).toString(), u"Stopped"_qs);
    QVERIFY(k.metadaten().isEmpty());
    QCOMPARE(k.eigenschaft(Mpris::wurzelSchnittstelle, u"Identity"_qs).toString(), u"Klangor"_qs);
    QCOMPARE(k.eigenschaft(Mpris::wurzelSchnittstelle, u"DesktopEntry"_qs).toString(), u"klangor"_qs);
    QCOMPARE(k.eigenschaft(Mpris::wurzelSchnittstelle, u"SupportedUriSchemes"_qs).toStringList(),
             QStringList{u"file"_qs});
    QVERIFY(k.eigenschaft(Mpris::wurzelSchnittstelle, u"SupportedMimeTypes"_qs).toStringList().contains(u"audio/mpeg"_qs));
    QCOMPARE(k.eigenschaft(Mpris::spielerSchnittstelle, u"Rate"_qs).toDouble(), 1.0);
    // Play without a list does nothing and says so by staying stopped.
    playerctl({u"play"_qs});
    QCOMPARE(playerctl({u"status"_qs}), u"Stopped"_qs);

    // A second service cannot take the name while the first holds it.
    JetztZentrale j;
    Fernbedienung f;
    Mpris::Umgebung u;
    u.spieler = a.spieler.spieler.get();
    u.bibliothek = &a.spieler.bibliothek;
    u.tags = &a.spieler.tags;
    u.jetzt = &j;
    u.fernbedienung = &f;
    Mpris zweiter(u);
    QVERIFY(!zweiter.anmelden(QDBusConnection::sessionBus()));
}

// A real title plays on the silent output: the client sees its names, list, length, artwork and the
// live position, with the D-Bus types clients rely on.
void TestMpris::metadatenWaehrendEinTitelSpielt()
{
    Baum baum;
    const QString ohneBild = baum.pfad(u"Liste/a.mp3"_qs);
    const QString mitBild = baum.pfad(u"Liste/b.mp3"_qs);
    baum.lege(u"Liste/a.mp3"_qs, testinhalt(u"sinus-3s.mp3"_qs));
    baum.lege(u"Liste/b.mp3"_qs, testinhalt(u"id3v2-mit-bild.mp3"_qs));
    Anlage a;
    Klient k;
    a.s().spiele(0, Ordner{u"Liste"_qs, u"Meine Liste"_qs, {ohneBild, mitBild}});
    QTRY_COMPARE(playerctl({u"status"_qs}), u"Playing"_qs);
    QTRY_VERIFY(k.metadaten().contains(u"mpris:artUrl"_qs));

    QVariantMap m = k.metadaten();
    QCOMPARE(m.value(u"xesam:title"_qs).toString(), u"Sinus 3 s"_qs);
    QCOMPARE(m.value(u"xesam:artist"_qs).typeId(), QMetaType::QStringList);
    QCOMPARE(m.value(u"xesam:artist"_qs).toStringList(), QStringList{u"Klangor Test"_qs});
    QCOMPARE(m.value(u"xesam:album"_qs).toString(), u"Meine Liste"_qs);
    QCOMPARE(m.value(u"mpris:length"_qs).typeId(), QMetaType::LongLong);
    QVERIFY(qAbs(m.value(u"mpris:length"_qs).toLongLong() - qlonglong(a.s().dauer() * 1e6)) < 1000);
    QVERIFY(m.value(u"mpris:length"_qs).toLongLong() > 2'900'000);
    QVERIFY(m.value(u"mpris:trackid"_qs).canConvert<QDBusObjectPath>());
    const QString id0 = m.value(u"mpris:trackid"_qs).value<QDBusObjectPath>().path();
    QVERIFY(!id0.startsWith(u"/org/mpris"_qs));
    // Without an embedded cover the fallback cover is published, rendered at 600 × 600.
    const QUrl bild0(m.value(u"mpris:artUrl"_qs).toString());
    QVERIFY(bild0.isLocalFile());
    QVERIFY(bild0.toLocalFile().startsWith(a.bilder.path()));
    QCOMPARE(QImage(bild0.toLocalFile()).size(), QSize(600, 600));
    QCOMPARE(QImage(bild0.toLocalFile()), a.s().ersatz()->bild.convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(k.eigenschaft(Mpris::spielerSchnittstelle, u"Position"_qs).typeId(), QMetaType::LongLong);
    // The position is live: it moves between two questions while the title plays.
    const qlonglong p1 = k.eigenschaft(Mpris::spielerSchnittstelle, u"Position"_qs).toLongLong();
    QTRY_VERIFY(k.eigenschaft(Mpris::spielerSchnittstelle, u"Position"_qs).toLongLong() > p1 + 100'000);

    // The next title carries a picture of its own: that one is published.
    playerctl({u"next"_qs});
    QTRY_COMPARE(playerctl({u"metadata"_qs, u"title"_qs}), u"Der Titel"_qs);
    QTRY_VERIFY(k.metadaten().contains(u"mpris:artUrl"_qs));
    m = k.metadaten();
    QVERIFY(m.value(u"mpris:trackid"_qs).value<QDBusObjectPath>().path() != id0);
    QCOMPARE(m.value(u"xesam:artist"_qs).toStringList(), QStringList{u"Der Interpret"_qs});
    const QImage bild1(QUrl(m.value(u"mpris:artUrl"_qs).toString()).toLocalFile());
    QCOMPARE(bild1.size(), QSize(16, 16));
    QCOMPARE(bild1.pixelColor(8, 8), QColor(0xfd, 0, 0));
}

// Each command of a desktop client reaches the player as the keys would. Titles of 20 s so that
// nothing ends during a row.
void TestMpris::befehle_data()
{
    QTest::addColumn<QStringList>("vorher");   // playerctl commands that set the scene
    QTest::addColumn<QStringList>("befehl");
    QTest::addColumn<QString>("feld");
    QTest::addColumn<QVariant>("wert");

    const QStringList nichts;
    QTest::newRow("play-pause pausiert") << nichts << QStringList{u"play-pause"_qs} << u"spielt"_qs << QVariant(false);
    QTest::newRow("play-pause spielt weiter") << QStringList{u"pause"_qs} << QStringList{u"play-pause"_qs} << u"spielt"_qs << QVariant(true);
    QTest::newRow("play nach pause") << QStringList{u"pause"_qs} << QStringList{u"play"_qs} << u"spielt"_qs << QVariant(true);
    QTest::newRow("next") << nichts << QStringList{u"next"_qs} << u"index"_qs << QVariant(2);
    QTest::newRow("previous am Anfang: voriger Titel") << nichts << QStringList{u"previous"_qs} << u"index"_qs << QVariant(0);
    QTest::newRow("previous nach 10 s: Anfang") << QStringList{u"position"_qs, u"10"_qs} << QStringList{u"previous"_qs} << u"position"_qs << QVariant(0.0);
    QTest::newRow("position absolut") << nichts << QStringList{u"position"_qs, u"12.5"_qs} << u"position"_qs << QVariant(12.5);
    QTest::newRow("position relativ vor") << QStringList{u"position"_qs, u"5"_qs} << QStringList{u"position"_qs, u"3+"_qs} << u"position"_qs << QVariant(8.0);
    QTest::newRow("position relativ vor den Anfang") << QStringList{u"position"_qs, u"2"_qs} << QStringList{u"position"_qs, u"5-"_qs} << u"position"_qs << QVariant(0.0);
    QTest::newRow("position hinter das Ende bleibt") << QStringList{u"position"_qs, u"4"_qs} << QStringList{u"position"_qs, u"25"_qs} << u"position"_qs << QVariant(4.0);
    QTest::newRow("stop") << QStringList{u"position"_qs, u"6"_qs} << QStringList{u"stop"_qs} << u"gestoppt"_qs << QVariant(true);
    QTest::newRow("shuffle an") << nichts << QStringList{u"shuffle"_qs, u"On"_qs} << u"zufall"_qs << QVariant(true);
    QTest::newRow("loop Playlist") << nichts << QStringList{u"loop"_qs, u"Playlist"_qs} << u"wiederholen"_qs << QVariant(1);
    QTest::newRow("loop Track") << nichts << QStringList{u"loop"_qs, u"Track"_qs} << u"wiederholen"_qs << QVariant(2);
    QTest::newRow("loop None") << QStringList{u"loop"_qs, u"Track"_qs} << QStringList{u"loop"_qs, u"None"_qs} << u"wiederholen"_qs << QVariant(0);
    QTest::newRow("volume") << nichts << QStringList{u"volume"_qs, u"0.25"_qs} << u"lautstaerke"_qs << QVariant(0.25);
}

void TestMpris::befehle()
{
    QFETCH(QStringList, vorher);
    QFETCH(QStringList, befehl);
    QFETCH(QString, feld);
    QFETCH(QVariant, wert);

    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/1.wav"_qs, u"L/2.wav"_qs, u"L/3.wav"_qs}, stilleWav(20));
    Anlage a;
    Spieler& s = a.s();
    s.spiele(1, liste(u"L"_qs, pfade));
    QTRY_VERIFY(!s.laedt() && s.dauer() > 0);
    if (!vorher.isEmpty()) {
        playerctl(vorher);
        if (vorher.constFirst() == u"position"_qs)
            QTRY_VERIFY(s.position() >= vorher.at(1).toDouble() - 0.01);
    }
    // A seek relative to a running clock would land wherever a slow machine lets the clock run to;
    // from a paused title it lands exactly.
    if (feld == u"position"_qs)
        s.pause();
    playerctl(befehl);

    auto lies = [&]() -> QVariant {
        if (feld == u"spielt"_qs)
            return s.spielt();
        if (feld == u"index"_qs)
            return s.index().value_or(-1);
        if (feld == u"position"_qs)
            return qRound(s.medien().zeit() * 10) / 10.0; // to a tenth: the clock runs on
        if (feld == u"gestoppt"_qs)
            return !s.spielt() && s.medien().zeit() < 0.1 && s.index() == 1;
        if (feld == u"zufall"_qs)
            return s.zufall();
        if (feld == u"wiederholen"_qs)
            return int(s.wiederholen());
        if (feld == u"lautstaerke"_qs)
            return s.lautstaerke();
        return {};
    };
    if (feld == u"position"_qs)
        s.pause(); // the clock stands still for the comparison
    QTRY_COMPARE(lies(), wert);
}

// Offsets and positions at the ends of the 64-bit range: Seek(INT64_MAX) used to overflow and
// restart the title.
void TestMpris::spruengeAmRand_data()
{
    QTest::addColumn<QString>("methode");
    QTest::addColumn<qlonglong>("wert");
    QTest::addColumn<QList<qlonglong>>("spruenge"); // Seeked signals that follow
    QTest::addColumn<int>("index");                 // the title afterwards (the second of three)
    const qlonglong max = std::numeric_limits<qlonglong>::max(), min = std::numeric_limits<qlonglong>::min();
    // Beyond the end: the next title, from its start (never the same title again).
    QTest::newRow("Seek INT64_MAX") << u"Seek"_qs << max << QList<qlonglong>{} << 2;
    QTest::newRow("Seek INT64_MIN") << u"Seek"_qs << min << QList<qlonglong>{0} << 1;
    QTest::newRow("SetPosition INT64_MAX") << u"SetPosition"_qs << max << QList<qlonglong>{} << 1;
    QTest::newRow("SetPosition INT64_MIN") << u"SetPosition"_qs << min << QList<qlonglong>{} << 1;
}

void TestMpris::spruengeAmRand()
{
    QFETCH(QString, methode);
    QFETCH(qlonglong, wert);
    QFETCH(QList<qlonglong>, spruenge);
    QFETCH(int, index);
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/1.wav"_qs, u"L/2.wav"_qs, u"L/3.wav"_qs}, stilleWav(20));
    Anlage a;
    Klient k;
    Spieler& s = a.s();
    s.spiele(1, liste(u"L"_qs, pfade));
    QTRY_VERIFY(!s.laedt() && s.dauer() > 0);
    s.pause();
    s.spule(0.25);
    QTRY_COMPARE(k.spruenge, QList<qlonglong>{5'000'000});
    k.spruenge.clear();

    QVariantList argumente{QVariant::fromValue(wert)};
    if (methode == u"SetPosition")
        argumente.prepend(k.metadaten().value(u"mpris:trackid"_qs));
    QCOMPARE(k.ruf(Mpris::spielerSchnittstelle, methode, argumente).type(), QDBusMessage::ReplyMessage);
    if (index != 1) {
        QTRY_COMPARE(s.index(), std::optional<int>(index));
        QTRY_VERIFY(!s.laedt());
        QCOMPARE(s.position(), 0.0);
        QVERIFY(k.spruenge.isEmpty());
        return;
    }
    if (spruenge.isEmpty()) {
        // No jump: a Seek by 0 afterwards is the first to be announced (signals arrive in order).
        k.ruf(Mpris::spielerSchnittstelle, u"Seek"_qs, {QVariant::fromValue(qlonglong(0))});
        QTRY_VERIFY(!k.spruenge.isEmpty());
        QVERIFY2(qAbs(k.spruenge.constFirst() - 5'000'000) < 50'000, qPrintable(QString::number(k.spruenge.constFirst())));
        QCOMPARE(k.spruenge.size(), 1);
    } else {
        QTRY_COMPARE(k.spruenge, spruenge);
    }
    QCOMPARE(s.index(), std::optional<int>(1));
}

// Clients learn of every change through PropertiesChanged, and of every jump of the position
// through Seeked.
void TestMpris::meldetAenderungenUndSpruenge()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/1.wav"_qs, u"L/2.wav"_qs}, stilleWav(20));
    Anlage a;
    Klient k;
    Spieler& s = a.s();
    s.spiele(0, liste(u"L"_qs, pfade));
    auto zuletzt = [&k](const QString& name) {
        for (qsizetype i = k.geaendert.size() - 1; i >= 0; --i) {
            if (k.geaendert.at(i).contains(name))
                return k.geaendert.at(i).value(name);
        }
        return QVariant();
    };
    QTRY_COMPARE(zuletzt(u"PlaybackStatus"_qs).toString(), u"Playing"_qs);
    QTRY_VERIFY(qdbus_cast<QVariantMap>(zuletzt(u"Metadata"_qs).value<QDBusArgument>()).contains(u"mpris:length"_qs));
    QTRY_VERIFY(qdbus_cast<QVariantMap>(zuletzt(u"Metadata"_qs).value<QDBusArgument>()).contains(u"mpris:artUrl"_qs));
    s.pause();
    QTRY_COMPARE(zuletzt(u"PlaybackStatus"_qs).toString(), u"Paused"_qs);
    s.setzeZufall(true);
    QTRY_COMPARE(zuletzt(u"Shuffle"_qs).toBool(), true);
    s.setzeWiederholen(Wiederholen::alle);
    QTRY_COMPARE(zuletzt(u"LoopStatus"_qs).toString(), u"Playlist"_qs);
    s.setzeLautstaerke(0.5);
    QTRY_COMPARE(zuletzt(u"Volume"_qs).toDouble(), 0.5);
    // An unchanged value is not announced again.
    const qsizetype bisher = k.geaendert.size();
    s.pause();
    QTest::qWait(200);
    QCOMPARE(k.geaendert.size(), bisher);

    s.spule(0.5);
    QTRY_COMPARE(k.spruenge, QList<qlonglong>{10'000'000});
    a.s().zurueck(); // 10 s in: back to the start of the title
    QTRY_COMPARE(k.spruenge, (QList<qlonglong>{10'000'000, 0}));
    QCOMPARE(s.index(), 0);

    // Closing the list: nothing is current, the desktop hides the player.
    const int ersetzt = k.ersetzungen;
    s.oeffne(liste(u"Leer"_qs, {}));
    QTRY_COMPARE(zuletzt(u"PlaybackStatus"_qs).toString(), u"Stopped"_qs);
    QCOMPARE(qdbus_cast<QVariantMap>(zuletzt(u"Metadata"_qs).value<QDBusArgument>()), QVariantMap());
    QTRY_COMPARE(k.ersetzungen, ersetzt + 1);
}

// Every Metadata a client is told belongs to one title: the track id, the title and the length all
// name the same one, also in the first change after a step, before the new title is loaded.
void TestMpris::metadatenGehoerenEinemTitel()
{
    Baum baum;
    baum.lege(u"L/1.mp3"_qs, testinhalt(u"sinus-3s.mp3"_qs));
    baum.lege(u"L/2.mp3"_qs, testinhalt(u"sinus-1s.mp3"_qs));
    baum.lege(u"L/3.wav"_qs, stilleWav(20));
    const QStringList pfade{baum.pfad(u"L/1.mp3"_qs), baum.pfad(u"L/2.mp3"_qs), baum.pfad(u"L/3.wav"_qs)};
    const QStringList titel{u"Sinus 3 s"_qs, u"Sinus 1 s"_qs, SpielerAnlage::nameTitel(pfade.at(2))};
    const QList<double> laengen{3.0, 1.0, 20.0};
    Anlage a;
    Klient k;
    Spieler& s = a.s();
    s.spiele(0, liste(u"L"_qs, pfade));
    QTRY_VERIFY(!s.laedt() && s.dauer() > 0 && s.titel() == titel.at(0));
    s.pause(); // the short title must not end on its own
    s.vor();
    QTRY_VERIFY(!s.laedt() && s.dauer() > 0 && s.titel() == titel.at(1));
    s.vor();
    QTRY_VERIFY(!s.laedt() && s.dauer() > 0 && s.titel() == titel.at(2));
    s.zurueck(); // at the start: the title before
    QTRY_VERIFY(!s.laedt() && s.dauer() > 0 && s.titel() == titel.at(1));
    QTRY_COMPARE(k.metadaten().value(u"xesam:title"_qs).toString(), titel.at(1));

    QSet<int> gesehen;
    for (const QVariantMap& aenderung : std::as_const(k.geaendert)) {
        if (!aenderung.contains(u"Metadata"_qs))
            continue;
        const QVariantMap m = qdbus_cast<QVariantMap>(aenderung.value(u"Metadata"_qs).value<QDBusArgument>());
        const QString id = m.value(u"mpris:trackid"_qs).value<QDBusObjectPath>().path();
        const int i = id.right(1).toInt();
        gesehen.insert(i);
        const QString beschreibung = id + u": "_qs + m.value(u"xesam:title"_qs).toString();
        // While it loads, a title goes by its file name.
        const QString t = m.value(u"xesam:title"_qs).toString();
        QVERIFY2(t == titel.at(i) || t == SpielerAnlage::nameTitel(pfade.at(i)), qPrintable(beschreibung));
        if (m.contains(u"mpris:length"_qs))
            QVERIFY2(qAbs(m.value(u"mpris:length"_qs).toLongLong() / 1e6 - laengen.at(i)) < 0.1, qPrintable(beschreibung));
    }
    QCOMPARE(gesehen, (QSet<int>{0, 1, 2}));
}

void TestMpris::wiedergabeStatus_data()
{
    QTest::addColumn<QString>("fall");
    QTest::addColumn<QString>("status");

    QTest::newRow("paused") << u"pause"_qs << u"Paused"_qs;
    QTest::newRow("end of the list") << u"listenende"_qs << u"Stopped"_qs;
    QTest::newRow("Stop, then Play") << u"stop"_qs << u"Stopped"_qs;
    QTest::newRow("title restored at launch") << u"wiederhergestellt"_qs << u"Stopped"_qs;
    QTest::newRow("failed title waiting for its skip") << u"fehlschlag"_qs << u"Stopped"_qs;
}

// "Paused" stands for a title that play resumes where it stands; a title that play would start from
// its beginning, or that is not there, is "Stopped". Either way the client can still play.
void TestMpris::wiedergabeStatus()
{
    QFETCH(QString, fall);
    QFETCH(QString, status);

    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/1.mp3"_qs, u"L/2.mp3"_qs}, testinhalt(u"sinus-1s.mp3"_qs));
    if (fall == u"fehlschlag"_qs)
        baum.lege(u"L/1.mp3"_qs, testinhalt(u"muell.mp3"_qs));
    if (fall == u"wiederhergestellt"_qs) {
        Einstellungen::setzeName(Schluessel::ordner, u"L"_qs);
        Einstellungen::setzeName(Schluessel::titel, u"2.mp3"_qs);
    }
    // A long skip delay: the failed title is looked at while it waits.
    Anlage a(SpielerAnlage::echtzeit, fall == u"fehlschlag"_qs ? 3000 : 200);
    Klient k;
    Spieler& s = a.s();
    auto gefragt = [&k] { return k.eigenschaft(Mpris::spielerSchnittstelle, u"PlaybackStatus"_qs).toString(); };

    if (fall == u"wiederhergestellt"_qs) {
        starteBibliothek(a.spieler.bibliothek, baum.wurzel());
        QTRY_COMPARE(s.index(), 1);
        QVERIFY(!s.spielt());
        QCOMPARE(k.metadaten().value(u"xesam:title"_qs).toString(), SpielerAnlage::nameTitel(pfade.at(1)));
    } else if (fall == u"fehlschlag"_qs) {
        s.spiele(0, liste(u"L"_qs, pfade));
        QTRY_COMPARE(s.meldung(), std::optional<QString>(u"NICHT GELADEN"_qs));
        QCOMPARE(s.index(), 0); // the skip has not come yet
    } else {
        s.spiele(1, liste(u"L"_qs, pfade)); // the last title
        QTRY_COMPARE(gefragt(), u"Playing"_qs);
        if (fall == u"pause"_qs)
            s.pause();
        else if (fall == u"stop"_qs)
            k.ruf(Mpris::spielerSchnittstelle, u"Stop"_qs);
        else
            QTRY_VERIFY(!s.spielt());
    }
    QTRY_COMPARE(gefragt(), status);
    QCOMPARE(k.eigenschaft(Mpris::spielerSchnittstelle, u"CanPlay"_qs).toBool(), true);
    // The last change told agrees with what the client reads (nothing told: it has not changed since
    // the client came).
    QString erzaehlt = u"Stopped"_qs;
    for (const QVariantMap& aenderung : std::as_const(k.geaendert)) {
        if (aenderung.contains(u"PlaybackStatus"_qs))
            erzaehlt = aenderung.value(u"PlaybackStatus"_qs).toString();
    }
    QCOMPARE(erzaehlt, status);

    if (fall == u"fehlschlag"_qs) {
        QTRY_VERIFY(s.index() == 1 && !s.laedt());
        QTRY_COMPARE(gefragt(), u"Playing"_qs);
    } else if (fall == u"stop"_qs) {
        QCOMPARE(s.index(), 1);
        QCOMPARE(k.metadaten().value(u"xesam:title"_qs).toString(), u"Sinus 1 s"_qs);
        k.ruf(Mpris::spielerSchnittstelle, u"Play"_qs);
        QTRY_COMPARE(gefragt(), u"Playing"_qs);
        QCOMPARE(s.index(), 1);
    }
}

void TestMpris::positionNurFuerDenAktuellenTitel()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/1.wav"_qs, u"L/2.wav"_qs}, stilleWav(20));
    Anlage a;
    Klient k;
    Spieler& s = a.s();
    s.spiele(0, liste(u"L"_qs, pfade));
    QTRY_VERIFY(!s.laedt() && s.dauer() > 0);
    s.pause();
    const QDBusObjectPath id = k.metadaten().value(u"mpris:trackid"_qs).value<QDBusObjectPath>();
    const QDBusObjectPath andere(id.path().chopped(1) + u"1"_qs);
    k.ruf(Mpris::spielerSchnittstelle, u"SetPosition"_qs, {QVariant::fromValue(andere), qlonglong(7'000'000)});
    k.ruf(Mpris::spielerSchnittstelle, u"SetPosition"_qs, {QVariant::fromValue(id), qlonglong(-1)});
    k.ruf(Mpris::spielerSchnittstelle, u"SetPosition"_qs, {QVariant::fromValue(id), qlonglong(21'000'000)});
    QVERIFY(s.medien().zeit() < 1.0);
    k.ruf(Mpris::spielerSchnittstelle, u"SetPosition"_qs, {QVariant::fromValue(id), qlonglong(7'000'000)});
    QTRY_COMPARE(s.medien().zeit(), 7.0);

    // Without a duration the position command fails and nothing moves.
    using B = Fernbedienung::Befehl;
    s.spiele(1);
    QVERIFY(s.dauer() == 0);
    QCOMPARE(a.fernbedienung.ausfuehren(B::position, 3.0), Fernbedienung::Status::fehlgeschlagen);
    QCOMPARE(a.fernbedienung.ausfuehren(B::position), Fernbedienung::Status::fehlgeschlagen);
    QTRY_VERIFY(s.dauer() > 0);
    QCOMPARE(a.fernbedienung.ausfuehren(B::position, 3.0), Fernbedienung::Status::erfolg);
    // Without the player every command does nothing; only the position command says it failed.
    a.mpris.reset();
    a.spieler.spieler.reset();
    QCOMPARE(a.fernbedienung.ausfuehren(B::naechster), Fernbedienung::Status::erfolg);
    QCOMPARE(a.fernbedienung.ausfuehren(B::position, 1.0), Fernbedienung::Status::fehlgeschlagen);
}

// What is published while a title loads, and once it plays.
void TestMpris::jetztLaeuftBeimLaden()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/1.mp3"_qs}, testinhalt(u"sinus-3s.mp3"_qs));
    Anlage a;
    QList<std::optional<JetztInfo>> infos;
    QObject::connect(&a.jetzt, &JetztZentrale::veroeffentlicht, &a.jetzt, [&] { infos.append(a.jetzt.info()); });
    a.s().spiele(0, liste(u"L"_qs, pfade));
    QVERIFY(!infos.isEmpty());
    const JetztInfo laden = *infos.constFirst();
    QCOMPARE(laden.rate, 0.0);
    QVERIFY(laden.bild.isNull());
    QCOMPARE(laden.dauer, 0.0);
    QCOMPARE(laden.album, u"L"_qs);
    QTRY_VERIFY(a.jetzt.info() && a.jetzt.info()->rate == 1.0 && !a.jetzt.info()->bild.isNull());
    QTRY_COMPARE(a.jetzt.info()->titel, u"Sinus 3 s"_qs);
    QVERIFY(a.jetzt.info()->dauer > 2.9);
    a.s().pause();
    QCOMPARE(a.jetzt.info()->rate, 0.0);
    QVERIFY(!a.jetzt.info()->bild.isNull());
}

// Two titles with the same names share one rendered fallback cover; another title renders anew.
void TestMpris::ersatzcoverWirdGeteilt()
{
    Baum baum;
    const QByteArray gleich = mitId3({{"TIT2", u"Gleich"_qs}, {"TPE1", u"Band"_qs}}, testinhalt(u"ohne-tags.mp3"_qs));
    baum.lege(u"L/1.mp3"_qs, gleich);
    baum.lege(u"L/2.mp3"_qs, gleich);
    baum.lege(u"L/3.mp3"_qs, mitId3({{"TIT2", u"Anders"_qs}, {"TPE1", u"Band"_qs}}, testinhalt(u"ohne-tags.mp3"_qs)));
    const QStringList pfade{baum.pfad(u"L/1.mp3"_qs), baum.pfad(u"L/2.mp3"_qs), baum.pfad(u"L/3.mp3"_qs)};
    Anlage a;
    Spieler& s = a.s();
    s.spiele(0, liste(u"L"_qs, pfade));
    QTRY_VERIFY(s.ersatz() && s.ersatz()->schluessel == u"Band|Gleich"_qs);
    const qint64 erstes = s.ersatz()->bild.cacheKey();
    QCOMPARE(s.ersatz()->bild.size(), QSize(600, 600));
    // The second title's names are known before it loads (as from the cache file).
    a.spieler.tags.setze(pfade.at(1), u"Band"_qs, u"Gleich"_qs);
    s.spiele(1);
    QTRY_VERIFY(!s.laedt() && s.titel() == u"Gleich"_qs);
    QCOMPARE(s.ersatz()->bild.cacheKey(), erstes);
    s.spiele(2);
    QTRY_VERIFY(s.ersatz() && s.ersatz()->schluessel == u"Band|Anders"_qs);
    QVERIFY(s.ersatz()->bild.cacheKey() != erstes);
}

// A session bus that goes away and comes back at its address (a restarted session): the service
// is there again a few seconds later, without anything done to the player. While the bus lives,
// nothing looks for it: no timer wakes the player.
void TestMpris::meldetSichNachNeustartDesBussesWiederAn()
{
    QTemporaryDir ort;
    const QString adresse = u"unix:path="_qs + ort.filePath(u"bus"_qs);
    auto starteBus = [&adresse](QProcess& p) {
        p.start(u"dbus-daemon"_qs, {u"--session"_qs, u"--nofork"_qs, u"--nopidfile"_qs, u"--address="_qs + adresse,
                                    u"--print-address=1"_qs});
        return p.waitForStarted() && QTest::qWaitFor([&p] { return p.canReadLine(); }, 10000);
    };
    int pruefungen = 0;
    auto registriert = [&adresse, &pruefungen] {
        const QString name = u"pruefer-%1"_qs.arg(++pruefungen);
        QDBusConnection c = QDBusConnection::connectToBus(adresse, name);
        const bool da = c.isConnected() && c.interface()->isServiceRegistered(Mpris::dienst).value();
        QDBusConnection::disconnectFromBus(name);
        return da;
    };

    QProcess erster;
    QVERIFY(starteBus(erster));
    Anlage a(SpielerAnlage::echtzeit, 200, adresse);
    QVERIFY(registriert());
    EreignisZaehler wecker(QEvent::Timer);
    a.mpris->installEventFilter(&wecker);
    for (QObject* kind : a.mpris->findChildren<QObject*>())
        kind->installEventFilter(&wecker);
    QTest::qWait(Mpris::busBlickMs + 500);
    QCOMPARE(wecker.anzahl, 0);

    erster.kill();
    QVERIFY(erster.waitForFinished());
    QFile::remove(ort.filePath(u"bus"_qs));
    QProcess zweiter;
    QVERIFY(starteBus(zweiter));
    QTRY_VERIFY_WITH_TIMEOUT(registriert(), 3 * Mpris::busBlickMs + 5000);
    // Found again: the looking stops.
    const int bisHier = wecker.anzahl;
    QVERIFY(bisHier > 0);
    QTest::qWait(Mpris::busBlickMs + 500);
    QCOMPARE(wecker.anzahl, bisHier);
    zweiter.kill();
    zweiter.waitForFinished();
}

void TestMpris::titellisteUndListen()
{
    Baum baum;
    legeTitel(baum, {u"A/1.wav"_qs, u"A/2.wav"_qs, u"A/3.wav"_qs, u"B/x.wav"_qs}, stilleWav(20));
    Anlage a;
    starteBibliothek(a.spieler.bibliothek, baum.wurzel());
    Klient k;
    Spieler& s = a.s();
    s.spiele(0, *listeMitId(a.spieler.bibliothek, u"A"_qs));
    QTRY_VERIFY(!s.laedt());

    const auto ids = qdbus_cast<QList<QDBusObjectPath>>(
        k.eigenschaft(Mpris::titellisteSchnittstelle, u"Tracks"_qs).value<QDBusArgument>());
    QCOMPARE(ids.size(), 3);
    QDBusMessage antwort = k.ruf(Mpris::titellisteSchnittstelle, u"GetTracksMetadata"_qs,
                                 {QVariant::fromValue(QList<QDBusObjectPath>{ids.at(2), QDBusObjectPath(u"/x"_qs)})});
    const auto metadaten = qdbus_cast<QList<QVariantMap>>(antwort.arguments().value(0).value<QDBusArgument>());
    QCOMPARE(metadaten.size(), 1);
    QCOMPARE(metadaten.at(0).value(u"xesam:title"_qs).toString(), u"3"_qs);
    QCOMPARE(metadaten.at(0).value(u"mpris:trackid"_qs).value<QDBusObjectPath>(), ids.at(2));
    k.ruf(Mpris::titellisteSchnittstelle, u"GoTo"_qs, {QVariant::fromValue(ids.at(2))});
    QTRY_COMPARE(s.index(), 2);

    // Every list of the library is a playlist; activating one opens it and plays.
    antwort = k.ruf(Mpris::listenSchnittstelle, u"GetPlaylists"_qs, {0u, 100u, u"UserDefined"_qs, false});
    const QDBusArgument liste = antwort.arguments().value(0).value<QDBusArgument>();
    QCOMPARE(liste.currentSignature(), u"a(oss)"_qs);
    QStringList namen;
    QList<QDBusObjectPath> listenIds;
    liste.beginArray();
    while (!liste.atEnd()) {
        QDBusObjectPath id;
        QString name, symbol;
        liste.beginStructure();
        liste >> id >> name >> symbol;
        liste.endStructure();
        listenIds.append(id);
        namen.append(name);
    }
    liste.endArray();
    QCOMPARE(namen, (QStringList{u"Alle Titel"_qs, u"A"_qs, u"B"_qs}));
    QCOMPARE(k.eigenschaft(Mpris::listenSchnittstelle, u"PlaylistCount"_qs).toUInt(), 3u);
    const QDBusArgument aktiv = k.eigenschaft(Mpris::listenSchnittstelle, u"ActivePlaylist"_qs).value<QDBusArgument>();
    QCOMPARE(aktiv.currentSignature(), u"(b(oss))"_qs);

    s.pause();
    k.ruf(Mpris::listenSchnittstelle, u"ActivatePlaylist"_qs, {QVariant::fromValue(listenIds.at(2))});
    QTRY_VERIFY(s.ordner() && s.ordner()->id == u"B"_qs && s.spielt());
}

// A client's OpenUri and files dropped or named on the command line all end in the same place.
void TestMpris::oeffnetDateienVonAussen()
{
    Baum baum;
    legeTitel(baum, {u"A/1.wav"_qs, u"A/2.wav"_qs}, stilleWav(20));
    Baum draussen({}, u"Draussen"_qs);
    draussen.lege(u"fremd.mp3"_qs, testinhalt(u"sinus-1s.mp3"_qs));
    draussen.lege(u"text.txt"_qs, "kein Ton");
    Anlage a;
    starteBibliothek(a.spieler.bibliothek, baum.wurzel());
    Spieler& s = a.s();
    QSignalSpy angekommen(&a.uebergabe, &Uebergabe::angekommen);

    // Not a file, or not audio: nothing changes.
    playerctl({u"open"_qs, u"https://example.org/x.mp3"_qs});
    playerctl({u"open"_qs, QUrl::fromLocalFile(draussen.pfad(u"text.txt"_qs)).toString()});
    QTRY_COMPARE(angekommen.count(), 1); // the text file arrived but the library cannot take it
    QVERIFY(a.spieler.bibliothek.fremde().isEmpty());
    QVERIFY(!s.aktuell());

    // A foreign file is added to "Fremde Titel" and plays there.
    playerctl({u"open"_qs, QUrl::fromLocalFile(draussen.pfad(u"fremd.mp3"_qs)).toString()});
    QTRY_VERIFY(s.aktuell() == draussen.pfad(u"fremd.mp3"_qs));
    QCOMPARE(s.ordner()->id, u"+"_qs);
    QCOMPARE(s.ordner()->name, u"Fremde Titel"_qs);
    QCOMPARE(a.spieler.bibliothek.fremde(), QStringList{draussen.pfad(u"fremd.mp3"_qs)});
    QVERIFY(s.spielt());

    // A file of the library plays in its own list and does not become foreign.
    QVERIFY(a.uebergabe.nimm({QUrl::fromLocalFile(baum.pfad(u"A/2.wav"_qs))}));
    QCOMPARE(s.ordner()->id, u"A"_qs);
    QCOMPARE(s.index(), 1);
    QCOMPARE(a.spieler.bibliothek.fremde().size(), 1);
}

void TestMpris::orteAusArgumenten_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("erwartet"); // URL text

    QTest::newRow("relativer Pfad") << u"musik/a.mp3"_qs << u"file:///arbeit/musik/a.mp3"_qs;
    QTest::newRow("mit ..") << u"../b.mp3"_qs << u"file:///b.mp3"_qs;
    QTest::newRow("absoluter Pfad") << u"/x/ä b.mp3"_qs << QUrl::fromLocalFile(u"/x/ä b.mp3"_qs).toString();
    QTest::newRow("file-URL") << u"file:///x/%C3%A4.mp3"_qs << QUrl::fromLocalFile(u"/x/ä.mp3"_qs).toString();
    QTest::newRow("andere URL") << u"https://example.org/a.mp3"_qs << u"https://example.org/a.mp3"_qs;
    QTest::newRow("file-URL ohne Rechner") << u"file:/x/a.mp3"_qs << u"file:///x/a.mp3"_qs;
    QTest::newRow("Doppelpunkt im Namen") << u"Live: Teil 1.mp3"_qs << QUrl::fromLocalFile(u"/arbeit/Live: Teil 1.mp3"_qs).toString();
    QTest::newRow("Laufwerksbuchstabe ist kein Schema") << u"c:x.mp3"_qs << u"file:///arbeit/c:x.mp3"_qs;
}

void TestMpris::orteAusArgumenten()
{
    QFETCH(QString, argument);
    QFETCH(QString, erwartet);
    const QList<QUrl> orte = Uebergabe::orteAus({argument}, u"/arbeit"_qs);
    QCOMPARE(orte.size(), 1);
    QCOMPARE(orte.constFirst().toString(), erwartet);
}

void TestMpris::uebergabePrueft_data()
{
    // "@" stands for the test's folder of outside files.
    QTest::addColumn<QString>("ort");
    QTest::addColumn<QString>("grund"); // empty: taken
    QTest::newRow("file URL") << u"file://@/gut.mp3"_qs << QString();
    QTest::newRow("localhost") << u"file://localhost@/gut.mp3"_qs << QString();
    QTest::newRow("missing") << u"file://@/fehlt.mp3"_qs << u"gibt es nicht"_qs;
    QTest::newRow("relative file URL") << u"file:gut.mp3"_qs << u"kein vollständiger Pfad"_qs;
    QTest::newRow("other host") << u"file://anderswo@/gut.mp3"_qs << u"keine Datei auf diesem Rechner"_qs;
    QTest::newRow("web") << u"https://example.org/gut.mp3"_qs << u"keine Datei auf diesem Rechner"_qs;
    QTest::newRow("no audio") << u"file:///etc/passwd"_qs
                              << u"ist keine Musikdatei (MP3, M4A, AAC, WAV, AIFF, FLAC oder CAF)"_qs;
    QTest::newRow("folder") << u"file://@/ordner.mp3"_qs << u"ist ein Ordner"_qs;
    QTest::newRow("FIFO") << u"file://@/fifo.mp3"_qs << u"ist keine gewöhnliche Datei"_qs;
}

// Only an existing regular audio file of this machine is taken, whichever way it comes.
void TestMpris::uebergabePrueft()
{
    QFETCH(QString, ort);
    QFETCH(QString, grund);
    Baum draussen({u"ordner.mp3/"_qs}, u"Draussen"_qs);
    draussen.lege(u"gut.mp3"_qs, testinhalt(u"sinus-1s.mp3"_qs));
    QCOMPARE(::mkfifo(QFile::encodeName(draussen.pfad(u"fifo.mp3"_qs)).constData(), 0600), 0);
    const QUrl url(ort.replace(u'@', QString::fromLatin1(QUrl::toPercentEncoding(draussen.wurzel(), "/"))));
    QVERIFY(url.isValid());

    QString warum;
    const std::optional<QString> pfad = Uebergabe::pfadAus(url, &warum);
    QCOMPARE(warum, grund);
    QCOMPARE(pfad.has_value(), grund.isEmpty());
    if (pfad)
        QCOMPARE(*pfad, draussen.pfad(u"gut.mp3"_qs));

    // Handed over from outside, a refused location changes nothing.
    Anlage a;
    QCOMPARE(a.uebergabe.nimm({url}), grund.isEmpty());
    QCOMPARE(a.spieler.bibliothek.fremde().size(), grund.isEmpty() ? 1 : 0);
}

// A second start of the program hands its files to the running one and ends, also from a terminal
// without a display; with or without files it asks the running one to come forward, with the
// activation token its launcher gave it.
void TestMpris::zweiterStartUebergibt()
{
    Baum draussen({}, u"Draussen"_qs);
    draussen.lege(u"eins.mp3"_qs, testinhalt(u"sinus-1s.mp3"_qs));
    draussen.lege(u"zwei.mp3"_qs, testinhalt(u"sinus-1s.mp3"_qs));
    Anlage a;
    QVERIFY(a.angemeldet);
    QSignalSpy hoch(a.mpris.get(), &Mpris::hochholenVerlangt);

    QProcess p;
    p.setWorkingDirectory(draussen.wurzel());
    QProcessEnvironment umgebung = ohneBildschirm();
    umgebung.insert(u"XDG_ACTIVATION_TOKEN"_qs, u"marke-vom-starter"_qs);
    p.setProcessEnvironment(umgebung);
    p.start(QStringLiteral(KLANGOR_PROGRAMM), {u"eins.mp3"_qs, draussen.pfad(u"zwei.mp3"_qs)});
    QVERIFY(QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 15000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QTRY_COMPARE(a.spieler.bibliothek.fremde(),
                 (QStringList{draussen.pfad(u"eins.mp3"_qs), draussen.pfad(u"zwei.mp3"_qs)}));
    // The first file plays, in a list that holds both.
    QCOMPARE(a.s().aktuell(), draussen.pfad(u"eins.mp3"_qs));
    QCOMPARE(a.s().ordner()->titel.size(), 2);
    QTRY_COMPARE(hoch.count(), 1);
    QCOMPARE(hoch.at(0).at(0).toString(), u"marke-vom-starter"_qs);

    // Started from a terminal: no token, and the compositor decides.
    umgebung.remove(u"XDG_ACTIVATION_TOKEN"_qs);
    p.setProcessEnvironment(umgebung);
    p.start(QStringLiteral(KLANGOR_PROGRAMM), {});
    QVERIFY(QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 15000));
    QCOMPARE(p.exitCode(), 0);
    QTRY_COMPARE(hoch.count(), 2);
    QCOMPARE(hoch.at(1).at(0).toString(), QString());
    QCOMPARE(a.spieler.bibliothek.fremde().size(), 2);
}

// Files that cannot be played here are refused by the second start itself, one line each; when
// nothing is left to hand over it ends with an error and leaves the running program alone.
void TestMpris::zweiterStartOhneGueltigeDatei()
{
    Baum draussen({u"ordner.mp3/"_qs, u"notiz.txt"_qs}, u"Draussen"_qs);
    draussen.lege(u"gut.mp3"_qs, testinhalt(u"sinus-1s.mp3"_qs));
    Anlage a;
    QVERIFY(a.angemeldet);
    QSignalSpy hoch(a.mpris.get(), &Mpris::hochholenVerlangt);
    const QStringList schlecht{u"fehlt.mp3"_qs, u"ordner.mp3"_qs, u"notiz.txt"_qs, u"/etc/passwd"_qs,
                               u"file://anderswo/x.mp3"_qs, u"file:gut.mp3"_qs};

    auto starte = [&](const QStringList& argumente) {
        QProcess p;
        p.setWorkingDirectory(draussen.wurzel());
        p.setProcessEnvironment(ohneBildschirm());
        p.start(QStringLiteral(KLANGOR_PROGRAMM), argumente);
        if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 15000))
            p.kill();
        const QStringList zeilen = QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        return std::pair(p.exitCode(), zeilen);
    };

    const auto [code, zeilen] = starte(schlecht);
    QVERIFY(code != 0);
    QCOMPARE(zeilen.size(), schlecht.size());
    QVERIFY2(zeilen.constFirst().startsWith(u"klangor: „"_qs + draussen.pfad(u"fehlt.mp3"_qs) + u"“ nicht übernommen – gibt es nicht"_qs),
             qPrintable(zeilen.constFirst()));
    QTest::qWait(200);
    QVERIFY(a.spieler.bibliothek.fremde().isEmpty());
    QCOMPARE(hoch.count(), 0);

    // One good file among them is handed over; the others are still named.
    const auto [code2, zeilen2] = starte(QStringList{u"notiz.txt"_qs, u"gut.mp3"_qs});
    QCOMPARE(code2, 0);
    QCOMPARE(zeilen2.size(), 1);
    QTRY_COMPARE(a.spieler.bibliothek.fremde(), QStringList{draussen.pfad(u"gut.mp3"_qs)});
}

// The real program: a file named on its command line that lies in the music folder plays in its
// own list; the desktop's Quit ends the program with settings and tag cache written.
void TestMpris::programmSpieltUebergebenenTitelUndEndetSauber()
{
    Baum baum;
    baum.lege(u"Liste/a.mp3"_qs, testinhalt(u"sinus-3s.mp3"_qs));
    baum.lege(u"Liste/b.mp3"_qs, testinhalt(u"id3v2-mit-bild.mp3"_qs));
    // The program keeps its settings and cache in a home of its own.
    QTemporaryDir heim;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_qs, heim.path());
    env.insert(u"XDG_CONFIG_HOME"_qs, heim.path() + u"/config"_qs);
    env.insert(u"XDG_CACHE_HOME"_qs, heim.path() + u"/cache"_qs);
    env.insert(u"KLANGOR_TESTORDNER"_qs, baum.wurzel());
    env.insert(u"KLANGOR_STUMM"_qs, u"1"_qs);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KLANGOR_PROGRAMM), {baum.pfad(u"Liste/b.mp3"_qs)});
    QVERIFY(p.waitForStarted());
    Klient k;
    QTRY_VERIFY_WITH_TIMEOUT(k.metadaten().value(u"xesam:title"_qs) == u"Der Titel"_qs, 15000);
    QCOMPARE(k.metadaten().value(u"xesam:album"_qs).toString(), u"Liste"_qs);
    QCOMPARE(k.eigenschaft(Mpris::spielerSchnittstelle, u"PlaybackStatus"_qs).toString(), u"Playing"_qs);

    k.ruf(Mpris::wurzelSchnittstelle, u"Quit"_qs);
    QVERIFY(QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // Written at the end, not two seconds after the title's tags were read.
    QFile cache(heim.path() + u"/cache/Klangor/Klangor/tags.json"_qs);
    QVERIFY(cache.open(QIODevice::ReadOnly));
    const auto werte = Tags::ausJson(cache.readAll());
    QVERIFY(werte);
    QCOMPARE(werte->value(baum.pfad(u"Liste/b.mp3"_qs)), (QStringList{u"Der Interpret"_qs, u"Der Titel"_qs}));
    QSettings einstellungen(heim.path() + u"/config/Klangor/Klangor.conf"_qs, QSettings::IniFormat);
    QCOMPARE(einstellungen.value(u"titel"_qs).toString(), u"b.mp3"_qs);
    QCOMPARE(einstellungen.value(u"ordner"_qs).toString(), u"Liste"_qs);
}

KLANGOR_TEST_MAIN(QApplication, TestMpris)
#include "tst_mpris.moc"
