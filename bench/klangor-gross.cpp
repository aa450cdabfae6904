// A library of 200,000 titles (bench/baum-erzeugen.sh ROOT 2000 200000: 100 per folder), with the
// real program started as a user starts it, each figure beside its reference measured in the same
// run:
// - warm start (every title's names in the tag cache): the longest wait of a desktop client's
//   property read (an MPRIS Get every 10 ms from another thread) after the program's first answer
//   (the first call waits for its event loop to start) until a second after its lists are complete, beside the same probe of the settled program; and
//   the time from the process's start until its lists are complete, beside `find -type f` over the
//   same tree;
// - first launch (no tag cache): the longest wait of the same probe while the tags of 2,000 titles
//   are read (a client asks for their metadata) and the cache is saved;
// - another program reading every file as TagLib does (opened read-write, read, closed unchanged):
//   the CPU time it costs the program (over its run and the quiet period after it, less the same
//   time at rest), beside the reader's own, and the reader's time with the program
//   running beside its time without it.
// Run inside a session bus: dbus-run-session -- klangor-gross ROOT [ROUNDS] [PROGRAM]

#include "bibliothek/Bibliothek.h"
#include "plattform/Einstellungen.h"
#include "spieler/Mpris.h"
#include "titel/Tags.h"

#include "Messung.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Uhr = std::chrono::steady_clock;

double msSeit(Uhr::time_point t)
{
    return std::chrono::duration<double, std::milli>(Uhr::now() - t).count();
}

// CPU time of a process, all its threads, in seconds (the scheduler's own count, in nanoseconds).
double cpuVon(qint64 pid)
{
    double summe = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(t) + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            summe += f.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return summe;
}

// CPU seconds of the calling thread.
double eigeneCpu()
{
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Asks the program for a property every 10 ms from a thread and a bus connection of its own, and
// keeps each answer's wait and when it came (ms since `beginn`).
class Sonde
{
public:
    struct Antwort
    {
        double zeit;
        double warten;
        uint listen;
    };

    explicit Sonde(Uhr::time_point beginn) : m_beginn(beginn)
    {
        m_faden = std::thread([this] { lauf(); });
    }
    ~Sonde()
    {
        m_halt = true;
        m_faden.join();
    }

    std::vector<Antwort> antworten() const
    {
        std::lock_guard sperre(m_sperre);
        return m_antworten;
    }

    // The longest wait of the answers that came within [von, bis] ms; `wann` gets when it was asked.
    double laengste(double von, double bis, double* wann = nullptr) const
    {
        double l = 0;
        for (const Antwort& a : antworten()) {
            if (a.zeit >= von && a.zeit <= bis && a.warten > l) {
                l = a.warten;
                if (wann)
                    *wann = a.zeit - a.warten;
            }
        }
        return l;
    }

private:
    void lauf()
    {
        const QString name = QStringLiteral("sonde%1").arg(quintptr(this));
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            while (!m_halt) {
                QDBusMessage ruf = QDBusMessage::createMethodCall(
                    Mpris::dienst, Mpris::pfad, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
                ruf << Mpris::listenSchnittstelle << QStringLiteral("PlaylistCount");
                const auto t0 = Uhr::now();
                const QDBusMessage antwort = bus.call(ruf, QDBus::Block, 20000);
                const double warten = msSeit(t0);
                if (antwort.type() == QDBusMessage::ReplyMessage && !antwort.arguments().isEmpty()) {
                    const uint listen = qvariant_cast<QDBusVariant>(antwort.arguments().at(0)).variant().toUInt();
                    std::lock_guard sperre(m_sperre);
                    m_antworten.push_back({msSeit(m_beginn), warten, listen});
                }
                std::this_thread::sleep_until(t0 + std::chrono::milliseconds(10));
            }
        }
        QDBusConnection::disconnectFromBus(name);
    }

    Uhr::time_point m_beginn;
    std::atomic<bool> m_halt{false};
    mutable std::mutex m_sperre;
    std::vector<Antwort> m_antworten;
    std::thread m_faden;
};

// Receives the program's new track lists.
class Listenhoerer : public QObject
{
    Q_OBJECT

public:
    QList<QDBusObjectPath> ids;

public slots:
    void ersetzt(const QList<QDBusObjectPath>& titel, const QDBusObjectPath&) { ids = titel; }
};

struct Umgebung
{
    QString programm;
    QString wurzel;
    QString heim;
    uint listen = 0;
};

void warte(int ms)
{
    QEventLoop schleife;
    QTimer::singleShot(ms, &schleife, &QEventLoop::quit);
    schleife.exec();
}

// Waits until `fertig` holds or `frist` ms passed, with the event loop running; false on time-out.
template <typename F>
bool warteBis(F fertig, int frist)
{
    QElapsedTimer uhr;
    uhr.start();
    while (!fertig()) {
        if (uhr.elapsed() > frist)
            return false;
        warte(5);
    }
    return true;
}

// The program, started fresh in the benchmark's home with the tree as its music folder.
class Programm
{
public:
    explicit Programm(const Umgebung& u)
    {
        // A program of an earlier round must have left the bus, or this one would hand over to it.
        warteBis([] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(Mpris::dienst); }, 10000);
        QDir(u.heim + QStringLiteral("/.config")).removeRecursively();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), u.heim);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), u.heim + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), u.heim + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), u.heim + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), u.heim + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("KLANGOR_TESTORDNER"), u.wurzel);
        env.insert(QStringLiteral("KLANGOR_STUMM"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_prozess.setProcessEnvironment(env);
        m_prozess.setStandardOutputFile(QProcess::nullDevice());
        m_prozess.setStandardErrorFile(QProcess::nullDevice());
        beginn = Uhr::now();
        m_prozess.start(u.programm, {});
        m_prozess.waitForStarted();
    }
    ~Programm()
    {
        m_prozess.kill();
        m_prozess.waitForFinished();
    }
    qint64 pid() const { return m_prozess.processId(); }

    Uhr::time_point beginn;

private:
    QProcess m_prozess;
};

