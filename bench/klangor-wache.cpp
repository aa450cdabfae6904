// Following a large music tree (bench/baum-erzeugen.sh ROOT 1250: 50,000 files in 5,000 folders)
// with the library's folder watches, each figure beside the plain way measured in the same run:
// - setting the watches: what they add to a read of the tree, against inotify_add_watch for the same
//   folders in a plain loop; and the GUI thread's longest stall while the library reads and sets
//   them, against the same timer in an idle event loop;
// - their memory: the kernel's unreclaimable slab grown while they are set (they keep no data of
//   their own in the process), against the plain loop's watches;
// - the CPU time of the process over an idle interval with the tree followed, against the same
//   interval with the watches dropped;
// - a new file in a nested folder until it is in the library's lists, against noticing it with a
//   plain watch on that folder and then reading the tree once.
// Usage: klangor-wache ROOT [ROUNDS]

#include "bibliothek/Bibliothek.h"
#include "plattform/Mitteilungen.h"

#include "Luecke.h"
#include "Messung.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double ms(const QElapsedTimer& uhr)
{
    return double(uhr.nsecsElapsed()) / 1e6;
}

// A field of /proc/meminfo in KiB.
long meminfoKb(const char* feld)
{
    std::ifstream datei("/proc/meminfo");
    std::string zeile;
    const std::string praefix = std::string(feld) + ":";
    while (std::getline(datei, zeile)) {
        if (zeile.rfind(praefix, 0) == 0)
            return std::stol(zeile.substr(praefix.size()));
    }
    return -1;
}

