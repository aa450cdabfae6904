// Reads a music tree once with the library's own reading routine and prints how many lists and titles
// it found, beside the time of `find ROOT -type f` over the same (warm) tree and the peak memory.
// Usage: klangor-lesen ROOT [ROUNDS]

#include "bibliothek/Bibliothek.h"

#include "Messung.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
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
        const QList<Ordner> ergebnis = Bibliothek::lies(wurzel);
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
    QElapsedTimer gesamt, seitTakt;
    qint64 laengsteLuecke = 0;
    QTimer takt;
    takt.setInterval(1);
    QObject::connect(&takt, &QTimer::timeout, [&] {
        laengsteLuecke = std::max(laengsteLuecke, seitTakt.nsecsElapsed());
        seitTakt.restart();
    });
    QObject::connect(&bibliothek, &Bibliothek::liestChanged, &app, [&] {
        if (!bibliothek.liest())
            app.quit();
    });
    gesamt.start();
    seitTakt.start();
    takt.start();
    bibliothek.start();
    app.exec();
    const double biblioMs = double(gesamt.nsecsElapsed()) / 1e6;

    struct rusage nutzung {};
    getrusage(RUSAGE_SELF, &nutzung);

    const double l = median(lesen), f = median(find);
    std::printf("%lld lists, %lld titles\n", static_cast<long long>(listen), static_cast<long long>(titel));
    std::printf("read and sort: %.1f ms (median of %d)\n", l, runden);
    std::printf("find -type f:  %.1f ms (median of %d)\n", f, runden);
    std::printf("ratio: %.2f\n", l / f);
    std::printf("library re-read with %lld lists: %.1f ms; longest GUI-thread stall meanwhile: %.1f ms\n",
                static_cast<long long>(bibliothek.ordner().size()), biblioMs, double(laengsteLuecke) / 1e6);
    std::printf("peak memory: %.1f MB\n", double(nutzung.ru_maxrss) / 1024.0);
    return 0;
}