struct Start
{
    double ersteAntwort = -1; // ms after the process started
    double listenDa = -1;     // ms after the process started
    double laengsteBisListen = 0;
    double laengsteWann = 0; // ms after the process started
    double laengsteRuhig = 0;
};

// One start until its lists are complete; the probe runs on for a second, then as long again at rest.
Start starte(const Umgebung& u)
{
    Programm p(u);
    Sonde sonde(p.beginn);
    Start s;
    warteBis([&] {
        for (const Sonde::Antwort& a : sonde.antworten()) {
            if (s.ersteAntwort < 0)
                s.ersteAntwort = a.zeit;
            if (a.listen == u.listen) {
                s.listenDa = a.zeit;
                return true;
            }
        }
        return false;
    }, 60000);
    warte(1000);
    const double ende = msSeit(p.beginn);
    // From the first answer on: a call that came before it waited for the event loop to start.
    s.laengsteBisListen = sonde.laengste(s.ersteAntwort + 0.001, ende, &s.laengsteWann);
    warte(1000);
    s.laengsteRuhig = sonde.laengste(ende, msSeit(p.beginn));
    return s;
}

// A first launch: its lists, then a client asks for the metadata of the first 2,000 titles, and the
// probe runs until the tag cache has been written and a second more.
double ersterStart(const Umgebung& u, const QString& cacheDatei, double* ruhig)
{
    QFile::remove(cacheDatei);
    Listenhoerer hoerer;
    QDBusConnection::sessionBus().connect(Mpris::dienst, Mpris::pfad, Mpris::titellisteSchnittstelle,
                                          QStringLiteral("TrackListReplaced"), &hoerer,
                                          SLOT(ersetzt(QList<QDBusObjectPath>, QDBusObjectPath)));
    Programm p(u);
    Sonde sonde(p.beginn);
    warteBis([&] { return hoerer.ids.size() > 0; }, 60000);
    QDBusMessage ruf = QDBusMessage::createMethodCall(Mpris::dienst, Mpris::pfad, Mpris::titellisteSchnittstelle,
                                                      QStringLiteral("GetTracksMetadata"));
    ruf << QVariant::fromValue(hoerer.ids.mid(0, 2000));
    const double gefragt = msSeit(p.beginn);
    QDBusPendingCall metadaten = QDBusConnection::sessionBus().asyncCall(ruf, 20000);
    if (!warteBis([&] { return QFileInfo(cacheDatei).size() > 100 * 1000; }, 120000))
        std::printf("   (first launch: the tag cache was not written)\n");
    warte(1000);
    const double ende = msSeit(p.beginn);
    const auto antworten = sonde.antworten();
    double wann = 0;
    const double laengste = sonde.laengste(antworten.empty() ? 0 : antworten.front().zeit + 0.001, ende, &wann);
    metadaten.waitForFinished();
    std::printf("   (first launch: metadata of 2,000 titles asked at %.0f ms; the longest wait asked at %.0f ms)\n",
                gefragt, wann);
    warte(1000);
    *ruhig = sonde.laengste(ende, msSeit(p.beginn));
    QDBusConnection::sessionBus().disconnect(Mpris::dienst, Mpris::pfad, Mpris::titellisteSchnittstelle,
                                             QStringLiteral("TrackListReplaced"), &hoerer,
                                             SLOT(ersetzt(QList<QDBusObjectPath>, QDBusObjectPath)));
    return laengste;
}