// User and system CPU time of this process in milliseconds.
double cpuMs()
{
    std::ifstream datei("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(datei)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string feld;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> feld; ++i) {
        if (i == 14)
            utime = std::stoull(feld);
        if (i == 15)
            stime = std::stoull(feld);
    }
    return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

long kontextwechsel()
{
    std::ifstream datei("/proc/self/status");
    std::string zeile;
    long summe = 0;
    while (std::getline(datei, zeile)) {
        if (zeile.rfind("voluntary_ctxt_switches:", 0) == 0 || zeile.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            summe += std::stol(zeile.substr(zeile.find(':') + 1));
    }
    return summe;
}

// Closed sets are dropped on the pool and the kernel frees their marks a moment later.
void warteAufFreigabe()
{
    QThreadPool::globalInstance()->waitForDone();
    usleep(300'000);
}

// Runs the event loop for at most `fristMs`, until `fertig` holds (asked every 5 ms).
template <typename Bedingung> bool laufeBis(Bedingung fertig, int fristMs)
{
    if (fertig())
        return true;
    QEventLoop schleife;
    QTimer frage, frist;
    frage.setInterval(5);
    QObject::connect(&frage, &QTimer::timeout, &schleife, [&] {
        if (fertig())
            schleife.quit();
    });
    frist.setSingleShot(true);
    QObject::connect(&frist, &QTimer::timeout, &schleife, &QEventLoop::quit);
    frage.start();
    frist.start(fristMs);
    schleife.exec();
    return fertig();
}

// Runs the event loop for `ms` with nothing of its own to do.
void ruhe(int ms)
{
    QEventLoop schleife;
    QTimer::singleShot(ms, &schleife, &QEventLoop::quit);
    schleife.exec();
}

bool enthaelt(const Bibliothek& b, const QString& datei)
{
    for (const Ordner& o : b.ordner()) {
        if (o.titel.contains(datei))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: klangor-wache ROOT [ROUNDS]\n");
        return 2;
    }
    const QString wurzel = args.at(1);
    const int runden = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;

    // The folders the library reads (the root and every folder below a list's folder, not the
    // left-out ones), for the plain loop.
    std::vector<QByteArray> ordner{QFile::encodeName(wurzel)};
    {
        QDirIterator it(wurzel, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString o = it.next();
            const QString erster = o.mid(wurzel.size() + 1).section(u'/', 0, 0);
            if (erster.startsWith(u'.') || erster.toLower() == u"jingles"_qs || erster.toLower() == u"jingle"_qs)
                continue;
            ordner.push_back(QFile::encodeName(o));
        }
    }
    qsizetype dateien = 0;
    for (const Ordner& o : Bibliothek::lies(wurzel)) // also warms the tree
        dateien += o.titel.size();

    // ---- Setting the watches ----
    std::vector<double> ohne, mit, schleife, slabMit, slabSchleife;
    qsizetype gesetzt = 0;
    for (int r = 0; r < runden; ++r) {
        QElapsedTimer uhr;
        uhr.start();
        Bibliothek::lies(wurzel);
        ohne.push_back(ms(uhr));

        const long vorher = meminfoKb("SUnreclaim");
        auto satz = std::make_unique<Ordnerwache::Satz>(Ordnerwache::kernelGrenze());
        uhr.restart();
        Bibliothek::lies(wurzel, satz.get());
        mit.push_back(ms(uhr));
        slabMit.push_back(double(meminfoKb("SUnreclaim") - vorher) / 1024.0);
        gesetzt = satz->anzahl();
        satz.reset();
        warteAufFreigabe();

        const long vorherSchleife = meminfoKb("SUnreclaim");
        uhr.restart();
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (const QByteArray& o : ordner)
            inotify_add_watch(fd, o.constData(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE
                                                     | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        schleife.push_back(ms(uhr));
        slabSchleife.push_back(double(meminfoKb("SUnreclaim") - vorherSchleife) / 1024.0);
        close(fd);
        warteAufFreigabe();
    }
    const double zusatz = std::max(0.0, median(mit) - median(ohne));

    // ---- The library following the tree: the GUI thread while it reads and sets the watches ----
    qputenv("KLANGOR_TESTORDNER", wurzel.toUtf8());
    Bibliothek bibliothek;
    Luecke luecke;
    QElapsedTimer gesamt;
    gesamt.start();
    luecke.start();
    bibliothek.start();
    laufeBis([&] { return !bibliothek.liest(); }, 60000);
    const double startMs = ms(gesamt);
    const double stall = luecke.stoppe();
    // The same timer with nothing else to do, for as long.
    luecke.start();
    ruhe(int(startMs));
    const double stallLeer = luecke.stoppe();
    if (bibliothek.wache().anzahl() == 0) {
        std::fprintf(stderr, "the library follows no folder (is the watch limit too low?)\n");
        return 1;
    }

    // ---- Idle: the tree followed, then the same without watches ----
    constexpr int leerMs = 5000;
    const auto leerlauf = [&](long* wechsel) {
        const double c0 = cpuMs();
        const long k0 = kontextwechsel();
        ruhe(leerMs);
        *wechsel = kontextwechsel() - k0;
        return cpuMs() - c0;
    };
    long wechselMit = 0, wechselOhne = 0;
    const double cpuMit = leerlauf(&wechselMit);
    const qsizetype gefolgt = bibliothek.wache().anzahl();
    bibliothek.wache().beende();
    warteAufFreigabe();
    const double cpuOhne = leerlauf(&wechselOhne);

    // ---- A new file until it is listed ----
    bibliothek.neuEinlesen();
    laufeBis([&] { return !bibliothek.liest() && bibliothek.wache().anzahl() > 0; }, 60000);
    const QString tief = QString::fromUtf8(ordner.back());
    std::vector<double> bisGelistet, bisGelistetPlain;
    int einlesen = 0;
    QObject::connect(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu, [&] { ++einlesen; });
    for (int r = 0; r < 3; ++r) {
        const QString neu = tief + u"/Neu %1.mp3"_qs.arg(r);
        QElapsedTimer uhr;
        uhr.start();
        QFile(neu).open(QIODevice::WriteOnly);
        laufeBis([&] { return enthaelt(bibliothek, neu); }, 10000);
        bisGelistet.push_back(enthaelt(bibliothek, neu) ? ms(uhr) : 1e9);

        // The plain way: a watch on that folder, and the tree read once the event is there.
        const QString neuPlain = tief + u"/Neu plain %1.mp3"_qs.arg(r);
        const int fd = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(fd, ordner.back().constData(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
        uhr.restart();
        QFile(neuPlain).open(QIODevice::WriteOnly);
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 10000);
        bool gelistet = false;
        for (const Ordner& o : Bibliothek::lies(wurzel))
            gelistet = gelistet || o.titel.contains(neuPlain);
        bisGelistetPlain.push_back(gelistet ? ms(uhr) : 1e9);
        close(fd);
        // The plain file is heard by the library too; its read ends before the next round.
        laufeBis([&] { return enthaelt(bibliothek, neuPlain); }, 10000);
    }
    // A burst: 1,000 new files in one folder.
    einlesen = 0;
    const QString buendel = QString::fromUtf8(ordner.at(1));
    for (int i = 0; i < 1000; ++i)
        QFile(buendel + u"/Buendel %1.mp3"_qs.arg(i)).open(QIODevice::WriteOnly);
    laufeBis([&] { return enthaelt(bibliothek, buendel + u"/Buendel 999.mp3"_qs); }, 20000);
    ruhe(2 * Ordnerwache::ruheMs);
    const int buendelEinlesen = einlesen;
    // The tree as it was.
    for (int i = 0; i < 1000; ++i)
        QFile::remove(buendel + u"/Buendel %1.mp3"_qs.arg(i));
    for (int r = 0; r < 3; ++r) {
        QFile::remove(tief + u"/Neu %1.mp3"_qs.arg(r));
        QFile::remove(tief + u"/Neu plain %1.mp3"_qs.arg(r));
    }

    std::printf("%lld titles in %zu folders read; %lld watches set\n", static_cast<long long>(dateien),
                ordner.size(), static_cast<long long>(gesetzt));
    std::printf("read without watches %.1f ms, with watches %.1f ms: %.1f ms for the watches (median of %d)\n",
                median(ohne), median(mit), zusatz, runden);
    std::printf("inotify_add_watch for the same folders in a plain loop: %.1f ms\n", median(schleife));
    std::printf("library start to lists and watches: %.1f ms; longest GUI-thread stall %.1f ms (idle loop %.1f ms)\n",
                startMs, stall, stallLeer);
    std::printf("kernel slab grown while the watches are set: %.2f MB (plain loop %.2f MB); by object sizes "
                "(inotify mark 80 B + connector 24 B per watch) %.2f MB\n",
                median(slabMit), median(slabSchleife), double(gesetzt) * 104.0 / 1048576.0);
    std::printf("idle %d ms with %lld folders followed: %.0f ms CPU, %ld context switches; without watches: "
                "%.0f ms CPU, %ld context switches\n",
                leerMs, static_cast<long long>(gefolgt), cpuMit, wechselMit, cpuOhne, wechselOhne);
    std::printf("new file listed after %.0f ms (plain watch and one read: %.0f ms)\n", median(bisGelistet),
                median(bisGelistetPlain));
    std::printf("1,000 new files in one folder: %d re-read(s)\n", buendelEinlesen);

    const std::string n = std::to_string(gesetzt) + " folders";
    figur("wache: watches added to a read, " + n, zusatz, median(schleife), "ms",
          "inotify_add_watch for the same folders, plain loop");
    figur("wache: longest GUI-thread stall while reading and watching", stall, stallLeer, "ms",
          "same 1 ms timer, idle event loop");
    figur("wache: kernel memory of the watches (unreclaimable slab grown)", std::max(0.0, median(slabMit)),
          std::max(0.0, median(slabSchleife)), "MB", "the plain loop's watches");
    figur("wache: CPU over 5 s idle, " + n + " followed", cpuMit, cpuOhne, "ms", "same idle loop, no watches");
    figur("wache: new file until listed", median(bisGelistet), median(bisGelistetPlain), "ms",
          "plain watch on its folder, then one read of the tree");
    return 0;
}
