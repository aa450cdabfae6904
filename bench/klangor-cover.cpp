// Renders fallback covers at the size the now-playing information publishes them (600 × 600) and
// prints the median time of one render, for a short and a long title, going through the 48 designs.
// Usage: klangor-cover [ROUNDS] [--ablegen FOLDER]
// With --ablegen, the 48 designs and the preview screen are also written to FOLDER as PNG files, for
// looking at them.
// Beside it, as the reference: a plain QPainter drawing of the same size with a two-colour gradient, a
// dark band and the same two texts in the same face, word-wrapped.

#include "ansicht/CoverSchau.h"
#include "plattform/Schriften.h"
#include "titel/ErsatzCover.h"

#include "Messung.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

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

// The reference: what a plain cover drawing takes, without patterns and without fitting the text.
QImage schlicht(const QString& titel, const QString& interpret, int k)
{
    QImage bild(k, k, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient verlauf(0, 0, k, k);
    verlauf.setColorAt(0, QColor(0x2a, 0x5c, 0x8a));
    verlauf.setColorAt(1, QColor(0xd8, 0x6a, 0x3c));
    p.fillRect(bild.rect(), verlauf);
    const QRectF band(0, k * 0.68, k, k * 0.32);
    p.fillRect(band, QColor(0, 0, 0, 150));
    p.setPen(Qt::white);
    p.setFont(Schriften::rund(k / 14.0, QFont::Black));
    p.drawText(band.adjusted(k / 20.0, k / 40.0, -k / 20.0, -k / 10.0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               titel);
    p.setFont(Schriften::rund(k / 24.0, QFont::Bold));
    p.drawText(band.adjusted(k / 20.0, 0, -k / 20.0, -k / 40.0), Qt::AlignLeft | Qt::AlignBottom, interpret);
    return bild;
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
    const QString langerTitel = u"Ein sehr langer Titel, der in drei Zeilen nicht passt und kleiner werden muss, "
                                u"bis er am Ende doch abgeschnitten wird"_qs;
    const QString langerInterpret = u"Ein Interpret mit einem ziemlich langen Namen"_qs;
    const double kurz = miss(runden, [](int r) {
        ErsatzCover::bild(u"Sommer"_qs, u"Die Band"_qs, kante, r % ErsatzCover::anzahlEntwuerfe);
    });
    const double lang = miss(runden, [&](int r) {
        ErsatzCover::bild(langerTitel, langerInterpret, kante, r % ErsatzCover::anzahlEntwuerfe);
    });
    std::printf("%d renders of %d x %d, median: short title %.2f ms, long title %.2f ms\n", runden, kante, kante,
                kurz, lang);
    schlicht(u"Start"_qs, QString(), kante);
    const double schlichtKurz = miss(runden, [](int) { schlicht(u"Sommer"_qs, u"Die Band"_qs, kante); });
    const double schlichtLang = miss(runden, [&](int) { schlicht(langerTitel, langerInterpret, kante); });
    std::printf("plain QPainter drawing (gradient, band, two texts), median: short title %.2f ms, long title %.2f ms\n",
                schlichtKurz, schlichtLang);
    const char* referenz = "plain QPainter: gradient, band, two texts";
    figur("cover 600x600: short title", kurz, schlichtKurz, "ms", referenz);
    figur("cover 600x600: long title", lang, schlichtLang, "ms", referenz);
    return 0;
}
