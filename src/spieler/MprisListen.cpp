#include "spieler/Mpris.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Dateinamen.h"
#include "spieler/Spieler.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>

#include <algorithm>

// Playlist structures as the bus carries them: (oss) and (b(oss)).
QDBusArgument& operator<<(QDBusArgument& a, const Mpris::Liste& l)
{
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
    QList<Mpris::Liste> GetPlaylists(uint Index, uint MaxCount, const QString&, bool ReverseOrder)
    {
        return m_m->listen(Index, MaxCount, ReverseOrder);
    }

signals:
    void PlaylistChanged(const Mpris::Liste& Playlist);

private:
    Mpris* m_m;
};

void Mpris::listenAnlegen()
{
    qDBusRegisterMetaType<Liste>();
    qDBusRegisterMetaType<AktiveListe>();
    qDBusRegisterMetaType<QList<Liste>>();
    new MprisListen(this);
}

QDBusObjectPath Mpris::listenId(const QString& ordnerId) const
{
    // Object paths allow only [A-Za-z0-9_]: the bytes of the folder's name in hex.
    return QDBusObjectPath(QStringLiteral("/klangor/ordner/x")
                           + QString::fromLatin1(Dateinamen::bytes(ordnerId).toHex()));
}

// A playlist's name and id take at most about 1.3 KB (a folder name is at most 255 bytes): 1,000
// of them stay near 1 MB; a client pages on with Index for more.
const int Mpris::listenJeAntwort = 1000;

QList<Mpris::Liste> Mpris::listen(uint anfang, uint hoechstens, bool umgekehrt) const
{
    hoechstens = std::min(hoechstens, uint(listenJeAntwort));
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
    return AktiveListe{false, Liste{QDBusObjectPath(QStringLiteral("/")), QString(), QString()}};
}

void Mpris::aktiviereListe(const QDBusObjectPath& id)
{
    for (const Ordner& o : m_bibliothek.ordner()) {
        if (listenId(o.id) == id) {
            m_spieler.oeffne(o);
            m_fernbedienung.ausfuehren(Fernbedienung::Befehl::spielen);
            return;
        }
    }
}

#include "MprisListen.moc"
