#pragma once

// The soak's load on the running program's bus service: clients on connections of their own that
// call every method and property of its MPRIS interfaces and of its hand-over interface at random,
// with valid, invalid and extreme arguments, now and then a huge one; and a probe that reads
// PlaybackStatus every 10 ms on a connection of its own, whose latency is how long the program's
// GUI thread stalls as seen from outside. Each call's round trip is measured.

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

namespace Ruflast {

// Longest a call may take before it counts as unanswered; far above any limit a run checks.
inline constexpr int rufFristMs = 60000;
inline constexpr int probeTaktMs = 10;
// The huge call with one valid track id repeated this often.
inline constexpr int riesenAnzahl = 600000;

// Error answers a client's bad request deserves; any other error is a failure.
bool erwarteterFehler(const QString& name);
// Errors that mean the call got no answer from the program (it is gone, stuck or off the bus).
bool ohneAntwort(const QString& name);

struct Werte
{
    qint64 rufe = 0;
    qint64 erwartet = 0;     // answered with an expected error
    qint64 gescheitert = 0;  // any other error, or no answer
    qint64 summeUs = 0;
    qint64 schlimmstUs = 0;
    QMap<QString, qint64> fehler; // error name → count, failures only
};

// Round trips by kind of call ("Player.Seek", "Get Player.Volume", …), shared by the clients.
class Statistik
{
public:
    // `falsch`: a request nothing can carry out, so any answered error is expected.
    void trage(const QString& art, qint64 us, const QDBusMessage& antwort, bool falsch);
    QMap<QString, Werte> werte() const;

private:
    mutable QMutex m_sperre;
    QMap<QString, Werte> m_werte;
};

// What the clients learn from the answers and pass on to each other: ids that are valid now.
struct Wissen
{
    QMutex sperre;
    QList<QDBusObjectPath> titel;   // the open list's track ids as last read
    QList<QDBusObjectPath> listen;  // playlist ids as last read
    QStringList aussen;             // audio files outside the music folder
    QStringList musik;              // audio files in it (the folder churn keeps this up to date)
};

struct Einstellungen
{
    int clients = 3;        // connections calling at random
    int pauseMs = 1;        // between two calls of one client
    int riesenErstS = 10;   // the first huge call, seconds into the run
    int riesenAbstandS = 30;
};

class Last
{
public:
    explicit Last(const Einstellungen& e);
    ~Last();

    Wissen& wissen() { return m_wissen; }
    // Starts the clients, the huge calls and the probe; they end by `ende` or on halte().
    void starte(QDeadlineTimer ende);
    // Asks every thread to stop and waits for them (each has at most one call under way).
    void halte();

    const Statistik& statistik() const { return m_statistik; }
    // Probe round trips in microseconds, in order, and how many were not answered.
    const std::vector<qint64>& probe() const { return m_probe; }
    qint64 probeGescheitert() const { return m_probeGescheitert; }

private:
    void client(int nummer, QDeadlineTimer ende);
    void riesen(QDeadlineTimer ende);
    void probeLauf(QDeadlineTimer ende);

    Einstellungen m_e;
    Wissen m_wissen;
    Statistik m_statistik;
    std::atomic<bool> m_halt = false;
    std::atomic<bool> m_stillhalten = false; // no client opens another list (a huge call is under way)
    std::vector<std::unique_ptr<QThread>> m_faeden;
    std::vector<qint64> m_probe;
    qint64 m_probeGescheitert = 0;
};

} // namespace Ruflast
