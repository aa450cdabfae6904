#include "Ruflast.h"

#include "Rufarten.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <optional>
#include <utility>

namespace Ruflast {

namespace {

constexpr int stillFristMs = 500;

// Keeps the ids an answer shows for the other clients.
void lerne(const Ruf& r, const QDBusMessage& antwort, Wissen& wissen)
{
    if (r.art == QLatin1String("Get TrackList.Tracks")) {
        const QList<QDBusObjectPath> ids = pfadeAus(wertAus(antwort));
        QMutexLocker s(&wissen.sperre);
        wissen.titel = ids;
    } else if (r.art == QLatin1String("Playlists.GetPlaylists")) {
        const QList<QDBusObjectPath> ids = listenAus(antwort);
        if (!ids.isEmpty()) {
            QMutexLocker s(&wissen.sperre);
            wissen.listen = ids;
        }
    }
}

// Calls that may open another list, which gives every track id a new form.
bool oeffnetListe(const QString& art)
{
    return art.startsWith(QLatin1String("Playlists.ActivatePlaylist")) || art.startsWith(QLatin1String("Player.OpenUri"))
           || art.startsWith(QLatin1String("Uebergabe."));
}

// Sleeps until `bis`, in short steps so that a stop request is heard.
void warte(QDeadlineTimer bis, const std::atomic<bool>& halt)
{
    while (!halt && !bis.hasExpired())
        QThread::msleep(std::clamp<qint64>(bis.remainingTime(), 1, 100));
}

} // namespace

bool ohneAntwort(const QString& name)
{
    static const QStringList namen = {
        QStringLiteral("(no answer)"),
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"),
    };
    return namen.contains(name);
}

bool erwarteterFehler(const QString& name)
{
    static const QStringList namen = {
        QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
        QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
        QStringLiteral("org.freedesktop.DBus.Error.InvalidSignature"),
        QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
    };
    return namen.contains(name);
}

void Statistik::trage(const QString& art, qint64 us, const QDBusMessage& antwort, bool falsch)
{
    QMutexLocker s(&m_sperre);
    Werte& w = m_werte[art];
    ++w.rufe;
    w.summeUs += us;
    w.schlimmstUs = std::max(w.schlimmstUs, us);
    if (antwort.type() == QDBusMessage::ReplyMessage)
        return;
    const QString name = antwort.type() == QDBusMessage::ErrorMessage ? antwort.errorName()
                                                                      : QStringLiteral("(no answer)");
    if (erwarteterFehler(name) || (falsch && !ohneAntwort(name))) {
        ++w.erwartet;
    } else {
        ++w.gescheitert;
        ++w.fehler[name];
    }
}

QMap<QString, Werte> Statistik::werte() const
{
    QMutexLocker s(&m_sperre);
    return m_werte;
}

Last::Last(const Einstellungen& e)
    : m_e(e)
{
}

Last::~Last()
{
    halte();
}

void Last::starte(QDeadlineTimer ende)
{
    m_halt = false;
    for (int i = 0; i < m_e.clients; ++i)
        m_faeden.emplace_back(QThread::create([this, i, ende] { client(i + 1, ende); }));
    m_faeden.emplace_back(QThread::create([this, ende] { riesen(ende); }));
    m_faeden.emplace_back(QThread::create([this, ende] { probeLauf(ende); }));
    for (auto& f : m_faeden)
        f->start();
}

void Last::halte()
{
    m_halt = true;
    for (auto& f : m_faeden)
        f->wait();
    m_faeden.clear();
}

void Last::client(int nummer, QDeadlineTimer ende)
{
    const QString name = QStringLiteral("dauerlauf-client-%1").arg(nummer);
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        Wuerfel w(quint64(nummer) * 7919 + quint64(QDateTime::currentMSecsSinceEpoch()));
        const auto& alle = erzeuger();
        QElapsedTimer uhr;
        while (!m_halt && !ende.hasExpired()) {
            Ruf r = alle.at(size_t(w.bis(int(alle.size()))))(w, m_wissen);
            while (m_stillhalten && oeffnetListe(r.art))
                r = alle.at(size_t(w.bis(int(alle.size()))))(w, m_wissen);
            uhr.start();
            const QDBusMessage antwort = bus.call(r.nachricht, QDBus::Block, rufFristMs);
            m_statistik.trage(r.art, uhr.nsecsElapsed() / 1000, antwort, r.falsch);
            lerne(r, antwort, m_wissen);
            if (m_e.pauseMs > 0)
                QThread::msleep(ulong(m_e.pauseMs));
        }
    }
    QDBusConnection::disconnectFromBus(name);
}

