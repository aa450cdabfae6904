// Loads and saves a tag cache of many titles with the program's own code and prints the times beside
// Qt's JSON reader and writer over the same content, with their ratios.
// Usage: klangor-tagsjson [ENTRIES] [ROUNDS]
// The cache file goes to a temporary folder; the user's own cache is never touched.

#include "titel/Tags.h"

#include "Messung.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The median time of `runden` calls of `f`, in milliseconds.
double miss(int runden, const std::function<void()>& f)
{
    std::vector<double> zeiten;
    for (int r = 0; r < runden; ++r) {
        QElapsedTimer uhr;
        uhr.start();
        f();
        zeiten.push_back(double(uhr.nsecsElapsed()) / 1e6);
    }
    return median(zeiten);
}

// A music collection as people keep it: lists of albums, track numbers, umlauts and other letters
// beyond ASCII here and there, the odd bracket, apostrophe or ampersand.
Tags::Werte sammlung(int anzahl)
{
    const QStringList interpreten{
        u"Die Ärzte"_qs, u"Kraftklub"_qs, u"Herbert Grönemeyer"_qs, u"AnnenMayKantereit"_qs,
        u"Sigur Rós"_qs, u"Björk"_qs, u"Beyoncé"_qs, u"The Beatles"_qs, u"Mötley Crüe"_qs,
        u"Einstürzende Neubauten"_qs, u"Wir sind Helden"_qs, u"Tocotronic"_qs, u"Element of Crime"_qs,
        u"Rammstein"_qs, u"Deichkind"_qs, u"Fettes Brot"_qs, u"Peter Fox"_qs, u"Nena"_qs,
        u"Simon & Garfunkel"_qs, u"Guns N' Roses"_qs, u"坂本龍一"_qs, u"Мумий Тролль"_qs,
    };
    const QStringList woerter{
        u"Liebe"_qs, u"Nacht"_qs, u"Straße"_qs, u"Himmel"_qs, u"über"_qs, u"Berlin"_qs, u"Sommer"_qs,
        u"Regen"_qs, u"allein"_qs, u"zurück"_qs, u"Feuer"_qs, u"Herz"_qs, u"Wüste"_qs, u"Stadt"_qs,
        u"Zeit"_qs, u"Morgen"_qs, u"Lied"_qs, u"Traum"_qs, u"Meer"_qs, u"Licht"_qs,
    };
    const QStringList listen{u"Autofahrt"_qs, u"Sonntag"_qs, u"Party 2019"_qs, u"Alte Platten"_qs,
                             u"Hörbücher"_qs, u"Joggen"_qs, u"Entdeckungen"_qs};
    QRandomGenerator zufall(4711);
    auto wort = [&] { return woerter.at(int(zufall.bounded(woerter.size()))); };
    Tags::Werte w;
    w.reserve(anzahl);
    for (int i = 0; w.size() < anzahl; ++i) {
        const QString interpret = interpreten.at(int(zufall.bounded(interpreten.size())));
        QString titel = wort() + u' ' + wort();
        if (zufall.bounded(4) == 0)
            titel += u" (Live in "_qs + wort() + u')';
        if (zufall.bounded(6) == 0)
            titel += u" - Remastered 2011"_qs;
        const QString album = wort() + u' ' + wort();
        const QString pfad = u"/home/anna/Musik/"_qs + listen.at(int(zufall.bounded(listen.size()))) + u'/'
                             + interpret + u'/' + album + u'/' + QString::number(i % 20 + 1).rightJustified(2, u'0')
                             + u' ' + interpret + u" - "_qs + titel + (i % 5 == 0 ? u".m4a"_qs : u".mp3"_qs);
        w.insert(pfad, {interpret, titel});
    }
    return w;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir ablage;
    qputenv("XDG_CACHE_HOME", ablage.path().toUtf8());
    QCoreApplication app(argc, argv);
    app.setOrganizationName(u"Klangor"_qs);
    app.setApplicationName(u"Klangor-Bench"_qs);
    const QStringList args = app.arguments();
    const int anzahl = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 50'000;
    const int runden = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 9;

    const Tags::Werte werte = sammlung(anzahl);
    if (!Tags::schreibe(werte)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(Tags::datei()));
        return 1;
    }
    QFile f(Tags::datei());
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray json = f.readAll();
    f.close();

    // The same content as Qt's document, built once (its members are kept sorted, so insert in order).
    QStringList namen = werte.keys();
    std::sort(namen.begin(), namen.end());
    QJsonObject objekt;
    for (const QString& n : std::as_const(namen))
        objekt.insert(n, QJsonArray::fromStringList(werte.value(n)));
    const QJsonDocument dokument(objekt);
    if (QJsonDocument::fromJson(json).object() != objekt || Tags::ausJson(json) != werte) {
        std::fprintf(stderr, "the cache file does not read back as written\n");
        return 1;
    }

    qsizetype pruefsumme = 0; // keeps the compiler from dropping work whose result is unused
    const double laden = miss(runden, [&] { pruefsumme += Tags().werte().size(); });
    const double dekodieren = miss(runden, [&] { pruefsumme += Tags::ausJson(json)->size(); });
    const double qtLesen = miss(runden, [&] { pruefsumme += QJsonDocument::fromJson(json).object().size(); });
    const double sichern = miss(runden, [&] { pruefsumme += Tags::schreibe(werte); });
    const double kodieren = miss(runden, [&] { pruefsumme += Tags::alsJson(werte).size(); });
    const double qtSchreiben = miss(runden, [&] { pruefsumme += dokument.toJson(QJsonDocument::Compact).size(); });

    std::printf("%lld entries, tags.json %.1f MB, median of %d rounds (check %lld)\n",
                static_cast<long long>(werte.size()), double(json.size()) / 1e6, runden,
                static_cast<long long>(pruefsumme));
    std::printf("load  (Tags: read file + decode):    %7.1f ms   ratio to Qt %.2f\n", laden, laden / qtLesen);
    std::printf("decode (Tags::ausJson):              %7.1f ms   ratio to Qt %.2f\n", dekodieren,
                dekodieren / qtLesen);
    std::printf("Qt    (QJsonDocument::fromJson):     %7.1f ms\n", qtLesen);
    std::printf("save  (Tags: encode + atomic write): %7.1f ms   ratio to Qt %.2f\n", sichern, sichern / qtSchreiben);
    std::printf("encode (Tags::alsJson):              %7.1f ms   ratio to Qt %.2f\n", kodieren,
                kodieren / qtSchreiben);
    std::printf("Qt    (QJsonDocument::toJson):       %7.1f ms\n", qtSchreiben);
    figur("tagsjson: load, read file + decode", laden, qtLesen, "ms", "QJsonDocument::fromJson");
    figur("tagsjson: decode", dekodieren, qtLesen, "ms", "QJsonDocument::fromJson");
    figur("tagsjson: save, encode + atomic write", sichern, qtSchreiben, "ms", "QJsonDocument::toJson");
    figur("tagsjson: encode", kodieren, qtSchreiben, "ms", "QJsonDocument::toJson");
    return 0;
}
