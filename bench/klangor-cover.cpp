// Renders fallback covers at the size the now-playing information publishes them (600 × 600) and
// prints the median time of one render, for a short and a long title, going through the 48 designs.
// Usage: klangor-cover [ROUNDS] [--ablegen FOLDER]
// With --ablegen, the 48 designs and the preview screen are also written to FOLDER as PNG files, for
// looking at them.

#include "ansicht/CoverSchau.h"
#include "plattform/Schriften.h"
#include "titel/ErsatzCover.h"

#include "Messung.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kante = 600;

// The median time of `runden` calls of `f` (with the round's number), in milliseconds.
double miss(int runden, const std::function<void(int)>& f)
{
    std::vector<double> zeiten;
    for (int r = 0; r < runden; ++r) {
        QElapsedTimer uhr;
        uhr.start();
        f(r);
        zeiten.push_back(double(uhr.nsecsElapsed()) / 1e6);
    }
    return median(zeiten);
}

void ablegen(const QString& ordner)
{
    QDir().mkpath(ordner);
    const auto& namen = CoverSchau::beispiele();
    for (int n = 0; n < ErsatzCover::anzahlEntwuerfe; ++n) {
        const auto& paar = namen.at(n % namen.size());
        ErsatzCover::bild(paar.first, paar.second, kante, n)
            .save(ordner + QStringLiteral("/cover-%1.png").arg(n, 2, 10, QLatin1Char('0')));
    }
    // Texts that push the band to its limits, and small sizes.
    const QString wort = u"Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichen"_qs;
    ErsatzCover::bild(wort, u"Die Band"_qs, kante, 13).save(ordner + u"/grenze-wort.png"_qs);
    ErsatzCover::bild(u"Sommer"_qs, wort + wort, kante, 20).save(ordner + u"/grenze-interpret.png"_qs);
    ErsatzCover::bild(wort + u" "_qs + wort, QString(), 64, 27).save(ordner + u"/grenze-64.png"_qs);
    ErsatzCover::bild(u"Sommer"_qs, u"Die Band"_qs, 32, 40).save(ordner + u"/grenze-32.png"_qs);
    CoverSchau schau;
    schau.resize(900, 1150);
    schau.grab().save(ordner + u"/coverschau.png"_qs);
    schau.resize(1200, 700);
    schau.grab().save(ordner + u"/coverschau-breit.png"_qs);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList argumente = app.arguments().mid(1);
    int runden = 50;
    for (qsizetype i = 0; i < argumente.size(); ++i) {
        if (argumente[i] == u"--ablegen"_qs && i + 1 < argumente.size())
            ablegen(argumente[++i]);
        else if (argumente[i].toInt() > 0)
            runden = argumente[i].toInt();
    }
    std::printf("rounded face: %s\n", qPrintable(Schriften::rundFamilie().isEmpty() ? u"(system font)"_qs
                                                                                      : Schriften::rundFamilie()));
    // The first render loads the fonts; it is not counted.
    ErsatzCover::bild(u"Start"_qs, QString(), kante);
    const double kurz = miss(runden, [](int r) {
        ErsatzCover::bild(u"Sommer"_qs, u"Die Band"_qs, kante, r % ErsatzCover::anzahlEntwuerfe);
    });
    const double lang = miss(runden, [](int r) {
        ErsatzCover::bild(u"Ein sehr langer Titel, der in drei Zeilen nicht passt und kleiner werden muss, "
                          u"bis er am Ende doch abgeschnitten wird"_qs,
                          u"Ein Interpret mit einem ziemlich langen Namen"_qs, kante, r % ErsatzCover::anzahlEntwuerfe);
    });
    std::printf("%d renders of %d x %d, median: short title %.2f ms, long title %.2f ms\n", runden, kante, kante,
                kurz, lang);
    return 0;
}
