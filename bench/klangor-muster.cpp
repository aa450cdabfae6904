// Renders the device's shared look to PNG files for looking at: front plate with lettering, the key
// in each of its states, list rows, and every symbol at two sizes, all at one scale factor.
// Usage: klangor-muster DIR [F]

#include "BankSpieler.h"

#include "ansicht/ChromStil.h"
#include "ansicht/Display.h"
#include "ansicht/EinstellungenAnsicht.h"
#include "bibliothek/Bibliothek.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/Palette.h"
#include "ansicht/Symbole.h"
#include "plattform/Schriften.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: klangor-muster DIR [F]\n");
        return 2;
    }
    const QString ordner = QString::fromLocal8Bit(argv[1]);
    const qreal f = argc > 2 ? std::atof(argv[2]) : 1.0;
    QDir().mkpath(ordner);
    Schriften::laden();

    QImage bild(QSize(int(900 * f), int(620 * f)), QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::black);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    Frontplatte::male(p, QRectF(3, 3, bild.width() - 6, bild.height() - 6), f);
    Schriftzug::male(p, QPointF(30 * f, 30 * f), f);

    const QList<std::pair<QString, TastenZustand>> zustaende{
        {QStringLiteral("ruhe"), {}},
        {QStringLiteral("an"), {true, false, 0, true}},
        {QStringLiteral("fokus"), {false, false, 1, true}},
        {QStringLiteral("gedrueckt"), {false, true, 0, true}},
        {QStringLiteral("an+gedr."), {true, true, 0, true}},
        {QStringLiteral("aus"), {false, false, 0, false}},
        {QStringLiteral("aus+an"), {true, false, 0, false}},
    };
    qreal x = 30 * f;
    for (const auto& [name, z] : zustaende) {
        const QRectF r(x, 100 * f, 100 * f, 52 * f);
        ChromStil::male(p, r, z, 10 * f, [name](QPainter& q, const QRectF& rr, const QColor& farbe) {
            Symbole::male(q, Symbol::shuffle, rr.center() - QPointF(0, 8), 18, farbe, QFont::Black);
            q.setPen(farbe);
            q.setFont(Schriften::rund(11, QFont::ExtraBold));
            q.drawText(rr.adjusted(0, 0, 0, -4), Qt::AlignHCenter | Qt::AlignBottom, name);
        });
        x += 118 * f;
    }

    const QList<std::tuple<QString, bool, bool, bool>> zeilen{
        {QStringLiteral("Zeile"), false, false, false},
        {QStringLiteral("Zeile an"), true, false, false},
        {QStringLiteral("Zeile gedrückt"), false, true, false},
        {QStringLiteral("an und gedrückt"), true, true, false},
        {QStringLiteral("Zeile Fokus"), false, false, true},
    };
    QRectF kasten(30 * f, 180 * f, 360 * f, 5 * 44 * f + 16 * f);
    Kasten::grund(p, kasten, Chrom::kasten(kasten), 14 * f);
    qreal y = kasten.top() + 8 * f;
    for (const auto& [text, an, gedrueckt, fokus] : zeilen) {
        const QRectF r(kasten.left() + 8 * f, y, kasten.width() - 16 * f, 40 * f);
        ZeilenStil::male(p, r, an, gedrueckt, 9 * f);
        p.setPen(ZeilenStil::beschriftungsFarbe(an));
        p.setFont(Schriften::rund(15 * f, QFont::Bold));
        p.drawText(r.adjusted(12 * f, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        if (fokus)
            ZeilenStil::fokus(p, r, 9 * f);
        y += 44 * f;
    }
    Kasten::rand(p, kasten, 14 * f, 2 * f);

    // Every symbol at 13 and 26 (times f), with its name's index.
    const QList<Symbol> alle{Symbol::playFill,      Symbol::pauseFill,    Symbol::shuffle,     Symbol::backwardFill,
                             Symbol::forwardFill,   Symbol::repeat,       Symbol::repeat1,     Symbol::musicNote,
                             Symbol::musicNoteList, Symbol::folderFill,   Symbol::trayFullFill, Symbol::chevronLeft,
                             Symbol::speakerWave2Fill, Symbol::listBullet, Symbol::gearshapeFill, Symbol::arrowClockwise};
    QRectF lcd(420 * f, 180 * f, 450 * f, 236 * f);
    Kasten::grund(p, lcd, Color::lcdGrund, 14 * f);
    for (int i = 0; i < alle.size(); ++i) {
        const QPointF m(lcd.left() + 40 * f + (i % 8) * 52 * f, lcd.top() + 40 * f + (i / 8) * 110 * f);
        Symbole::male(p, alle[i], m, 26 * f, Color::lcd, QFont::Black);
        Symbole::male(p, alle[i], m + QPointF(0, 46 * f), 13 * f, Qt::white, QFont::Bold);
    }
    Kasten::rand(p, lcd, 14 * f, 2 * f);
    p.end();
    // The symbols large, on a grid, to judge their shapes.
    QImage gross(QSize(8 * 120, 2 * 120), QImage::Format_ARGB32_Premultiplied);
    gross.fill(Color::lcdGrund);
    QPainter g(&gross);
    g.setPen(Color::weiss(0.2));
    for (int i = 0; i < alle.size(); ++i) {
        const QPointF m(60 + (i % 8) * 120, 60 + (i / 8) * 120);
        g.drawRect(QRectF(m - QPointF(40, 40), QSizeF(80, 80)));
        Symbole::male(g, alle[i], m, 80, Color::lcd, QFont::Black);
    }
    g.end();
    gross.save(ordner + QStringLiteral("/symbole.png"));
    // The display with no title, then with a title playing, at this f and at two more.
    {
        BankSpieler anlage;
        Spieler& s = anlage.s();
        auto zeige = [&](const QString& name) {
            for (const qreal ff : {0.62, f, 2.6}) {
                Ansicht::Display d(s);
                d.setzeF(ff);
                const int breite = int(520 * ff);
                d.resize(breite, std::max(d.mindestHoehe(breite), int(230 * ff)));
                QImage b(d.size(), QImage::Format_ARGB32_Premultiplied);
                b.fill(Color::weiss(0.3));
                d.render(&b, QPoint(), QRegion(), QWidget::DrawChildren);
                b.save(ordner + QStringLiteral("/display-%1-%2.png").arg(name).arg(ff));
            }
        };
        zeige(QStringLiteral("leer"));
        if (argc > 3) {
            s.spiele(0, Ordner{QStringLiteral("L"), QStringLiteral("Meine Liste"), {QString::fromLocal8Bit(argv[3])}});
            (void)QTest::qWaitFor([&] { return !s.laedt() && s.dauer() > 0; }, 5000);
            QTest::qWait(300);
            s.pause();
            zeige(QStringLiteral("titel"));
            s.setzeLautstaerke(0.4);
            zeige(QStringLiteral("laut"));
        }
    }
    // The settings page over a library (KLANGOR_TESTORDNER, if set), wide and narrow.
    {
        Bibliothek bibliothek;
        Tags tags;
        bibliothek.start();
        (void)QTest::qWaitFor([&] { return !bibliothek.wurzel().isEmpty() && !bibliothek.liest(); }, 5000);
        if (argc > 3)
            bibliothek.fremd(QString::fromLocal8Bit(argv[3]));
        for (const QSize groesse : {QSize(1000, 820), QSize(390, 700)}) {
            EinstellungenAnsicht e(nullptr, &bibliothek, &tags);
            e.resize(groesse);
            e.grab().save(ordner + QStringLiteral("/einstellungen-%1.png").arg(groesse.width()));
        }
    }
    const QString datei = ordner + QStringLiteral("/muster.png");
    bild.save(datei);
    std::printf("%s\n", qPrintable(datei));
    return 0;
}
