/*
 * Offers the player to the desktop as an MPRIS service on D-Bus and takes commands back from it.
 * Small adaptor objects, children of one service object, translate bus calls and properties into
 * calls on it; it reads the player, the library and the published now-playing state, and sends
 * commands on to them. State changes arrive as signals and end in one update step, which compares
 * the values with those last sent and announces the differences. Title ids carry a generation
 * number that grows with a change of folder, so ids from an earlier list stop matching. Updates
 * stay silent until registration has succeeded, and a lost bus is looked for by a timer.
 */
#include "spieler/Mpris.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Dateinamen.h"
#include "plattform/Hintergrund.h"
#include "spieler/CoverDatei.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>

// The interface names below are repeated as literals in the Q_CLASSINFO lines of the adaptors,
// because that macro takes nothing else. The two must agree: the adaptor answers under its
// literal, while PropertiesChanged names the interface by the constant.
const QString Mpris::dienst = QStringLiteral("org.mpris.MediaPlayer2.klangor");
const QString Mpris::pfad = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Mpris::wurzelSchnittstelle = QStringLiteral("org.mpris.MediaPlayer2");
const QString Mpris::spielerSchnittstelle = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Mpris::titellisteSchnittstelle = QStringLiteral("org.mpris.MediaPlayer2.TrackList");
const QString Mpris::listenSchnittstelle = QStringLiteral("org.mpris.MediaPlayer2.Playlists");
const QString Mpris::uebergabeSchnittstelle = QStringLiteral("de.klangor.Uebergabe");

// Playlist structures as the bus carries them: (oss) and (b(oss)).
QDBusArgument& operator<<(QDBusArgument& a, const Mpris::Liste& l)
{
    // The order of the fields fixes the D-Bus signature, here an object path and two strings. The
    // reading operator has to take them in the same order, and qDBusRegisterMetaType() derives the
    // signature by running this operator once.
    a.beginStructure();
    a << l.id << l.name << l.symbol;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, Mpris::Liste& l)
{
    a.beginStructure();
    a >> l.id >> l.name >> l.symbol;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const Mpris::AktiveListe& l)
{
    // Writing the nested list goes through the operator for Liste above, which opens its own
    // structure; that gives the inner brackets of (b(oss)).
    a.beginStructure();
    a << l.gueltig << l.liste;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, Mpris::AktiveListe& l)
{
    a.beginStructure();
    a >> l.gueltig >> l.liste;
    a.endStructure();
    return a;
}

namespace {

constexpr double mikro = 1e6;

// Seconds as the whole microseconds MPRIS speaks, held in floating point to what fits before the
// conversion: times come from files and clients of any kind.
qlonglong mikrosekunden(double sekunden)
{
    // Written as a negated comparison because any comparison with NaN is false: NaN, zero and
    // negative times all give 0.
    if (!(sekunden > 0)) // also NaN
        return 0;
    // The cap comes before the multiplication: at most 1e12 s becomes 1e18 µs, which still fits
    // the 64-bit limit of about 9.22e18, so infinity also converts to a defined value. An ordinary
    // time of 1.5 s gives 1500000.
    return qlonglong(std::llround(std::min(sekunden, 1e12) * mikro));
}

// The object path MPRIS reserves for "no current track". It is sent with a replaced track list
// when the player has no index, since an object path on the bus cannot be empty.
const QString keinTitel = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

} // namespace

// ---- The four interfaces ----------------------------------------------------------------------

class MprisWurzel : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool Fullscreen READ Fullscreen)
    Q_PROPERTY(bool CanSetFullscreen READ CanSetFullscreen)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    // The service object is the parent of its adaptor: QtDBus finds adaptors among the children of
    // the registered object, and the parent deletes them, so m_m stays valid for the adaptor's
    // whole life.
    explicit MprisWurzel(Mpris* m) : QDBusAbstractAdaptor(m), m_m(m) {}
    bool CanQuit() const { return true; }
    bool Fullscreen() const { return false; }
    bool CanSetFullscreen() const { return false; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return true; }
    QString Identity() const { return QStringLiteral("Klangor"); }
    QString DesktopEntry() const { return QStringLiteral("klangor"); }
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const { return Mpris::mimeTypen(); }

