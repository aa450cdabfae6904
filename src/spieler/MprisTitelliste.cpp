#include "spieler/Mpris.h"

#include "plattform/Dateinamen.h"

#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutexLocker>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

namespace {

const QString keinTitel = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

} // namespace

// MPRIS's TrackList interface is meant to give a client the context of what plays, not to browse a
// long list: a reply may hold the titles that fit, each with its id, and a client
// asks again for the rest. A title's texts are held to Textgrenze::laenge and its file URL to a
// path's longest (4096 bytes, three times that percent-encoded), so one title takes at most about
// 16 KB on the bus and 2,000 titles at most 32 MB, well below the 128 MiB the bus carries in one
// message; the GUI thread builds them in a few ms. Reading an id costs the GUI
// thread about half a microsecond: 20,000 of them (some 10 ms) leave room for ten times as many
// unknown or repeated ids as titles answered, and a request of millions is read no further.
const int Mpris::titelJeAnfrage = 20000;
const int Mpris::titelJeAntwort = 2000;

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
    if (!ok || !m_spieler.ordner() || i < 0 || i >= m_spieler.ordner()->titel.size())
        return std::nullopt;
    return i;
}

namespace {

QList<QDBusObjectPath> baueIds(const QString& vorn, qsizetype anzahl)
{
    QList<QDBusObjectPath> ids;
    ids.reserve(anzahl);
    for (qsizetype i = 0; i < anzahl; ++i)
        ids.append(QDBusObjectPath(vorn + QString::number(i)));
    return ids;
}

// One thread sends the new track lists, one after the other, so that a client hears them in the
// order the lists were opened.
QThreadPool& listenSender()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives for the whole process
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

} // namespace

QList<QDBusObjectPath> Mpris::titelIds() const
{
    // Built once for each open list (200,000 ids take some 40 ms), on the sending thread when the
    // list was opened, or here when a client asks first.
    const qsizetype anzahl = m_spieler.ordner() ? m_spieler.ordner()->titel.size() : 0;
    QMutexLocker sperre(&m_ids->mutex);
    if (m_ids->generation != m_generation || m_ids->ids.size() != anzahl) {
        m_ids->ids = baueIds(titelVorn(), anzahl);
        m_ids->generation = m_generation;
    }
    return m_ids->ids;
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
    aktualisiere();
    // A long list costs a while to send: that happens once the current event is done, and once for
    // several changes in a row (a re-read that also opens a list).
    if (m_bus && !m_ersetzenGeplant) {
        m_ersetzenGeplant = true;
        QTimer::singleShot(0, this, [this] {
            m_ersetzenGeplant = false;
            if (!m_bus)
                return;
            const std::optional<int> index = m_spieler.index();
            // The ids of a long list and the signal that carries them are made and sent on a thread
            // of their own: 200,000 of them held the GUI thread for some 80 ms. The bus sees the
            // same signals in the same order as when they were sent from here.
            listenSender().start([bus = *m_bus, ablage = m_ids, generation = m_generation, vorn = titelVorn(),
                            anzahl = m_spieler.ordner() ? m_spieler.ordner()->titel.size() : 0,
                            aktuell = index ? titelId(*index) : QDBusObjectPath(keinTitel)]() mutable {
                QList<QDBusObjectPath> ids;
                {
                    QMutexLocker sperre(&ablage->mutex);
                    if (ablage->generation == generation && ablage->ids.size() == anzahl)
                        ids = ablage->ids;
                }
                if (ids.size() != anzahl) {
                    ids = baueIds(vorn, anzahl);
                    QMutexLocker sperre(&ablage->mutex);
                    if (ablage->generation < generation) {
                        ablage->ids = ids;
                        ablage->generation = generation;
                    }
                }
                QDBusMessage ersetzt = QDBusMessage::createSignal(pfad, titellisteSchnittstelle,
                                                                  QStringLiteral("TrackListReplaced"));
                ersetzt << QVariant::fromValue(ids) << QVariant::fromValue(aktuell);
                bus.send(ersetzt);
                // The track list is too long to repeat in a change signal: clients are told to ask
                // again.
                QDBusMessage geaendert = QDBusMessage::createSignal(
                    pfad, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
                geaendert << titellisteSchnittstelle << QVariantMap() << QStringList{QStringLiteral("Tracks")};
                bus.send(geaendert);
                // The list is let go here, where it was made, unless the ids are still kept.
                ids = QList<QDBusObjectPath>();
            });
        });
    }
}

#include "MprisTitelliste.moc"