// Reads every file as TagLib does: opened read-write, its start read, closed unchanged. Wall ms;
// `cpu` gets this process's CPU seconds meanwhile.
double leser(const QList<QByteArray>& dateien, double* cpu)
{
    char puffer[4096];
    const double cpu0 = eigeneCpu();
    const auto t0 = Uhr::now();
    for (const QByteArray& d : dateien) {
        const int fd = ::open(d.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        [[maybe_unused]] const ssize_t n = ::read(fd, puffer, sizeof puffer);
        ::close(fd);
    }
    *cpu = eigeneCpu() - cpu0;
    return msSeit(t0);
}

double findMs(const QString& wurzel)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    const auto t0 = Uhr::now();
    find.start(QStringLiteral("find"), {wurzel, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    return msSeit(t0);
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir heim;
    // The benchmark's own tag cache path is the program's.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(heim.path() + QStringLiteral("/.cache")));
    QCoreApplication app(argc, argv);
    app.setOrganizationName(Einstellungen::organisation);
    app.setApplicationName(Einstellungen::anwendung);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: klangor-gross ROOT [ROUNDS] [PROGRAM]\n");
        return 2;
    }
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "klangor-gross: no session bus (run it under dbus-run-session)\n");
        return 2;
    }
    Umgebung u;
    u.wurzel = QDir(args.at(1)).canonicalPath();
    const int runden = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 3;
    u.programm = args.size() > 3 ? args.at(3) : QStringLiteral(KLANGOR_PROGRAMM);
    u.heim = heim.path();

    // The library as the program reads it: its lists, and every title once.
    QStringList alle;
    const QList<Ordner> listen = Bibliothek::lies(u.wurzel, nullptr, &alle);
    u.listen = uint(listen.size() + (listen.size() >= 2 ? 1 : 0));
    Tags::Werte werte;
    for (const Ordner& o : listen) {
        for (const QString& t : o.titel)
            werte.insert(t, {QStringLiteral("Interpret %1").arg(werte.size() % 997), QStringLiteral("Titel %1").arg(werte.size())});
    }
    const QString n = QLocale(QLocale::English).toString(qlonglong(werte.size()));
    std::printf("%s titles in %u lists; program %s\n", qPrintable(n), u.listen, qPrintable(u.programm));
    // The first titles of "Alle Titel" (the list a first launch opens) are tagged MP3 files, so that
    // a first launch has tags to read.
    QFile vorlage(QStringLiteral(KLANGOR_TESTDATEN "/umlaute.mp3"));
    vorlage.open(QIODevice::ReadOnly);
    const QByteArray mp3 = vorlage.readAll();
    for (const QString& t : alle.mid(0, 2000)) {
        QFile f(t);
        if (f.size() != mp3.size() && f.open(QIODevice::WriteOnly))
            f.write(mp3);
    }
    QList<QByteArray> dateien;
    for (const QString& t : alle)
        dateien.append(QFile::encodeName(t));

    std::vector<double> bisListen, laengste, laengsteRuhig, find, erstLaengste, erstRuhig, cpuWache, leserMit,
        leserOhne, leserCpu;
    for (int r = 0; r < runden; ++r) {
        // Warm start: the cache holds every title.
        if (!Tags::schreibe(werte)) {
            std::fprintf(stderr, "klangor-gross: cannot write %s\n", qPrintable(Tags::datei()));
            return 1;
        }
        find.push_back(findMs(u.wurzel));
        const Start s = starte(u);
        if (s.listenDa < 0) {
            std::fprintf(stderr, "klangor-gross: the lists did not come\n");
            return 1;
        }
        bisListen.push_back(s.listenDa);
        laengste.push_back(s.laengsteBisListen);
        laengsteRuhig.push_back(s.laengsteRuhig);
        std::printf("round %d: warm start: first answer %.0f ms, lists complete %.0f ms (find %.0f ms), longest wait "
                    "%.1f ms asked at %.0f ms (at rest %.1f ms)\n",
                    r + 1, s.ersteAntwort, s.listenDa, find.back(), s.laengsteBisListen, s.laengsteWann,
                    s.laengsteRuhig);

        // A reader over the whole tree, without and then with the program following it.
        double cpu = 0;
        leserOhne.push_back(leser(dateien, &cpu));
        {
            Programm p(u);
            Sonde sonde(p.beginn);
            warteBis([&] {
                const auto a = sonde.antworten();
                return !a.empty() && a.back().listen == u.listen;
            }, 60000);
            warte(1500); // settled
            const double cpu0 = cpuVon(p.pid());
            const auto t0 = Uhr::now();
            leserMit.push_back(leser(dateien, &cpu));
            leserCpu.push_back(cpu);
            // A re-read it asked for would begin a quiet second after the last change.
            warte(Ordnerwache::ruheMs + 1000);
            const double mit = cpuVon(p.pid()) - cpu0;
            // The same time at rest, for what the program spends on its own (its clock, the bus).
            const double dauer = msSeit(t0);
            const double cpu1 = cpuVon(p.pid());
            warte(int(dauer));
            const double ruhig = cpuVon(p.pid()) - cpu1;
            cpuWache.push_back(std::max(0.0, mit - ruhig));
            std::printf("round %d: the program's CPU %.3f s over the reader's run and %d ms after it, %.3f s over as "
                        "long at rest\n",
                        r + 1, mit, Ordnerwache::ruheMs + 1000, ruhig);
        }
        std::printf("round %d: reader %.0f ms without the program, %.0f ms beside it (its own CPU %.3f s); what it "
                    "cost the program: %.3f s of CPU\n",
                    r + 1, leserOhne.back(), leserMit.back(), leserCpu.back(), cpuWache.back());

        double ruhig = 0;
        erstLaengste.push_back(ersterStart(u, Tags::datei(), &ruhig));
        erstRuhig.push_back(ruhig);
        std::printf("round %d: first launch: longest wait %.1f ms while 2,000 titles' tags were read and saved (at "
                    "rest %.1f ms)\n",
                    r + 1, erstLaengste.back(), ruhig);
        std::fflush(stdout);
    }

    const std::string t = n.toStdString();
    figur("gross: warm start " + t + " titles, longest MPRIS Get wait from the first answer until 1 s after the lists (aim <= 16 ms)",
          median(laengste), median(laengsteRuhig), "ms", "the same probe of the settled program");
    figur("gross: warm start " + t + " titles, process start until the lists are complete", median(bisListen),
          median(find), "ms", "find -type f over the same tree", 2.5);
    figur("gross: first launch " + t + " titles, longest MPRIS Get wait while 2,000 tags are read and saved (aim <= 16 ms)",
          median(erstLaengste), median(erstRuhig), "ms", "the same probe of the settled program");
    figur("gross: Klangor's CPU while another program reads " + t + " files read-write (aim < 0.05 s)",
          median(cpuWache), median(leserCpu), "s", "that reader's own CPU time");
    figur("gross: a reader of " + t + " files read-write, beside Klangor", median(leserMit), median(leserOhne), "ms",
          "the same reader without Klangor", 1.1);
    return 0;
}

#include "klangor-gross.moc"