public slots:
    void Raise() { emit m_m->hochholenVerlangt(); }
    void Quit() { emit m_m->beendenVerlangt(); }

private:
    Mpris* m_m;
};

// Holds no state of its own: getters read from the service at the call. Rate, MinimumRate and
// MaximumRate share one getter that returns 1.0, which tells clients that there is no other speed.
// The four list-related abilities likewise share one answer, whether the open folder has titles.
class MprisSpieler : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ Rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanControlList)
    Q_PROPERTY(bool CanGoPrevious READ CanControlList)
    Q_PROPERTY(bool CanPlay READ CanControlList)
    Q_PROPERTY(bool CanPause READ CanControlList)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    explicit MprisSpieler(Mpris* m) : QDBusAbstractAdaptor(m), m_m(m)
    {
        // QtDBus relays a signal of an adaptor to the bus, so passing the service's signal on to
        // Seeked is all it takes to announce a jump. The value is already in microseconds here.
        connect(m, &Mpris::gesprungen, this, &MprisSpieler::Seeked);
    }
    QString PlaybackStatus() const { return m_m->wiedergabeStatus(); }
    QString LoopStatus() const { return m_m->schleife(); }
    void setLoopStatus(const QString& wert) { m_m->setzeSchleife(wert); }
    double Rate() const { return 1.0; }
    void setRate(double rate) { m_m->setzeRate(rate); }
    bool Shuffle() const { return m_m->zufall(); }
    void setShuffle(bool an) { m_m->setzeZufall(an); }
    QVariantMap Metadata() const { return m_m->metadaten(); }
    double Volume() const { return m_m->lautstaerke(); }
    void setVolume(double wert) { m_m->setzeLautstaerke(wert); }
    qlonglong Position() const { return m_m->position(); }
    bool CanControlList() const { return m_m->kannSteuern(); }
    bool CanSeek() const { return m_m->kannSpulen(); }
    bool CanControl() const { return true; }

public slots:
    void Next() { m_m->befehl(Fernbedienung::Befehl::naechster); }
    void Previous() { m_m->befehl(Fernbedienung::Befehl::voriger); }
    void Pause() { m_m->befehl(Fernbedienung::Befehl::pausieren); }
    void PlayPause() { m_m->befehl(Fernbedienung::Befehl::umschalten); }
    void Stop() { m_m->stopp(); }
    void Play() { m_m->befehl(Fernbedienung::Befehl::spielen); }
    // The offset is relative and in microseconds, and may be negative; SetPosition below takes an
    // absolute time and the id of the title it is meant for.
    void Seek(qlonglong versatz) { m_m->spule(versatz); }
    void SetPosition(const QDBusObjectPath& titel, qlonglong position) { m_m->setzePosition(titel, position); }
    void OpenUri(const QString& ort) { m_m->oeffneOrte({ort}); }

signals:
    void Seeked(qlonglong Position);

private:
    Mpris* m_m;
};

class MprisTitelliste : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.TrackList")
    Q_PROPERTY(QList<QDBusObjectPath> Tracks READ Tracks)
    Q_PROPERTY(bool CanEditTracks READ CanEditTracks)

public:
    explicit MprisTitelliste(Mpris* m) : QDBusAbstractAdaptor(m), m_m(m)
    {
        connect(m, &Mpris::titellisteErsetzt, this, &MprisTitelliste::TrackListReplaced);
    }
    QList<QDBusObjectPath> Tracks() const { return m_m->titelIds(); }
    bool CanEditTracks() const { return false; }

public slots:
    QList<QVariantMap> GetTracksMetadata(const QList<QDBusObjectPath>& TrackIds)
    {
        return m_m->titelMetadaten(TrackIds);
    }
    // The list is the folder's: it cannot be edited from outside.
    void AddTrack(const QString&, const QDBusObjectPath&, bool) {}
    void RemoveTrack(const QDBusObjectPath&) {}
    void GoTo(const QDBusObjectPath& TrackId) { m_m->springeZu(TrackId); }

