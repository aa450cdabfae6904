#include "spieler/Mpris.h"

#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMetaType>
#include <QTimer>

namespace {

const QString keinTitel = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

} // namespace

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

void Mpris::titellisteAnlegen()
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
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
            emit titellisteErsetzt(titelIds(), index ? titelId(*index) : QDBusObjectPath(keinTitel));
            // The track list is too long to repeat in a change signal: clients are told to ask again.
            QVariantMap keineWerte;
            meldeAenderungen(titellisteSchnittstelle, {}, keineWerte, {QStringLiteral("Tracks")});
        });
    }
}

#include "MprisTitelliste.moc"
