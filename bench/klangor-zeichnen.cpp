// What painting the device front costs: the whole window (all views, the list box with 50,000
// titles) rendered into an image, and the repaint a position tick causes (the window repainting the
// region of the scale and the time row, with every view under them), each the median of many rounds,
// at several window sizes. Beside each, plain Qt painting of
// the same areas: a widget of the window's size with a gradient and rows of text, and for the tick a
// gradient strip of the scale's size and the time text in the time row's size.
// Usage: klangor-zeichnen [ROUNDS]

#include "ansicht/Display.h"
#include "ansicht/PlayerAnsicht.h"
#include "ansicht/Skala.h"
#include "app/KlangorApp.h"
#include "app/Uebergabe.h"
#include "bibliothek/Bibliothek.h"
#include "plattform/Schriften.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include "BankSpieler.h"
#include "Messung.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The reference window: a gradient and, like a list, rows of text down half of it.
class Schlicht : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient verlauf(0, 0, 0, height());
        verlauf.setColorAt(0, QColor(0x30, 0x30, 0x34));
        verlauf.setColorAt(1, QColor(0x10, 0x10, 0x12));
        p.fillRect(rect(), verlauf);
        p.setPen(Qt::white);
        p.setFont(Schriften::rund(20, QFont::Black));
        p.drawText(QRect(20, 20, width() / 2 - 40, 40), Qt::AlignLeft | Qt::AlignVCenter, u"Ein Titel mit Namen 25000"_qs);
        p.setFont(Schriften::rund(15, QFont::Bold));
        const QRect liste(width() / 2, 0, width() / 2, height());
        for (int y = liste.top(), i = 0; y < liste.bottom(); y += 40, ++i)
            p.drawText(QRect(liste.left() + 16, y, liste.width() - 32, 40), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Interpret %1 - Ein Titel mit Namen %2").arg(i % 37).arg(24990 + i));
    }
};