signals:
    void TrackListReplaced(const QList<QDBusObjectPath>& Tracks, const QDBusObjectPath& CurrentTrack);
    void TrackAdded(const QVariantMap& Metadata, const QDBusObjectPath& AfterTrack);
    void TrackRemoved(const QDBusObjectPath& TrackId);
    void TrackMetadataChanged(const QDBusObjectPath& TrackId, const QVariantMap& Metadata);

private:
    Mpris* m_m;
};

class MprisListen : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Playlists")
    Q_PROPERTY(uint PlaylistCount READ PlaylistCount)
    Q_PROPERTY(QStringList Orderings READ Orderings)
    Q_PROPERTY(Mpris::AktiveListe ActivePlaylist READ ActivePlaylist)

public:
    explicit MprisListen(Mpris* m) : QDBusAbstractAdaptor(m), m_m(m) {}
    uint PlaylistCount() const { return m_m->listenAnzahl(); }
    // The library's own order: the root's titles, all titles, the folders by name, foreign titles.
    QStringList Orderings() const { return {QStringLiteral("UserDefined")}; }
    Mpris::AktiveListe ActivePlaylist() const { return m_m->aktiveListe(); }

public slots:
    void ActivatePlaylist(const QDBusObjectPath& PlaylistId) { m_m->aktiviereListe(PlaylistId); }
    // The requested ordering has no name and is ignored, because Orderings offers a single one.
    // Reversing is applied to the whole list before the window of Index and MaxCount is cut from
    // it.
    QList<Mpris::Liste> GetPlaylists(uint Index, uint MaxCount, const QString&, bool ReverseOrder)
    {
        return m_m->listen(Index, MaxCount, ReverseOrder);
    }

signals:
    void PlaylistChanged(const Mpris::Liste& Playlist);

private:
    Mpris* m_m;
};

// A private interface beside the MPRIS ones for handing over locations. Unlike OpenUri it takes
// several at once, and its second method also passes an activation string along with the request
// to bring the player forward.
class MprisUebergabe : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "de.klangor.Uebergabe")

public:
    explicit MprisUebergabe(Mpris* m) : QDBusAbstractAdaptor(m), m_m(m) {}

public slots:
    void Oeffne(const QStringList& Orte) { m_m->oeffneOrte(Orte); }
    void Uebernimm(const QStringList& Orte, const QString& Aktivierung) { m_m->uebernimm(Orte, Aktivierung); }

private:
    Mpris* m_m;
};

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
    // The list types have to be known to QtDBus before the adaptors that use them are exported;
    // without a registered signature it could not carry them in properties or replies. The
    // containers need their own registration beside the element types.
    qDBusRegisterMetaType<Liste>();
    qDBusRegisterMetaType<AktiveListe>();
    qDBusRegisterMetaType<QList<Liste>>();
    qDBusRegisterMetaType<QList<QVariantMap>>();
    // The adaptors are not kept in members: being children of this object is enough for
    // ExportAdaptors to find them and for QObject to delete them.
    new MprisWurzel(this);
    new MprisSpieler(this);
    new MprisTitelliste(this);
    new MprisListen(this);
    new MprisUebergabe(this);

    // Setters called from the bus announce nothing themselves. They change the player, whose
    // signal leads to aktualisiere(), so a change made in the player and one made by a client are
    // reported along the same path.
    connect(&m_jetzt, &JetztZentrale::veroeffentlicht, this, &Mpris::veroeffentlicht);
    connect(&m_spieler, &Spieler::ordnerChanged, this, &Mpris::ordnerGewechselt);
    connect(&m_spieler, &Spieler::indexChanged, this, &Mpris::aktualisiere);
    connect(&m_spieler, &Spieler::zufallChanged, this, &Mpris::aktualisiere);
    connect(&m_spieler, &Spieler::wiederholenChanged, this, &Mpris::aktualisiere);
    connect(&m_spieler, &Spieler::lautstaerkeChanged, this, &Mpris::aktualisiere);
    connect(&m_spieler, &Spieler::gesprungen, this, [this](double sekunden) {
        emit gesprungen(mikrosekunden(sekunden));
    });
    connect(&m_bibliothek, &Bibliothek::ordnerChanged, this, &Mpris::aktualisiere);
    // Takes in what was published before this object existed. Nothing is sent yet, as m_bus is
    // still empty, but the current title id and the artwork are under way before anmelden()
    // reports them.
    veroeffentlicht();
}

