// Reads a music tree once with the library's own reading routine and prints how many lists and titles
// it found, beside the time of `find ROOT -type f` over the same (warm) tree and the peak memory,
// the latter beside a plain Qt program that lists the same tree into one sorted list.
// Usage: klangor-lesen ROOT [ROUNDS]   (runs itself with --qt-liste ROOT as the plain program)

#include "bibliothek/Bibliothek.h"

#include "Luecke.h"
#include "Messung.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double findMs(const QString& wurzel)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer uhr;
    uhr.start();
    find.start(QStringLiteral("find"), {wurzel, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    return double(uhr.nsecsElapsed()) / 1e6;
}

double spitzeMb()
{
    struct rusage nutzung {};
    getrusage(RUSAGE_SELF, &nutzung);
    return double(nutzung.ru_maxrss) / 1024.0;
}

// The plain program: every file of the tree into one list with Qt's own iterator, sorted; prints its
// peak memory. That is read from /proc: the resource usage keeps the peak of the forked parent
// across exec.
int qtListe(const QString& wurzel)
{
    QStringList dateien;
    QDirIterator it(wurzel, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        dateien.append(it.next());
    dateien.sort();
    const long spitze = spitzeKb();
    if (spitze < 0)
        return 1;
    std::printf("%lld %.3f\n", static_cast<long long>(dateien.size()), spitze / 1024.0);
    return 0;
}

// Runs the plain program over the tree and returns its peak memory in MB.
double qtListeSpitzeMb(const QString& wurzel)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--qt-liste"), wurzel});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().split(' ').value(1).toDouble();
}

// The longest gap between two ticks of a 1 ms timer over `ms` milliseconds of an idle event loop.
double leerlaufLueckeMs(QCoreApplication& app, double ms)
{
    Luecke luecke;
    QTimer::singleShot(std::max(1, int(ms)), &app, &QCoreApplication::quit);
    luecke.start();
    app.exec();
    return luecke.stoppe();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args.at(1) == QLatin1String("--qt-liste"))
        return qtListe(args.at(2));
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: klangor-lesen ROOT [ROUNDS]\n");
        return 2;
    }
    const QString wurzel = args.at(1);
    const int runden = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;

    findMs(wurzel); // warms the tree
    std::vector<double> lesen, find;
    qsizetype listen = 0, titel = 0;
    for (int r = 0; r < runden; ++r) {
        QElapsedTimer uhr;
        uhr.start();
        QStringList alle; // what the program reads too: "Alle Titel", each file once
        const QList<Ordner> ergebnis = Bibliothek::lies(wurzel, nullptr, &alle);
        lesen.push_back(double(uhr.nsecsElapsed()) / 1e6);
        listen = ergebnis.size();
        titel = 0;
        for (const Ordner& o : ergebnis)
            titel += o.titel.size();
        find.push_back(findMs(wurzel));
    }
    // The same read through the library object, as the program does it: measure how long the GUI
    // thread goes without running its event loop meanwhile (a 1 ms timer keeps asking).
    qputenv("KLANGOR_TESTORDNER", wurzel.toUtf8());
    Bibliothek bibliothek;
    QElapsedTimer gesamt;
    Luecke luecke;
    QObject::connect(&bibliothek, &Bibliothek::liestChanged, &app, [&] {
        if (!bibliothek.liest())
            app.quit();
    });
    gesamt.start();
    luecke.start();
    bibliothek.start();
    app.exec();
    const double biblioMs = double(gesamt.nsecsElapsed()) / 1e6;
    const double stall = luecke.stoppe();

    const double spitze = spitzeMb();
    // The references for the stall and the memory, after Klangor's own figures are taken.
    const double leerlauf = leerlaufLueckeMs(app, biblioMs);
    const double qtSpitze = qtListeSpitzeMb(wurzel);

    const double l = median(lesen), f = median(find);
    std::printf("%lld lists, %lld titles\n", static_cast<long long>(listen), static_cast<long long>(titel));
    std::printf("read and sort: %.1f ms (median of %d)\n", l, runden);
    std::printf("find -type f:  %.1f ms (median of %d)\n", f, runden);
    std::printf("ratio: %.2f\n", l / f);
    std::printf("library re-read with %lld lists: %.1f ms; longest GUI-thread stall meanwhile: %.1f ms\n",
                static_cast<long long>(bibliothek.ordner().size()), biblioMs, stall);
    std::printf("longest gap of the same timer in an idle event loop over as long: %.1f ms\n", leerlauf);
    std::printf("peak memory: %.1f MB (a plain Qt program listing the tree into a sorted list: %.1f MB)\n",
                spitze, qtSpitze);
    const std::string titelZahl = std::to_string(titel) + " titles";
    figur("lesen: read and sort, " + titelZahl, l, f, "ms", "find -type f");
    figur("lesen: library re-read, " + titelZahl, biblioMs, f, "ms", "find -type f");
    figur("lesen: longest GUI-thread stall meanwhile", stall, leerlauf, "ms",
          "same 1 ms timer, idle event loop");
    figur("lesen: peak memory", spitze, qtSpitze, "MB", "QDirIterator into a sorted QStringList");
    return 0;
}
