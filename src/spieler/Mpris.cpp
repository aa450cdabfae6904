/*
 * Puts the player on the D-Bus session bus as an MPRIS service and keeps clients told of its
 * state. Changes in the player, the library and the current title's publication lead to
 * aktualisiere, which gathers the properties and sends those that differ from the last ones sent.
 * Nothing is sent until anmelden has stored the bus in m_bus. Artwork takes a detour through a
 * file written in the background and is announced in a second round. A lost bus is looked for by a
 * timer, which registers the service anew on a fresh connection.
 */
#include "spieler/Mpris.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Hintergrund.h"
#include "spieler/CoverDatei.h"
#include "spieler/Spieler.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>


const QString Mpris::dienst = QStringLiteral("org.mpris.MediaPlayer2.klangor");
const QString Mpris::pfad = QStringLiteral("/org/mpris/MediaPlayer2");
// The interfaces share the one object path above, so a single registration in anmelden covers them
// and each change signal has to name the interface it is about.
const QString Mpris::wurzelSchnittstelle = QStringLiteral("org.mpris.MediaPlayer2");
const QString Mpris::spielerSchnittstelle = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Mpris::titellisteSchnittstelle = QStringLiteral("org.mpris.MediaPlayer2.TrackList");
const QString Mpris::listenSchnittstelle = QStringLiteral("org.mpris.MediaPlayer2.Playlists");
const QString Mpris::uebergabeSchnittstelle = QStringLiteral("de.klangor.Uebergabe");

// Seconds as the whole microseconds MPRIS speaks, held in floating point to what fits before the
// conversion: times come from files and clients of any kind.
qlonglong Mpris::mikrosekunden(double sekunden)
{
    if (!(sekunden > 0)) // also NaN
        return 0;
    // The cap leaves room in 64 bits: 1e12 seconds become 1e18 microseconds, below the limit of
    // about 9.2e18. Infinity ends at the same cap; 2.5 seconds give 2500000.
    return qlonglong(std::llround(std::min(sekunden, 1e12) * mikro));
}

// ---- The service ------------------------------------------------------------------------------

Mpris::Mpris(const Umgebung& u, QObject* parent)
    : QObject(parent)
    , m_spieler(u.spieler ? *u.spieler : Spieler::shared())
    , m_bibliothek(u.bibliothek ? *u.bibliothek : Bibliothek::shared())
    , m_eigeneTags(u.tags)
    , m_jetzt(u.jetzt ? *u.jetzt : JetztZentrale::shared())
    , m_fernbedienung(u.fernbedienung ? *u.fernbedienung : Fernbedienung::shared())
    , m_bildOrdner(u.bildOrdner.isEmpty()
                       ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/jetzt")
                       : u.bildOrdner)
{
    wurzelAnlegen();
    spielerAnlegen();
    titellisteAnlegen();
    listenAnlegen();

    connect(&m_jetzt, &JetztZentrale::veroeffentlicht, this, &Mpris::veroeffentlicht);
    connect(&m_spieler, &Spieler::ordnerChanged, this, &Mpris::ordnerGewechselt);
    connect(&m_spieler, &Spieler::indexChanged, this, &Mpris::aktualisiere);
    connect(&m_spieler, &Spieler::indexChanged, this, &Mpris::fensterFolgen);
    connect(&m_spieler, &Spieler::zufallChanged, this, &Mpris::aktualisiere);
    connect(&m_spieler, &Spieler::wiederholenChanged, this, &Mpris::aktualisiere);
    connect(&m_spieler, &Spieler::lautstaerkeChanged, this, &Mpris::aktualisiere);
    connect(&m_spieler, &Spieler::gesprungen, this, [this](double sekunden) {
        emit gesprungen(mikrosekunden(sekunden));
    });
    connect(&m_bibliothek, &Bibliothek::ordnerChanged, this, &Mpris::aktualisiere);
    // Takes in a title published before the connections above existed. No bus is set yet, so this
    // fills the title, file and artwork, and the sending waits for anmelden.
    veroeffentlicht();
}

Mpris::~Mpris()
{
    abmelden();
}