Mpris::~Mpris()
{
    abmelden();
}

// Takes the service name on this bus and returns whether that worked. On failure m_bus is left as
// it was and the object is not exported, so nothing is announced on a bus where another process
// owns the name.
bool Mpris::anmelden(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    // The object comes before the name: clients watch for the name to appear and ask at once, and
    // would otherwise find nothing at the path.
    if (!bus.registerObject(pfad, this, QDBusConnection::ExportAdaptors))
        return false;
    // Without queueing, a name that is already taken is an immediate refusal instead of a place in
    // line, and a later process cannot take the name away from this one.
    const auto antwort = bus.interface()->registerService(dienst, QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!antwort.isValid() || antwort.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(pfad);
        return false;
    }
    m_bus = bus;
    // Forgetting what was last sent makes the following update report its full set of values,
    // since listeners on a new bus have heard none of them. m_bus has to be set by then, or
    // aktualisiere() returns at once.
    m_spielerZuletzt.clear();
    m_listenZuletzt.clear();
    aktualisiere();
    return true;
}

// Registers and stays registered across a restart of the bus. An empty address means the session
// bus. A first connection that fails ends the matter: no timer is made, so there is no later
// attempt.
void Mpris::bleibAngemeldet(const QString& adresse)
{
    m_busAdresse = adresse;
    // connectToBus() hands back the existing connection when a name is already in use, so a
    // counter makes each name new.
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
    // Stopped before beobachte(), which starts the timer again if the connection cannot report its
    // own end. In the other order that fallback would be switched off at once.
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

// Only starts the search. The timer's first tick comes one interval later, and pruefeBus() then
// does the work; further calls while it runs do not restart the interval.
void Mpris::busVerloren()
{
    if (m_busWache && !m_busWache->isActive())
        m_busWache->start();
}

// Runs on each tick of the timer. While the connection lives it returns at once, which is the
// usual case when the timer stands in for the missing signal; otherwise it drops the dead
// connection and tries to make a new one.
void Mpris::pruefeBus()
{
    if (m_busVerbindung && m_busVerbindung->isConnected())
        return;
    // A connection whose bus went away never comes back: a new one is made, and the service
    // registered on it.
    if (m_busVerbindung && m_busVerbindung->name().startsWith(u"klangor-mpris-"))
        QDBusConnection::disconnectFromBus(m_busVerbindung->name());
    // Both are emptied before the attempt. With m_bus empty, updates and a track list announcement
    // still waiting in the event loop find no bus and send nothing.
    m_busVerbindung.reset();
    m_bus.reset();
    const QString name = QStringLiteral("klangor-mpris-%1").arg(++m_verbindungen);
    // A named connection is needed even for the session bus: QDBusConnection::sessionBus() is
    // shared by the whole process and would return the same dead connection. That is also why only
    // connections with this class's own name prefix are disconnected above.
    QDBusConnection bus = m_busAdresse.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                                 : QDBusConnection::connectToBus(m_busAdresse, name);
    // The timer goes on running and m_busVerbindung stays empty, so the next tick tries again
    // under a new name.
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return;
    }
    m_busVerbindung = bus;
    anmelden(bus);
    m_busWache->stop();
    beobachte(bus);
}

// Undoes anmelden() and ends the search for a bus, so that the timer does not register again. The
// name goes first, then the object, so no client finds the name without anything behind it.
// Calling it when not registered does nothing more than stop the timer.
void Mpris::abmelden()
{
    if (m_busWache)
        m_busWache->stop();
    if (!m_bus)
        return;
    m_bus->unregisterService(dienst);
    m_bus->unregisterObject(pfad);
    m_bus.reset();
}

