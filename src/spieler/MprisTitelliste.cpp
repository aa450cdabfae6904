#include "spieler/Mpris.h"

#include "plattform/Dateinamen.h"

#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

const QString keinTitel = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

} // namespace

// MPRIS's TrackList interface is meant to give a client the context of what plays, not to browse a
// long list. The track list is the open list when it is short; of a longer one it holds the
// titelImFenster titles around the one playing, and moves on with it (a new TrackListReplaced) once
// that title leaves it. The whole of a list of 200,000 titles took 7 MB on the bus each time it was
// opened, and the bus daemon routing it held every other client's call for some 20 ms. A title's
// id is its index in the list, so GetTracksMetadata and GoTo take any title of the list. A reply may
// hold the titles that fit, each with its id, and a client asks again for the rest. A title's texts
// are held to Textgrenze::laenge and its file URL to a path's longest (4096 bytes, three times that percent-encoded), so one title takes at most about
// 16 KB on the bus and 2,000 titles at most 32 MB, well below the 128 MiB the bus carries in one
// message; the GUI thread builds them in a few ms. Reading an id costs the GUI
// thread about half a microsecond: 20,000 of them (some 10 ms) leave room for ten times as many
// unknown or repeated ids as titles answered, and a request of millions is read no further.
const int Mpris::titelJeAnfrage = 20000;
const int Mpris::titelJeAntwort = 2000;
// As many as one GetTracksMetadata answers, so that a client learns the whole track list in one call.
const int Mpris::titelImFenster = Mpris::titelJeAntwort;

QDBusArgument& operator<<(QDBusArgument& a, const Mpris::TitelAnfrage& anfrage)
{
    return a << anfrage.ids;
}

const QDBusArgument& operator>>(const QDBusArgument& a, Mpris::TitelAnfrage& anfrage)
{
    anfrage.ids.clear();
    a.beginArray();
    while (!a.atEnd() && anfrage.ids.size() < Mpris::titelJeAnfrage) {
        QDBusObjectPath id;
        a >> id;
        anfrage.ids.append(id);
    }
    a.endArray();
    return a;
}

class MprisTitelliste : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.TrackList")
    Q_PROPERTY(QList<QDBusObjectPath> Tracks READ Tracks)
    Q_PROPERTY(bool CanEditTracks READ CanEditTracks)

public:
    explicit MprisTitelliste(Mpris* m) : QDBusAbstractAdaptor(m), m_m(m) {}
    QList<QDBusObjectPath> Tracks() const { return m_m->titelIds(); }
    bool CanEditTracks() const { return false; }

public slots:
    QList<QVariantMap> GetTracksMetadata(const Mpris::TitelAnfrage& TrackIds)
    {
        return m_m->titelMetadaten(TrackIds.ids);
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

void Mpris::titellisteAnlegen()
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
    qDBusRegisterMetaType<TitelAnfrage>();
    new MprisTitelliste(this);
}

QString Mpris::titelVorn() const
{
    return QStringLiteral("/klangor/liste%1/titel").arg(m_generation);
}

QDBusObjectPath Mpris::titelId(int index) const
{
    return QDBusObjectPath(titelVorn() + QString::number(index));
}

std::optional<int> Mpris::indexAus(const QDBusObjectPath& id) const
{
    const QString vorn = titelVorn();
    const QString p = id.path();
    if (!p.startsWith(vorn))
        return std::nullopt;
    // One id for each title: "titel07" names none.
    const QStringView zahl = QStringView(p).mid(vorn.size());
    if (zahl.size() > 1 && zahl.front() == u'0')
        return std::nullopt;
    bool ok = false;
    const int i = zahl.toInt(&ok);
    if (!ok || i < 0 || i >= titelAnzahl())
        return std::nullopt;
    return i;
}

qsizetype Mpris::titelAnzahl() const
{
    return m_spieler.ordner() ? m_spieler.ordner()->titel.size() : 0;
}

int Mpris::fensterAnfang(std::optional<int> index, qsizetype anzahl)
{
    if (anzahl <= titelImFenster || !index)
        return 0;
    const qsizetype davor = titelImFenster / 10;
    return int(std::clamp<qsizetype>(*index - davor, 0, anzahl - titelImFenster));
}

QList<QDBusObjectPath> Mpris::titelIds() const
{
    const qsizetype anzahl = titelAnzahl();
    const int anfang = int(std::min<qsizetype>(m_fensterAnfang, anzahl));
    const int ende = int(std::min<qsizetype>(anzahl, qsizetype(anfang) + titelImFenster));
    const QString vorn = titelVorn();
    QList<QDBusObjectPath> ids;
    ids.reserve(ende - anfang);
    for (int i = anfang; i < ende; ++i)
        ids.append(QDBusObjectPath(vorn + QString::number(i)));
    return ids;
}

QList<QVariantMap> Mpris::titelMetadaten(const QList<QDBusObjectPath>& ids) const
{
    QList<QVariantMap> alle;
    QSet<int> beantwortet;
    for (const QDBusObjectPath& id : ids) {
        if (alle.size() >= titelJeAntwort)
            break;
        const std::optional<int> i = indexAus(id);
        if (!i || beantwortet.contains(*i))
            continue;
        beantwortet.insert(*i);
        if (m_jetzt.info() && id == m_jetztTitel) {
            alle.append(metadaten());
            continue;
        }
        const QString& datei = m_spieler.ordner()->titel.at(*i);
        const Tags::Paar paar = (m_eigeneTags ? *m_eigeneTags : Tags::shared()).fuer(datei);
        QVariantMap m;
        m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(id));
        m.insert(QStringLiteral("xesam:title"), paar.titel);
        if (!paar.interpret.isEmpty())
            m.insert(QStringLiteral("xesam:artist"), QStringList{paar.interpret});
        m.insert(QStringLiteral("xesam:album"), m_spieler.ordner()->name);
        m.insert(QStringLiteral("xesam:url"), Dateinamen::alsUrl(datei).toString(QUrl::FullyEncoded));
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
    ++m_generation;
    m_fensterAnfang = fensterAnfang(m_spieler.index(), titelAnzahl());
    aktualisiere();
    ersetzeTitelliste();
}

void Mpris::fensterFolgen()
{
    const std::optional<int> index = m_spieler.index();
    if (!index || (*index >= m_fensterAnfang && *index < qsizetype(m_fensterAnfang) + titelImFenster))
        return;
    m_fensterAnfang = fensterAnfang(index, titelAnzahl());
    ersetzeTitelliste();
}

void Mpris::ersetzeTitelliste()
{
    // Once the current event is done, and once for several changes in a row (a re-read that also
    // opens a list and plays in it).
    if (!m_bus || m_ersetzenGeplant)
        return;
    m_ersetzenGeplant = true;
    QTimer::singleShot(0, this, [this] {
        m_ersetzenGeplant = false;
        if (!m_bus)
            return;
        const std::optional<int> index = m_spieler.index();
        QDBusMessage ersetzt =
            QDBusMessage::createSignal(pfad, titellisteSchnittstelle, QStringLiteral("TrackListReplaced"));
        ersetzt << QVariant::fromValue(titelIds())
                << QVariant::fromValue(index ? titelId(*index) : QDBusObjectPath(keinTitel));
        m_bus->send(ersetzt);
        // A track list is not repeated in a change signal: clients are told to ask again.
        QDBusMessage geaendert = QDBusMessage::createSignal(
            pfad, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        geaendert << titellisteSchnittstelle << QVariantMap() << QStringList{QStringLiteral("Tracks")};
        m_bus->send(geaendert);
    });
}

#include "MprisTitelliste.moc"