// The reference tick: a gradient strip with a marker, and the time text.
void schlichterTakt(QImage& strip, QImage& zeit, double anteil)
{
    {
        QPainter p(&strip);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient verlauf(0, 0, strip.width(), 0);
        verlauf.setColorAt(0, QColor(0x20, 0x60, 0x20));
        verlauf.setColorAt(1, QColor(0x60, 0xc0, 0x60));
        p.fillRect(strip.rect(), verlauf);
        p.setPen(QPen(Qt::red, 2));
        const qreal x = anteil * strip.width();
        p.drawLine(QPointF(x, 0), QPointF(x, strip.height()));
    }
    QPainter p(&zeit);
    p.fillRect(zeit.rect(), Qt::black);
    p.setPen(Qt::green);
    p.setFont(Schriften::mono(zeit.height() * 0.6, QFont::Bold));
    p.drawText(zeit.rect(), Qt::AlignCenter, QStringLiteral("1:%1  -2:%2").arg(int(anteil * 59), 2, 10, QLatin1Char('0'))
                                                 .arg(int(60 - anteil * 59), 2, 10, QLatin1Char('0')));
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir heim;
    qputenv("HOME", heim.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (heim.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (heim.path() + QStringLiteral("/.cache")).toUtf8());
    QApplication app(argc, argv);
    KlangorApp::benenne(app);
    Schriften::laden();
    KlangorApp::dunkel(app);
    const int runden = argc > 1 ? std::atoi(argv[1]) : 200;

    BankSpieler anlage(BankSpieler::Tagquelle::keine);
    Bibliothek& bibliothek = anlage.bibliothek;
    Tags& tags = anlage.tags;
    Spieler& spieler = anlage.s();
    Uebergabe uebergabe(&bibliothek, &spieler);

    // 50,000 titles in "Alle Titel", the 25,000th current and playing.
    Ordner alle{QStringLiteral("*"), QStringLiteral("Alle Titel"), {}};
    for (int i = 0; i < 50000; ++i) {
        const QString pfad = QStringLiteral("/musik/Liste %1/Titel %2.mp3").arg(i / 100).arg(i);
        alle.titel.append(pfad);
        tags.setze(pfad, QStringLiteral("Interpret %1").arg(i % 37), QStringLiteral("Ein Titel mit Namen %1").arg(i));
    }
    spieler.oeffne(alle);
    spieler.spiele(25000);

    std::printf("median of %d paints (ms)            full paint   position tick\n", runden);
    for (const QSize groesse : {QSize(860, 400), QSize(1920, 1080), QSize(2236, 1040), QSize(390, 844)}) {
        PlayerAnsicht::Umgebung pu;
        pu.spieler = &spieler;
        pu.bibliothek = &bibliothek;
        pu.tags = &tags;
        pu.uebergabe = &uebergabe;
        PlayerAnsicht ansicht(pu);
        ansicht.resize(groesse);
        ansicht.show();
        QTest::qWait(400); // the list centres its current row
        QImage bild(groesse, QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer t;
        t.start();
        ansicht.render(&bild);
        const double erste = t.nsecsElapsed() / 1e6;
        std::vector<double> ganz, takt;
        Ansicht::Display* d = ansicht.display();
        Skala* skala = d->skala();
        // A tick repaints the scale and the time row: the window paints every view under them
        // (the scale is see-through), clipped to that region.
        const QRegion taktGebiet = QRegion(QRect(skala->mapTo(&ansicht, QPoint()), skala->size()))
            + QRegion(d->zeitZeile().toAlignedRect().translated(d->mapTo(&ansicht, QPoint())));
        QImage zeitBild(d->zeitZeile().toAlignedRect().size(), QImage::Format_ARGB32_Premultiplied);
        QImage skalaBild(skala->size(), QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < runden; ++i) {
            t.restart();
            ansicht.render(&bild);
            ganz.push_back(t.nsecsElapsed() / 1e6);
            skala->setzeAnteil(double(i % 100) / 100);
            t.restart();
            ansicht.render(&bild, QPoint(), taktGebiet);
            takt.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("%4d x %4d (f = %.2f), first %.1f ms:   %8.2f   %12.3f\n", groesse.width(), groesse.height(),
                    ansicht.f(), erste, median(ganz), median(takt));

        // The same areas painted plainly.
        Schlicht schlicht;
        schlicht.resize(groesse);
        schlicht.show();
        QCoreApplication::processEvents();
        t.restart();
        schlicht.render(&bild);
        const double schlichtErste = t.nsecsElapsed() / 1e6;
        std::vector<double> schlichtGanz, schlichtTakt;
        for (int i = 0; i < runden; ++i) {
            t.restart();
            schlicht.render(&bild);
            schlichtGanz.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            schlichterTakt(skalaBild, zeitBild, double(i % 100) / 100);
            schlichtTakt.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("%4d x %4d plain Qt,       first %.1f ms:   %8.2f   %12.3f\n", groesse.width(), groesse.height(),
                    schlichtErste, median(schlichtGanz), median(schlichtTakt));
        const std::string vor = "zeichnen " + std::to_string(groesse.width()) + "x" + std::to_string(groesse.height()) + ": ";
        figur(vor + "first full paint", erste, schlichtErste, "ms", "plain widget: gradient, rows of text");
        figur(vor + "full paint", median(ganz), median(schlichtGanz), "ms", "plain widget: gradient, rows of text");
        figur(vor + "position tick (window repaints scale + time row)", median(takt), median(schlichtTakt), "ms",
              "plain: gradient strip + time text");
        if (groesse == QSize(1920, 1080)) {
            // The targets at this size are times of their own, not ratios: the most allowed is the reference.
            figur(vor + "full paint", median(ganz), 4.0, "ms", "allowed: 4 ms", 1);
            figur(vor + "position tick (window repaints scale + time row)", median(takt), 0.3, "ms", "allowed: 0.3 ms", 1);
        }
    }
    return 0;
}