QStringList Mpris::mimeTypen()
{
    return {
        QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp3"),   QStringLiteral("audio/x-mp3"),
        QStringLiteral("audio/mp4"),  QStringLiteral("audio/x-m4a"), QStringLiteral("audio/aac"),
        QStringLiteral("audio/x-aac"), QStringLiteral("audio/wav"),  QStringLiteral("audio/x-wav"),
        QStringLiteral("audio/vnd.wave"), QStringLiteral("audio/aiff"), QStringLiteral("audio/x-aiff"),
        QStringLiteral("audio/flac"), QStringLiteral("audio/x-flac"), QStringLiteral("audio/x-caf"),
    };
}

// ---- Player -----------------------------------------------------------------------------------

QString Mpris::wiedergabeStatus() const
{
    // Three outcomes: nothing published is Stopped, a rate of exactly 1.0 is Playing, and any
    // other rate depends on whether the title is loaded.
    const auto& info = m_jetzt.info();
    if (!info)
        return QStringLiteral("Stopped");
    if (info->rate == 1.0)
        return QStringLiteral("Playing");
    // Paused only where play resumes a loaded title; a title restored at launch, after the end of a
    // list, after Stop or after a failed load starts from its beginning.
    return info->geladen ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

QString Mpris::schleife() const
{
    switch (m_spieler.wiederholen()) {
    case Wiederholen::alle:
        return QStringLiteral("Playlist");
    case Wiederholen::eins:
        return QStringLiteral("Track");
    case Wiederholen::aus:
        break;
    }
    return QStringLiteral("None");
}

// A value other than the three MPRIS names matches no branch and leaves the mode as it is.
void Mpris::setzeSchleife(const QString& wert)
{
    if (wert == QLatin1String("None"))
        m_spieler.setzeWiederholen(Wiederholen::aus);
    else if (wert == QLatin1String("Playlist"))
        m_spieler.setzeWiederholen(Wiederholen::alle);
    else if (wert == QLatin1String("Track"))
        m_spieler.setzeWiederholen(Wiederholen::eins);
}

bool Mpris::zufall() const
{
    return m_spieler.zufall();
}

void Mpris::setzeZufall(bool an)
{
    m_spieler.setzeZufall(an);
}

double Mpris::lautstaerke() const
{
    return m_spieler.lautstaerke();
}

void Mpris::setzeLautstaerke(double wert)
{
    // NaN has to be caught first: std::clamp() compares, the comparisons with NaN are false, and
    // it would pass through to the player. Other values are limited, so 1.7 becomes 1.0 and -0.2
    // becomes 0.0.
    if (std::isnan(wert))
        return;
    m_spieler.setzeLautstaerke(std::clamp(wert, 0.0, 1.0));
}

void Mpris::setzeRate(double rate)
{
    // Only normal speed exists; a rate of 0 is a request to pause.
    if (rate == 0.0)
        befehl(Fernbedienung::Befehl::pausieren);
}

// Describes the current title, or is empty when nothing is published or the title has no id.
// Length and artwork are left out while unknown, as a missing key tells a client more than a zero
// or an empty address.
QVariantMap Mpris::metadaten() const
{
    const auto& info = m_jetzt.info();
    if (!info || m_jetztTitel.path().isEmpty())
        return {};
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(m_jetztTitel));
    m.insert(QStringLiteral("xesam:title"), info->titel);
    // A title without an artist has none, not one artist without a name.
    if (!info->interpret.isEmpty())
        m.insert(QStringLiteral("xesam:artist"), QStringList{info->interpret});
    m.insert(QStringLiteral("xesam:album"), info->album);
    if (info->dauer > 0)
        m.insert(QStringLiteral("mpris:length"), mikrosekunden(info->dauer));
    // The cache key ties the file to the picture: the address appears only if the file belongs to
    // the image now published and has been written. Until then the title goes out without artwork,
    // and bildBereitstellen() triggers a second update.
    if (!info->bild.isNull() && info->bild.cacheKey() == m_bildSchluessel && !m_bildDatei.isEmpty())
        m.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(m_bildDatei).toString());
    return m;
}

qlonglong Mpris::position() const
{
    const auto& info = m_jetzt.info();
    if (!info)
        return 0;
    // While sound comes out the engine's clock is the live position; otherwise it stands where it was
    // published.
    const double s = info->rate == 1.0 ? m_spieler.medien().zeit() : info->position;
    return mikrosekunden(s);
}