bool Mpris::anmelden(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    // The object comes before the name, so that a client that sees the name appear already finds
    // something to talk to. If the name cannot be had, the object is taken back and m_bus stays as
    // it was.
    if (!bus.registerObject(pfad, this, QDBusConnection::ExportAdaptors))
        return false;
    const auto antwort = bus.interface()->registerService(dienst, QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!antwort.isValid() || antwort.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(pfad);
        return false;
    }
    m_bus = bus;
    // With nothing remembered as sent, the next comparison finds every property new, so a fresh
    // registration announces the full state.
    m_spielerZuletzt.clear();
    m_listenZuletzt.clear();
    aktualisiere();
    return true;
}

void Mpris::bleibAngemeldet(const QString& adresse)
{
    m_busAdresse = adresse;
    // Qt keeps connections by name and hands back the existing one for a name it knows, so each
    // attempt counts up to a name of its own.
    const QString name = QStringLiteral("klangor-mpris-%1").arg(++m_verbindungen);
    QDBusConnection bus = adresse.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection::connectToBus(adresse, name);
    // Without a bus in this session there is nothing to keep (and nothing is started to find one).
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return;
    }
    m_busVerbindung = bus;
    anmelden(bus);
    if (!m_busWache) {
        m_busWache = new QTimer(this);
        m_busWache->setInterval(busBlickMs);
        connect(m_busWache, &QTimer::timeout, this, &Mpris::pruefeBus);
    }
    // Stopped before beobachte, which may start it again when the end of the connection cannot be
    // subscribed to.
    m_busWache->stop();
    beobachte(bus);
}

// The connection tells of its own end (the bus daemon went away) with a local signal; only then is
// the bus looked for, so a player on a living bus has no timer running.
void Mpris::beobachte(QDBusConnection bus)
{
    if (!bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                     QStringLiteral("Disconnected"), this, SLOT(busVerloren())))
        m_busWache->start(); // no word of its end: look now and then instead
}

void Mpris::busVerloren()
{
    // Starting a running timer would begin its interval afresh and put off the next look.
    if (m_busWache && !m_busWache->isActive())
        m_busWache->start();
}

void Mpris::pruefeBus()
{
    // Reached on a living bus when the timer runs for want of the Disconnected signal: the look
    // then ends here and the timer keeps going.
    if (m_busVerbindung && m_busVerbindung->isConnected())
        return;
    // A connection whose bus went away never comes back: a new one is made, and the service
    // registered on it.
    if (m_busVerbindung && m_busVerbindung->name().startsWith(u"klangor-mpris-"))
        QDBusConnection::disconnectFromBus(m_busVerbindung->name());
    // Both handles go, so aktualisiere stays silent until anmelden succeeds again. The connection
    // was closed by name above only if it was one of the numbered ones: the one from sessionBus()
    // is shared by the whole process.
    m_busVerbindung.reset();
    m_bus.reset();
    const QString name = QStringLiteral("klangor-mpris-%1").arg(++m_verbindungen);
    // A private connection even for the session bus, since sessionBus() would return the same
    // cached connection that has just died.
    QDBusConnection bus = m_busAdresse.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                                 : QDBusConnection::connectToBus(m_busAdresse, name);
    // The timer is still running here, so the next tick tries again under the next number.
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return;
    }
    m_busVerbindung = bus;
    anmelden(bus);
    m_busWache->stop();
    beobachte(bus);
}

void Mpris::abmelden()
{
    // Ahead of the check for m_bus, because the watch can be running while the service is not
    // registered.
    if (m_busWache)
        m_busWache->stop();
    if (!m_bus)
        return;
    m_bus->unregisterService(dienst);
    m_bus->unregisterObject(pfad);
    m_bus.reset();
}

// ---- Telling the bus --------------------------------------------------------------------------