void Last::riesen(QDeadlineTimer ende)
{
    const QString name = QStringLiteral("dauerlauf-riesen");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        Wuerfel w(quint64(QDateTime::currentMSecsSinceEpoch()) ^ 0x5eedULL);
        QElapsedTimer lauf;
        lauf.start();
        const auto gemessen = [&](const Ruf& r) {
            QElapsedTimer uhr;
            uhr.start();
            const QDBusMessage antwort = bus.call(r.nachricht, QDBus::Block, rufFristMs);
            m_statistik.trage(r.art, uhr.nsecsElapsed() / 1000, antwort, r.falsch);
            lerne(r, antwort, m_wissen);
            return antwort;
        };
        // A track id that is valid now: the current title's (its metadata are the fullest) when the
        // track list holds it, else the open list's first, after opening a list if none is open.
        const auto gueltigerTitel = [&]() -> std::optional<std::pair<QDBusObjectPath, bool>> {
            for (int versuch = 0; versuch < 3 && !m_halt; ++versuch) {
                const QList<QDBusObjectPath> ids = pfadeAus(wertAus(gemessen(lies(titelliste, QStringLiteral("Tracks")))));
                const QVariant meta = wertAus(gemessen(lies(spieler, QStringLiteral("Metadata"))));
                if (meta.metaType() == QMetaType::fromType<QDBusArgument>()) {
                    const QVariant id =
                        qdbus_cast<QVariantMap>(meta.value<QDBusArgument>()).value(QStringLiteral("mpris:trackid"));
                    if (id.metaType() == QMetaType::fromType<QDBusObjectPath>() && ids.contains(id.value<QDBusObjectPath>()))
                        return std::pair(id.value<QDBusObjectPath>(), true);
                }
                if (!ids.isEmpty())
                    return std::pair(ids.constFirst(), false);
                const QList<QDBusObjectPath> l = listenAus(gemessen(methode(
                    listen, QStringLiteral("GetPlaylists"), {0u, 100u, QStringLiteral("UserDefined"), false})));
                if (!l.isEmpty())
                    gemessen(methode(listen, QStringLiteral("ActivatePlaylist"), {QVariant::fromValue(l.constFirst())}));
                warte(QDeadlineTimer(500), m_halt);
            }
            return std::nullopt;
        };

        for (int runde = 0; !m_halt; ++runde) {
            const QDeadlineTimer faellig(
                std::max<qint64>(qint64(m_e.riesenErstS + runde * m_e.riesenAbstandS) * 1000 - lauf.elapsed(), 0));
            if (faellig.deadline() > ende.deadline())
                break;
            warte(faellig, m_halt);
            if (m_halt || ende.hasExpired())
                break;
            Ruf r;
            // Every other one is the track list's metadata for one valid id many times over.
            switch (runde % 2 == 0 ? 0 : 1 + (runde / 2) % 6) {
            case 0: {
                // The clients leave the open list as it is meanwhile, so that the id is still valid
                // when the program reads the call; a list opened just before has settled after a while.
                m_stillhalten = true;
                warte(QDeadlineTimer(stillFristMs), m_halt);
                const auto id = gueltigerTitel();
                const QList<QDBusObjectPath> ids(riesenAnzahl, id ? id->first : QDBusObjectPath(keinTitel));
                r = methode(titelliste, QStringLiteral("GetTracksMetadata"), {QVariant::fromValue(ids)});
                r.art += !id ? QStringLiteral(" [%1 × NoTrack, no list open]").arg(riesenAnzahl)
                       : id->second ? QStringLiteral(" [%1 × the current title's id]").arg(riesenAnzahl)
                                    : QStringLiteral(" [%1 × a listed title's id]").arg(riesenAnzahl);
                break;
            }
            case 1: {
                QList<QDBusObjectPath> ids;
                ids.reserve(riesenAnzahl);
                for (int i = 0; i < riesenAnzahl; ++i)
                    ids.append(QDBusObjectPath(QStringLiteral("/klangor/liste1/titel%1").arg(i)));
                r = methode(titelliste, QStringLiteral("GetTracksMetadata"), {QVariant::fromValue(ids)});
                r.art += QStringLiteral(" [%1 ids of an old list]").arg(riesenAnzahl);
                break;
            }
            case 2: {
                QStringList o;
                for (int i = 0; i < 20000; ++i)
                    o.append(QStringLiteral("/gibt/es/nicht/%1.mp3").arg(i));
                r = methode(uebergabe, QStringLiteral("Oeffne"), {o});
                r.art += QStringLiteral(" [20000 missing files]");
                break;
            }
            case 3:
                r = methode(spieler, QStringLiteral("OpenUri"), {QVariant(QStringLiteral("file:///") + QString(1000000, u'a'))});
                r.art += QStringLiteral(" [1,000,000 characters]");
                break;
            case 4:
                r = setze(spieler, QStringLiteral("LoopStatus"), QString(1000000, u'T'));
                r.art += QStringLiteral(" [1,000,000 characters]");
                break;
            case 5:
                r = methode(listen, QStringLiteral("GetPlaylists"), {0u, 0xffffffffu, QString(), w.muenze()});
                r.art += QStringLiteral(" [MaxCount 4294967295]");
                break;
            default: {
                QStringList o;
                for (int i = 0; i < 5000; ++i)
                    o.append(ort(w, m_wissen));
                r = methode(uebergabe, QStringLiteral("Uebernimm"), {o, QString(100000, u't')});
                r.art += QStringLiteral(" [5000 locations, a 100,000-character token]");
                break;
            }
            }
            if (!m_halt)
                gemessen(r);
            m_stillhalten = false;
        }
    }
    QDBusConnection::disconnectFromBus(name);
}

void Last::probeLauf(QDeadlineTimer ende)
{
    const QString name = QStringLiteral("dauerlauf-probe");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        const Ruf r = lies(spieler, QStringLiteral("PlaybackStatus"));
        m_probe.reserve(size_t(std::max<qint64>(ende.remainingTime(), 0) / probeTaktMs + 16));
        QElapsedTimer takt;
        takt.start();
        qint64 naechster = 0;
        QElapsedTimer uhr;
        while (!m_halt && !ende.hasExpired()) {
            uhr.start();
            const QDBusMessage antwort = bus.call(r.nachricht, QDBus::Block, rufFristMs);
            m_probe.push_back(uhr.nsecsElapsed() / 1000);
            if (antwort.type() != QDBusMessage::ReplyMessage)
                ++m_probeGescheitert;
            // Every 10 ms from the start; after a stall the next look is at once, not a burst.
            naechster = std::max(naechster + probeTaktMs, takt.elapsed());
            warte(QDeadlineTimer(std::max<qint64>(naechster - takt.elapsed(), 0)), m_halt);
        }
    }
    QDBusConnection::disconnectFromBus(name);
}

} // namespace Ruflast