bool Mpris::kannSteuern() const
{
    return m_spieler.ordner() && !m_spieler.ordner()->titel.isEmpty();
}

bool Mpris::kannSpulen() const
{
    return m_jetzt.info() && m_jetzt.info()->dauer > 0;
}

void Mpris::befehl(Fernbedienung::Befehl b)
{
    m_fernbedienung.ausfuehren(b);
}

void Mpris::stopp()
{
    m_spieler.stoppe();
}

// Seeks by an offset in microseconds from the live position. At 100 s in a title of 110 s, an
// offset of 20000000 aims at 120 s and leads to the next title, while -200000000 aims at -100 s
// and is held at 0. Without a known length nothing happens.
void Mpris::spule(qlonglong versatz)
{
    const auto& info = m_jetzt.info();
    if (!info || !(info->dauer > 0))
        return;
    // In floating point: a client's offset may be anything up to INT64_MAX.
    const double ziel = double(position()) / mikro + double(versatz) / mikro;
    // Beyond the end the title is over: as with Next, the following one comes.
    if (ziel > info->dauer) {
        befehl(Fernbedienung::Befehl::naechster);
        return;
    }
    m_fernbedienung.ausfuehren(Fernbedienung::Befehl::position, std::max(ziel, 0.0));
}

void Mpris::setzePosition(const QDBusObjectPath& titel, qlonglong position)
{
    // The client names the title it means. If the player has moved on since, the id no longer
    // matches, and the request is dropped instead of moving the new title.
    if (!m_jetzt.info() || m_jetztTitel.path().isEmpty() || titel != m_jetztTitel)
        return;
    const double ziel = double(position) / mikro;
    // Unlike spule(), a target outside the title is ignored, neither limited nor taken as the end.
    // While the length is unknown (0) only the lower bound is checked.
    if (ziel < 0 || (m_spieler.dauer() > 0 && ziel > m_spieler.dauer()))
        return;
    m_fernbedienung.ausfuehren(Fernbedienung::Befehl::position, ziel);
}

void Mpris::uebernimm(const QStringList& orte, const QString& aktivierung)
{
    // The locations are announced before the request to come forward. An empty list opens nothing,
    // yet the second signal is still sent, so the call also works to raise a running player.
    oeffneOrte(orte);
    emit hochholenVerlangt(aktivierung);
}

void Mpris::oeffneOrte(const QStringList& orte)
{
    // Every location goes on, so that the hand-over can refuse what is no file to play, and say so.
    QList<QUrl> dateien;
    for (const QString& ort : orte) {
        if (!ort.isEmpty())
            dateien.append(QUrl(ort));
    }
    if (!dateien.isEmpty())
        emit oeffnenVerlangt(dateien);
}

// ---- Track list -------------------------------------------------------------------------------

QString Mpris::titelVorn() const
{
    // With generation 3 the title at index 4 is /klangor/liste3/titel4. The fixed word after the
    // number keeps generation 3 from being a prefix of generation 30.
    return QStringLiteral("/klangor/liste%1/titel").arg(m_generation);
}

QDBusObjectPath Mpris::titelId(int index) const
{
    return QDBusObjectPath(titelVorn() + QString::number(index));
}

// Turns a client's id back into an index, or gives nothing. An id from an earlier generation fails
// on the prefix, a missing or non-numeric rest fails in toInt(), and the index is checked against
// the folder open now, so callers may use it with titel.at() directly.
std::optional<int> Mpris::indexAus(const QDBusObjectPath& id) const
{
    const QString vorn = titelVorn();
    const QString p = id.path();
    if (!p.startsWith(vorn))
        return std::nullopt;
    bool ok = false;
    const int i = QStringView(p).mid(vorn.size()).toInt(&ok);
    if (!ok || !m_spieler.ordner() || i < 0 || i >= m_spieler.ordner()->titel.size())
        return std::nullopt;
    return i;
}

