// Reads the tags of every audio file under ROOT through the tag cache's own background reading
// (four at a time) and prints how many it read, beside a plain loop that reads the same files' tags
// with TagLib's FileRef on two threads and on four, as many as the cache reads at a time.
// Usage: klangor-tags ROOT [ROUNDS]
//        klangor-tags --erzeugen ZIEL [ANZAHL]   makes ANZAHL tagged MP3 files in ZIEL (default 2000)
//        klangor-tags --gemischt ZIEL [ANZAHL]   makes ANZAHL files of mixed formats in ZIEL: the
//                                                open formats' fixtures and MP3, FLAC and M4A

#include "bibliothek/Bibliothek.h"
#include "titel/Tags.h"

#include "Messung.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

// Copies of the fixtures, one format after the other, twenty to a folder.
int erzeugeGemischt(const QString& ziel, int anzahl)
{
    const QStringList vorlagen{
        QStringLiteral("sinus-1s.mp3"), QStringLiteral("tags.flac"), QStringLiteral("tags.m4a"),
        QStringLiteral("tags.ogg"),     QStringLiteral("tags.opus"), QStringLiteral("tags.spx"),
        QStringLiteral("flac.oga"),     QStringLiteral("tags.wv"),   QStringLiteral("tags.mpc"),
        QStringLiteral("tags.ape"),     QStringLiteral("tags.wma"),  QStringLiteral("tags.tta"),
        QStringLiteral("tags.m4b"),
    };
    for (int i = 0; i < anzahl; ++i) {
        const QString vorlage = vorlagen.at(i % vorlagen.size());
        const QString ordner = ziel + QStringLiteral("/Album %1").arg(i / 20 + 1);
        QDir().mkpath(ordner);
        const QString datei = ordner + QStringLiteral("/%1 Titel.").arg(i % 20 + 1, 2, 10, QLatin1Char('0'))
                              + QFileInfo(vorlage).suffix();
        QFile::remove(datei);
        if (!QFile::copy(QStringLiteral(KLANGOR_TESTDATEN "/") + vorlage, datei)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(datei));
            return 1;
        }
    }
    std::printf("%d files of %lld formats in %s\n", anzahl, static_cast<long long>(vorlagen.size()), qPrintable(ziel));
    return 0;
}

// The plain loop: the same files' title and artist with TagLib, split over `threads` threads.
double plainMs(const QStringList& dateien, int threads, int* gelesen)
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
    std::vector<std::thread> faeden;
    for (int i = 0; i < threads; ++i)
        faeden.emplace_back(arbeit);
    for (std::thread& f : faeden)
        f.join();
    *gelesen = zaehler;
    return double(uhr.nsecsElapsed()) / 1e6;
}

double zweiThreadsMs(const QStringList& dateien, int* gelesen)
{
    return plainMs(dateien, 2, gelesen);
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
    if (args.size() >= 3 && args.at(1) == QLatin1String("--gemischt"))
        return erzeugeGemischt(args.at(2), args.size() > 3 ? args.at(3).toInt() : 2000);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: klangor-tags ROOT [ROUNDS] | klangor-tags --erzeugen|--gemischt ZIEL [ANZAHL]\n");
        return 2;
    }
    const QStringList dateien = Bibliothek::titel(args.at(1), true);
    const int runden = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;

    int gelesenPlain = 0, gelesenTags = 0, gelesenVier = 0;
    zweiThreadsMs(dateien, &gelesenPlain); // warms the files
    std::vector<double> plain, plainVier, cache2, nurLesen;
    for (int r = 0; r < runden; ++r) {
        cache2.push_back(tagCacheMs(app, dateien, &gelesenTags));
        plain.push_back(zweiThreadsMs(dateien, &gelesenPlain));
        plainVier.push_back(plainMs(dateien, 4, &gelesenVier));
        nurLesen.push_back(liesZweiThreadsMs(dateien));
    }
    const double t = median(cache2), p = median(plain), p4 = median(plainVier);
    std::printf("%lld files, read through the tag cache: %d, by the plain loop: %d\n",
                static_cast<long long>(dateien.size()), gelesenTags, gelesenPlain);
    std::printf("tag cache (4 at a time): %.1f ms (median of %d)\n", t, runden);
    std::printf("TagLib on two threads:   %.1f ms (median of %d)\n", p, runden);
    std::printf("TagLib on four threads:  %.1f ms (median of %d), %d read\n", p4, runden, gelesenVier);
    std::printf("ratio: %.2f, on the same number of threads: %.2f\n", t / p, t / p4);
    std::printf("(the cache's reading alone, on two threads without its scheduling: %.1f ms)\n", median(nurLesen));
    const std::string zahl = std::to_string(dateien.size()) + " files";
    figur("tags: tag cache, " + zahl, t, p, "ms", "TagLib loop on two threads");
    figur("tags: the cache's reading alone, two threads", median(nurLesen), p, "ms", "TagLib loop on two threads");
    figur("tags: tag cache, " + zahl + ", same number of threads", t, p4, "ms", "TagLib FileRef loop on four threads",
          1.25);
    return 0;
}
