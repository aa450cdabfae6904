// Renders the knobs, the tuning scale and the key row to PNG files for looking at, and measures how
// long a repaint of the volume knob and of the scale takes (median of 50, milliseconds), beside Qt's
// plain widgets of the same sizes: a QDial, a QSlider, a row of four QPushButtons and a QDial.
// Usage: klangor-knoepfe DIR [F]

#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/ChromStil.h"
#include "ansicht/Drehknopf.h"
#include "ansicht/LautKnopf.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/Palette.h"
#include "ansicht/Skala.h"
#include "ansicht/Tastenreihe.h"
#include "plattform/Schriften.h"

#include "Messung.h"

#include <QApplication>
#include <QDial>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Median milliseconds of rendering the widget into an image, each time after `vorher`.
template <typename F> double messe(QWidget& w, F vorher)
{
    QImage bild(w.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> zeiten;
    for (int i = 0; i < 50; ++i) {
        vorher(i);
        bild.fill(Qt::transparent);
        QElapsedTimer t;
        t.start();
        w.render(&bild, QPoint(), QRegion(), QWidget::DrawChildren);
        zeiten.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(zeiten);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestUmgebung umgebung;
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: klangor-knoepfe DIR [F]\n");
        return 2;
    }
    const QString ordner = QString::fromLocal8Bit(argv[1]);
    const qreal f = argc > 2 ? std::atof(argv[2]) : 1.0;
    QDir().mkpath(ordner);
    Schriften::laden();
    SpielerAnlage anlage;
    Spieler& s = anlage.s();

    // The device: a plate, four knob states, scales at three positions, two rows below.
    QWidget platte;
    platte.resize(int(620 * f), int(520 * f));
    auto* hinten = new Frontplatte(&platte);
    hinten->setzeF(f);
    hinten->setGeometry(platte.rect());

    auto* reihe = new Tastenreihe(s, &platte);
    reihe->setzeF(f);
    reihe->platziere(QRectF(30 * f, 300 * f, 560 * f, Tastenreihe::hoehe * f));
    auto* schmal = new Tastenreihe(s, &platte);
    schmal->setzeF(f);
    schmal->platziere(QRectF(30 * f, 410 * f, 300 * f, Tastenreihe::hoehe * f));

    std::vector<Skala*> skalen;
    for (int i = 0; i < 3; ++i) {
        auto* k = new Skala(&platte);
        k->setzeAnteil(i / 2.0 - (i == 1 ? 0.13 : 0.0));
        k->platziere(QRectF(30 * f, (200 + 30 * i) * f, 560 * f, 18 * f));
        skalen.push_back(k);
    }
    s.setzeZufall(true);
    s.setzeWiederholen(Wiederholen::eins);
    s.setzeLautstaerke(0.62);
    schmal->taste(Tastenreihe::Taste::vor).setFocus();

    platte.show();
    QImage bild(platte.size(), QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::black);
    platte.render(&bild);
    {
        // Four knobs drawn by the painting function: paused, playing, focused, at both ends.
        QPainter p(&bild);
        const QList<std::tuple<double, bool, bool>> zustaende{
            {0.0, false, false}, {0.5, true, false}, {1.0, false, true}, {0.25, true, true}};
        for (int i = 0; i < zustaende.size(); ++i) {
            const auto [l, spielt, fokus] = zustaende[i];
            const qreal g = LautKnopf::durchmesser * f;
            LautKnopf::male(p, QRectF(QPointF((40 + 140 * i) * f + 6 * f, 80 * f), QSizeF(g, g)), f, l, spielt, fokus);
        }
    }
    const QString datei = ordner + QStringLiteral("/knoepfe.png");
    bild.save(datei);

    // Close-ups at four times the pixel ratio: both knob states, the scale's ends, a volume knob.
    QImage nah(QSize(int(300 * f) * 4, int(110 * f) * 4), QImage::Format_ARGB32_Premultiplied);
    nah.setDevicePixelRatio(4);
    nah.fill(Color::weiss(0.05));
    {
        QPainter p(&nah);
        Drehknopf::male(p, QPointF(50 * f, 50 * f), 60 * f, false);
        Drehknopf::male(p, QPointF(130 * f, 50 * f), 60 * f, true);
        Skala::male(p, QRectF(165 * f, 20 * f, 30 * f, 18 * f), 1.0);
        Skala::male(p, QRectF(165 * f, 60 * f, 30 * f, 18 * f), 0.0);
        LautKnopf::male(p, QRectF(212 * f, 17 * f, 76 * f, 76 * f), f, 0.3, true, false);
    }
    nah.save(ordner + QStringLiteral("/nah.png"));
    std::printf("%s\n", qPrintable(datei));

    // Paint cost: the knob as it stands (cached), the knob while its level changes, the scale.
    LautKnopf& knopf = reihe->knopf();
    const double ruhig = messe(knopf, [](int) {});
    const double drehend = messe(knopf, [&s](int i) { s.setzeLautstaerke(0.2 + 0.01 * i); });
    Skala& skala = *skalen[1];
    const double skalaMs = messe(skala, [&skala](int i) { skala.setzeAnteil(0.01 * i); });
    const double reiheMs = messe(*reihe, [](int) {});
    std::printf("f = %.2f: knob %.3f ms, knob while turning %.3f ms, scale %.3f ms, key row %.3f ms\n", f, ruhig,
                drehend, skalaMs, reiheMs);

    // Qt's plain widgets at the same sizes, shown like the device.
    QWidget schlicht;
    schlicht.resize(platte.size());
    auto* dial = new QDial(&schlicht);
    dial->setGeometry(QRect(QPoint(0, 0), knopf.size()));
    dial->setRange(0, 100);
    auto* regler = new QSlider(Qt::Horizontal, &schlicht);
    regler->setGeometry(QRect(QPoint(0, knopf.height()), skala.size()));
    regler->setRange(0, 100);
    auto* tasten = new QWidget(&schlicht);
    tasten->setGeometry(QRect(QPoint(0, knopf.height() + skala.height()), reihe->size()));
    auto* anordnung = new QHBoxLayout(tasten);
    for (const char* text : {"Zufall", "Zurück", "Vor", "Wiederholen"})
        anordnung->addWidget(new QPushButton(QString::fromUtf8(text), tasten));
    anordnung->addWidget(new QDial(tasten));
    schlicht.show();
    const double qtRuhig = messe(*dial, [](int) {});
    const double qtDrehend = messe(*dial, [dial](int i) { dial->setValue(20 + i); });
    const double qtRegler = messe(*regler, [regler](int i) { regler->setValue(i); });
    const double qtReihe = messe(*tasten, [](int) {});
    std::printf("plain Qt: QDial %.3f ms, QDial while turning %.3f ms, QSlider %.3f ms, four QPushButtons and a "
                "QDial %.3f ms\n",
                qtRuhig, qtDrehend, qtRegler, qtReihe);
    char vor[64];
    std::snprintf(vor, sizeof vor, "knoepfe f=%.1f: ", f);
    const std::string v = vor;
    figur(v + "volume knob", ruhig, qtRuhig, "ms", "QDial, same size");
    figur(v + "volume knob while turning", drehend, qtDrehend, "ms", "QDial, value changing");
    figur(v + "tuning scale", skalaMs, qtRegler, "ms", "QSlider, value changing");
    figur(v + "key row", reiheMs, qtReihe, "ms", "4 QPushButtons + QDial in a layout");
    return 0;
}