QList<QDBusObjectPath> Mpris::titelIds() const
{
    QList<QDBusObjectPath> ids;
    if (const auto& o = m_spieler.ordner()) {
        ids.reserve(o->titel.size());
        const QString vorn = titelVorn();
        for (int i = 0; i < o->titel.size(); ++i)
            ids.append(QDBusObjectPath(vorn + QString::number(i)));
    }
    return ids;
}

// Ids that no longer resolve are skipped, so the answer can be shorter than the question; clients
// match entries by mpris:trackid. The current title uses metadaten(), which can add length and
// artwork, while the others have just what the tags and the folder name give.
QList<QVariantMap> Mpris::titelMetadaten(const QList<QDBusObjectPath>& ids) const
{
    QList<QVariantMap> alle;
    for (const QDBusObjectPath& id : ids) {
        const std::optional<int> i = indexAus(id);
        if (!i)
            continue;
        if (m_jetzt.info() && id == m_jetztTitel) {
            alle.append(metadaten());
            continue;
        }
        const Tags::Paar paar = (m_eigeneTags ? *m_eigeneTags : Tags::shared()).fuer(m_spieler.ordner()->titel.at(*i));
        QVariantMap m;
        m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(id));
        m.insert(QStringLiteral("xesam:title"), paar.titel);
        if (!paar.interpret.isEmpty())
            m.insert(QStringLiteral("xesam:artist"), QStringList{paar.interpret});
        m.insert(QStringLiteral("xesam:album"), m_spieler.ordner()->name);
        alle.append(m);
    }
    return alle;
}

void Mpris::springeZu(const QDBusObjectPath& titel)
{
    if (const std::optional<int> i = indexAus(titel))
        m_spieler.spiele(*i);
}

void Mpris::ordnerGewechselt()
{
    // Raised before anything is sent, so that ids built from here on belong to the new list and
    // those a client still holds are refused by indexAus().
    ++m_generation;
    aktualisiere();
    // A long list costs a while to send: that happens once the current event is done, and once for
    // several changes in a row (a re-read that also opens a list).
    if (m_bus && !m_ersetzenGeplant) {
        m_ersetzenGeplant = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared first, so that a folder change from here on plans a new announcement. The
            // list and index are read now and not when the timer was set, so several changes in a
            // row are reported once, with the last state. The bus is checked again because it may
            // have gone in between.
            m_ersetzenGeplant = false;
            if (!m_bus)
                return;
            const std::optional<int> index = m_spieler.index();
            emit titellisteErsetzt(titelIds(), index ? titelId(*index) : QDBusObjectPath(keinTitel));
            // The track list is too long to repeat in a change signal: clients are told to ask again.
            QVariantMap keineWerte;
            // There are no values to compare, so the call sends just the name of the invalidated
            // property; the empty map is a throwaway in place of a remembered state.
            meldeAenderungen(titellisteSchnittstelle, {}, keineWerte, {QStringLiteral("Tracks")});
        });
    }
}

// ---- Playlists --------------------------------------------------------------------------------

QDBusObjectPath Mpris::listenId(const QString& ordnerId) const
{
    // Object paths allow only [A-Za-z0-9_]: the bytes of the folder's name in hex.
    return QDBusObjectPath(QStringLiteral("/klangor/ordner/x")
                           + QString::fromLatin1(Dateinamen::bytes(ordnerId).toHex()));
}

// Returns a window of the list. With five folders, a start of 2 and a maximum of 2 gives indexes 2
// and 3; reversed, the same window gives the original 2 and 1. A start beyond the end gives an
// empty list.
QList<Mpris::Liste> Mpris::listen(uint anfang, uint hoechstens, bool umgekehrt) const
{
    QList<Ordner> alle = m_bibliothek.ordner();
    if (umgekehrt)
        std::reverse(alle.begin(), alle.end());
    QList<Liste> ergebnis;
    for (qsizetype i = anfang; i < alle.size() && ergebnis.size() < qsizetype(hoechstens); ++i)
        ergebnis.append(Liste{listenId(alle.at(i).id), alle.at(i).name, QString()});
    return ergebnis;
}

uint Mpris::listenAnzahl() const
{
    return uint(m_bibliothek.ordner().size());
}

