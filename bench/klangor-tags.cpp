// Reads the tags of every audio file under ROOT through the tag cache's own background reading
// (four at a time) and prints how many it read, beside a plain loop that reads the same files' tags
// with TagLib on two threads.
// Usage: klangor-tags ROOT [ROUNDS]
//        klangor-tags --erzeugen ZIEL [ANZAHL]   makes ANZAHL tagged MP3 files in ZIEL (default 2000)

#include "bibliothek/Bibliothek.h"
#include "titel/Tags.h"

#include "Messung.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

int erzeuge(const QString& ziel, int anzahl)
{
    const QString vorlage = QStringLiteral(KLANGOR_TESTDATEN "/sinus-1s.mp3");
    for (int i = 0; i < anzahl; ++i) {
        const QString ordner = ziel + QStringLiteral("/Album %1").arg(i / 20 + 1);
        QDir().mkpath(ordner);
        const QString datei = ordner + QStringLiteral("/%1 Titel.mp3").arg(i % 20 + 1, 2, 10, QLatin1Char('0'));
        QFile::remove(datei);
        if (!QFile::copy(vorlage, datei)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(datei));
            return 1;
        }
        TagLib::MPEG::File mp3(QFile::encodeName(datei).constData());
        TagLib::ID3v2::Tag* tag = mp3.ID3v2Tag(true);
        tag->setTitle(TagLib::String(QStringLiteral("Stück Nummer %1").arg(i + 1).toStdString(), TagLib::String::UTF8));
        tag->setArtist(TagLib::String(QStringLiteral("Künstler %1").arg(i / 20 + 1).toStdString(), TagLib::String::UTF8));
        mp3.save(TagLib::MPEG::File::ID3v2);
    }
    std::printf("%d tagged files in %s\n", anzahl, qPrintable(ziel));
    return 0;
}

// The plain loop: the same files' title and artist with TagLib, split over two threads.
double zweiThreadsMs(const QStringList& dateien, int* gelesen)
{
    std::atomic<int> zaehler{0}, naechste{0};
    QElapsedTimer uhr;
    uhr.start();
    auto arbeit = [&] {
        for (int i = naechste++; i < dateien.size(); i = naechste++) {
            TagLib::FileRef f(QFile::encodeName(dateien[i]).constData());
            if (!f.isNull() && f.tag() && !f.tag()->title().isEmpty())
                ++zaehler;
        }
    };
    std::thread a(arbeit), b(arbeit);
    a.join();
    b.join();
    *gelesen = zaehler;
    return double(uhr.nsecsElapsed()) / 1e6;
}

// The tag cache's own reading of one file, without its scheduling, on two threads.
double liesZweiThreadsMs(const QStringList& dateien)
{
    std::atomic<int> naechste{0};
    QElapsedTimer uhr;
    uhr.start();
    auto arbeit = [&] {
        for (int i = naechste++; i < dateien.size(); i = naechste++)
            Tags::lies(dateien[i]);
    };
    std::thread a(arbeit), b(arbeit);
    a.join();
    b.join();
    return double(uhr.nsecsElapsed()) / 1e6;
}

// Through a fresh tag cache: ask for every file, then let the event loop run until all reads ended.
double tagCacheMs(QCoreApplication& app, const QStringList& dateien, int* gelesen)
{
    QFile::remove(Tags::datei());
    Tags tags;
    QElapsedTimer uhr;
    uhr.start();
    for (const QString& d : dateien)
        tags.fuer(d);
    // Done when nothing is running or waiting any more: the last merge changes `werte`; a slow timer
    // catches reads that merged nothing (a busy check would take a core from the reads).
    auto fertig = [&] {
        if (tags.laeuft() == 0 && tags.wartend().isEmpty() && tags.neu().isEmpty())
            app.quit();
    };
    QObject::connect(&tags, &Tags::werteChanged, &app, fertig);
    QTimer pruefe;
    pruefe.setInterval(50);
    QObject::connect(&pruefe, &QTimer::timeout, &app, fertig);
    pruefe.start();
    app.exec();
    const double ms = double(uhr.nsecsElapsed()) / 1e6;
    *gelesen = int(tags.werte().size());
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    // A cache folder of its own, so that the user's tag cache is neither used nor touched.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Klangor"));
    app.setApplicationName(QStringLiteral("Klangor"));
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("--erzeugen"))
        return erzeuge(args.at(2), args.size() > 3 ? args.at(3).toInt() : 2000);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: klangor-tags ROOT [ROUNDS] | klangor-tags --erzeugen ZIEL [ANZAHL]\n");
        return 2;
    }
    const QStringList dateien = Bibliothek::titel(args.at(1), true);
    const int runden = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;

    int gelesenPlain = 0, gelesenTags = 0;
    zweiThreadsMs(dateien, &gelesenPlain); // warms the files
    std::vector<double> plain, cache2, nurLesen;
    for (int r = 0; r < runden; ++r) {
        cache2.push_back(tagCacheMs(app, dateien, &gelesenTags));
        plain.push_back(zweiThreadsMs(dateien, &gelesenPlain));
        nurLesen.push_back(liesZweiThreadsMs(dateien));
    }
    const double t = median(cache2), p = median(plain);
    std::printf("%lld files, read through the tag cache: %d, by the plain loop: %d\n",
                static_cast<long long>(dateien.size()), gelesenTags, gelesenPlain);
    std::printf("tag cache (4 at a time): %.1f ms (median of %d)\n", t, runden);
    std::printf("TagLib on two threads:   %.1f ms (median of %d)\n", p, runden);
    std::printf("ratio: %.2f\n", t / p);
    std::printf("(the cache's reading alone, on two threads without its scheduling: %.1f ms)\n", median(nurLesen));
    const std::string zahl = std::to_string(dateien.size()) + " files";
    figur("tags: tag cache, " + zahl, t, p, "ms", "TagLib loop on two threads");
    figur("tags: the cache's reading alone, two threads", median(nurLesen), p, "ms", "TagLib loop on two threads");
    return 0;
}