void Mpris::veroeffentlicht()
{
    const auto& info = m_jetzt.info();
    const std::optional<int> index = m_spieler.index();
    // Title and file need both a published title and a position in the queue; with either missing
    // they are emptied together.
    m_jetztTitel = info && index ? titelId(*index) : QDBusObjectPath();
    m_jetztDatei = info && index ? m_spieler.aktuell().value_or(QString()) : QString();
    const QImage bild = info ? info->bild : QImage();
    if (bild.isNull()) {
        // Key 0 also disowns a picture still being written: its result no longer matches and is
        // dropped.
        m_bildSchluessel = 0;
        m_bildDatei.clear();
    } else if (bild.cacheKey() != m_bildSchluessel) {
        // Copies of one image share their cache key, so the same cover published again keeps its
        // file and is not encoded a second time.
        bildBereitstellen(bild);
    }
    aktualisiere();
}

void Mpris::bildBereitstellen(const QImage& bild)
{
    // Encoding a PNG takes a while: it is written on the pool, and the artwork is published once the
    // file is there (a client reads it as soon as it learns the address).
    m_bildSchluessel = bild.cacheKey();
    m_bildDatei.clear();
    const qint64 schluessel = m_bildSchluessel;
    // The writing part works on its own copies of image and folder and touches no member of this
    // object.
    Hintergrund::starte(
        this, [bild, ordner = m_bildOrdner] { return CoverDatei::schreibe(bild, ordner); },
        [this, schluessel](const QString& datei) {
            // If cover B arrives while A is being written, the key is already B's when A finishes,
            // and A's file is not published for the wrong title.
            if (schluessel != m_bildSchluessel)
                return;
            m_bildDatei = datei;
            aktualisiere();
        });
}

void Mpris::aktualisiere()
{
    if (!m_bus)
        return;
    QVariantMap spieler{
        {QStringLiteral("PlaybackStatus"), wiedergabeStatus()},
        {QStringLiteral("LoopStatus"), schleife()},
        {QStringLiteral("Shuffle"), zufall()},
        {QStringLiteral("Metadata"), metadaten()},
        {QStringLiteral("Volume"), lautstaerke()},
        {QStringLiteral("CanGoNext"), kannSteuern()},
        {QStringLiteral("CanGoPrevious"), kannSteuern()},
        {QStringLiteral("CanPlay"), kannSteuern()},
        {QStringLiteral("CanPause"), kannSteuern()},
        {QStringLiteral("CanSeek"), kannSpulen()},
    };
    meldeAenderungen(spielerSchnittstelle, spieler, m_spielerZuletzt);
    QVariantMap listen{
        {QStringLiteral("PlaylistCount"), listenAnzahl()},
        {QStringLiteral("ActivePlaylist"), QVariant::fromValue(aktiveListe())},
    };
    meldeAenderungen(listenSchnittstelle, listen, m_listenZuletzt);
}

void Mpris::meldeAenderungen(const QString& schnittstelle, const QVariantMap& jetzt, QVariantMap& zuletzt,
                             const QStringList& ungueltig)
{
    QVariantMap geaendert;
    for (auto it = jetzt.cbegin(); it != jetzt.cend(); ++it) {
        const auto alt = zuletzt.constFind(it.key());
        // A property never sent before counts as changed.
        bool gleich = alt != zuletzt.cend();
        if (gleich && it.key() == QLatin1String("ActivePlaylist")) {
            // The active playlist counts as unchanged when validity, id and name agree; a
            // difference in any other field sends no signal.
            const auto a = alt->value<AktiveListe>();
            const auto b = it->value<AktiveListe>();
            gleich = a.gueltig == b.gueltig && a.liste.id == b.liste.id && a.liste.name == b.liste.name;
        } else if (gleich) {
            gleich = *alt == *it;
        }
        if (!gleich)
            geaendert.insert(it.key(), *it);
    }
    // Remembered before the early return and as a whole. If only the volume went from 0.5 to 0.6,
    // the signal carries Volume alone, and the next comparison starts from 0.6.
    zuletzt = jetzt;
    if (geaendert.isEmpty() && ungueltig.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(pfad, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << schnittstelle << geaendert << ungueltig;
    // Needs m_bus to be set, which aktualisiere checks before calling.
    m_bus->send(signal);
}

#include "moc_Mpris.cpp"