Mpris::AktiveListe Mpris::aktiveListe() const
{
    const auto& offen = m_spieler.ordner();
    if (offen) {
        for (const Ordner& o : m_bibliothek.ordner()) {
            if (o.id == offen->id)
                return AktiveListe{true, Liste{listenId(o.id), o.name, QString()}};
        }
    }
    // When nothing is open, or the open list is not among the library's folders, the flag is
    // false. The path is still "/", because the structure must carry a valid object path even
    // then.
    return AktiveListe{false, Liste{QDBusObjectPath(QStringLiteral("/")), QString(), QString()}};
}

void Mpris::aktiviereListe(const QDBusObjectPath& id)
{
    // The id is not decoded: each folder's id is built again and compared, so an unknown one
    // simply matches nothing. The folder is opened first, and the play command then applies to it.
    for (const Ordner& o : m_bibliothek.ordner()) {
        if (listenId(o.id) == id) {
            m_spieler.oeffne(o);
            m_fernbedienung.ausfuehren(Fernbedienung::Befehl::spielen);
            return;
        }
    }
}

// ---- Telling the bus --------------------------------------------------------------------------

void Mpris::veroeffentlicht()
{
    const auto& info = m_jetzt.info();
    const std::optional<int> index = m_spieler.index();
    // The id is kept, not worked out at each question, because metadaten(), setzePosition() and
    // titelMetadaten() must all mean the title that was published.
    m_jetztTitel = info && index ? titelId(*index) : QDBusObjectPath();
    const QImage bild = info ? info->bild : QImage();
    // A null image resets the key, which also makes the result of a write still under way count as
    // outdated. The same image published again, as on a pause, keeps its file and is not encoded
    // twice.
    if (bild.isNull()) {
        m_bildSchluessel = 0;
        m_bildDatei.clear();
    } else if (bild.cacheKey() != m_bildSchluessel) {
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
    Hintergrund::starte(
        this, [bild, ordner = m_bildOrdner] { return CoverDatei::schreibe(bild, ordner); },
        [this, schluessel](const QString& datei) {
            // Another picture may have been published while this one was written. Its key has
            // replaced the remembered one, and the late file must not be shown with the wrong
            // title.
            if (schluessel != m_bildSchluessel)
                return;
            m_bildDatei = datei;
            aktualisiere();
        });
}

// Collects the values that can change and lets meldeAenderungen() pick the differences, so calling
// it too often costs no bus traffic. Position is not among them, as it moves constantly: clients
// read it when needed and hear of jumps through Seeked.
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

// Sends one PropertiesChanged signal with the values that differ from zuletzt, then remembers the
// new ones. Needs m_bus to be set, which both callers check. If only the volume moved from 0.5 to
// 0.6, the signal carries Volume alone.
void Mpris::meldeAenderungen(const QString& schnittstelle, const QVariantMap& jetzt, QVariantMap& zuletzt,
                             const QStringList& ungueltig)
{
    QVariantMap geaendert;
    for (auto it = jetzt.cbegin(); it != jetzt.cend(); ++it) {
        const auto alt = zuletzt.constFind(it.key());
        bool gleich = alt != zuletzt.cend();
        // The active playlist is a custom type inside a QVariant, so it is unpacked and compared
        // by its fields. The symbol is not compared, because the lists built here leave it empty.
        if (gleich && it.key() == QLatin1String("ActivePlaylist")) {
            const auto a = alt->value<AktiveListe>();
            const auto b = it->value<AktiveListe>();
            gleich = a.gueltig == b.gueltig && a.liste.id == b.liste.id && a.liste.name == b.liste.name;
        } else if (gleich) {
            gleich = *alt == *it;
        }
        if (!gleich)
            geaendert.insert(it.key(), *it);
    }
    // Remembered even when nothing is sent. Keys missing from zuletzt counted as changed above,
    // which is how a cleared map after registration leads to a full report.
    zuletzt = jetzt;
    if (geaendert.isEmpty() && ungueltig.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(pfad, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The order is fixed by the standard signal: interface name, changed values, names of
    // invalidated properties.
    signal << schnittstelle << geaendert << ungueltig;
    m_bus->send(signal);
}

#include "Mpris.moc"
#include "moc_Mpris.cpp"
