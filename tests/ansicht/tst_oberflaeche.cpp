// The device's shared look, checked at points of rendered images: grooves, inset box, the chrome
// gradients, the key and row looks in their states, and the symbols.

#include "gemeinsam/TestUmgebung.h"

#include "ansicht/ChromStil.h"
#include "ansicht/Tastaturfokus.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/Palette.h"
#include "ansicht/Symbole.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

QImage leinwand(int w, int h)
{
    QImage b(w, h, QImage::Format_ARGB32_Premultiplied);
    b.fill(Qt::transparent);
    return b;
}

QImage male(int w, int h, const std::function<void(QPainter&)>& zeichnen)
{
    QImage b = leinwand(w, h);
    QPainter p(&b);
    zeichnen(p);
    return b;
}

// An image of w × h logical points at a pixel ratio, its painter moved by `ursprung` (a widget's
// place in its window, which at a fractional ratio may lie between two pixels).
QImage maleMit(int w, int h, qreal dpr, QPointF ursprung, const std::function<void(QPainter&)>& zeichnen)
{
    QImage b = leinwand(int(std::ceil(w * dpr)), int(std::ceil(h * dpr)));
    b.setDevicePixelRatio(dpr);
    QPainter p(&b);
    p.translate(ursprung);
    zeichnen(p);
    return b;
}

// Colours compared channel by channel within a tolerance (antialiasing, gradients).
bool nahe(const QColor& a, const QColor& b, int toleranz = 6)
{
    return std::abs(a.red() - b.red()) <= toleranz && std::abs(a.green() - b.green()) <= toleranz
        && std::abs(a.blue() - b.blue()) <= toleranz && std::abs(a.alpha() - b.alpha()) <= toleranz;
}

QByteArray text(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()).toUtf8();
}

#define VERGLEICHE_FARBE(ist, soll)                                                                    \
    QVERIFY2(nahe((ist), (soll)), QByteArray(text(ist) + " != " + text(soll)).constData())

} // namespace

class TestOberflaeche : public QObject
{
    Q_OBJECT

private slots:
    void rillen_data();
    void rillen();
    void kastenOhneRand();
    void kastenRandWieGestrichen_data();
    void kastenRandWieGestrichen();
    void chromRingLaeuftImUhrzeigersinn();
    void taste_data();
    void taste();
    void tasteGedruecktIstHeller();
    void beschriftungsFarben();
    void zeile_data();
    void zeile();
    void chromTasteAlsWidget();
    void symbole();
    void schriftzug();
    void wiederholEinsLesbar();
};

void TestOberflaeche::rillen_data()
{
    QTest::addColumn<int>("hoehe");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("grau"); // expected grey at (5, y)

    // Period 10: lit edge 2…4.4, shadow 4.4…6.4, ground until the next groove at 12.
    QTest::newRow("Höhe 2: nur Grund") << 2 << 1 << 13;
    QTest::newRow("Höhe 3: Rille ab y = 2") << 3 << 2 << 61;
    QTest::newRow("Lichtkante") << 30 << 3 << 61;
    QTest::newRow("Schatten") << 30 << 5 << 0;
    QTest::newRow("Grund zwischen Rillen") << 30 << 9 << 13;
    QTest::newRow("nächste Rille") << 30 << 13 << 61;
}

void TestOberflaeche::rillen()
{
    QFETCH(int, hoehe);
    QFETCH(int, y);
    QFETCH(int, grau);
    const QImage b = male(20, hoehe, [&](QPainter& p) { Rillen::male(p, QRectF(0, 0, 20, hoehe), 10); });
    VERGLEICHE_FARBE(b.pixelColor(5, y), QColor(grau, grau, grau));
}

void TestOberflaeche::kastenOhneRand()
{
    const QRectF r(0, 0, 100, 60);
    const QImage b = male(100, 60, [&](QPainter& p) {
        Kasten::grund(p, r, Color::lcdGrund, 10);
        Kasten::rand(p, r, 10, 0);
    });
    VERGLEICHE_FARBE(b.pixelColor(50, 0), Color::lcdGrund);
    VERGLEICHE_FARBE(b.pixelColor(0, 30), Color::lcdGrund);
    const QImage mitRand = male(100, 60, [&](QPainter& p) {
        Kasten::grund(p, r, Color::lcdGrund, 10);
        Kasten::rand(p, r, 10, 3);
    });
    QVERIFY(mitRand.pixelColor(1, 30).lightness() > 60); // chrome, not the dark ground
    VERGLEICHE_FARBE(mitRand.pixelColor(50, 30), Color::lcdGrund);
}

// The box's border is put together from kept corners and straight pieces; it must look like the
// whole outline stroked at once, wherever the box lies.
void TestOberflaeche::kastenRandWieGestrichen_data()
{
    QTest::addColumn<QRectF>("bereich");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("rand");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QPointF>("ursprung");
    QTest::newRow("ganzzahlig") << QRectF(10, 10, 300, 200) << 13.0 << 3.0 << 1.0 << QPointF();
    QTest::newRow("Bruchteile") << QRectF(42.3, 252.6, 504.4, 330.4) << 12.6 << 2.8 << 1.0 << QPointF();
    QTest::newRow("klein") << QRectF(5.5, 7.25, 40, 30) << 12.0 << 2.5 << 1.0 << QPointF();
    QTest::newRow("wie im Muster") << QRectF(42, 252, 504, 330.4) << 19.6 << 2.8 << 1.0 << QPointF();
    QTest::newRow("groß") << QRectF(3, 3, 900, 700) << 33.8 << 7.8 << 1.0 << QPointF();
    // Fractional display scaling: straight pieces and corners meet on whole pixels, wherever the
    // widget begins.
    QTest::newRow("1.25") << QRectF(10, 10, 300, 200) << 13.0 << 3.0 << 1.25 << QPointF(3, 1);
    QTest::newRow("1.5, odd widget place") << QRectF(10, 10, 300, 200) << 13.0 << 3.0 << 1.5 << QPointF(3, 7);
    QTest::newRow("1.5, fractions") << QRectF(42.3, 52.6, 504.4, 330.4) << 12.6 << 2.8 << 1.5 << QPointF(1, 0);
    QTest::newRow("1.75") << QRectF(5.5, 7.25, 240, 130) << 12.0 << 2.5 << 1.75 << QPointF(5, 3);
}

void TestOberflaeche::kastenRandWieGestrichen()
{
    QFETCH(QRectF, bereich);
    QFETCH(qreal, radius);
    QFETCH(qreal, rand);
    QFETCH(qreal, dpr);
    QFETCH(QPointF, ursprung);
    const QSize g(int(bereich.right() + ursprung.x()) + 20, int(bereich.bottom() + ursprung.y()) + 20);
    const QImage zusammen = maleMit(g.width(), g.height(), dpr, ursprung, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        Kasten::rand(p, bereich, radius, rand);
    });
    const QImage ganz = maleMit(g.width(), g.height(), dpr, ursprung, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        innenKontur(p, bereich, radius, rand, Chrom::rand(bereich));
    });
    int schlimmste = 0;
    for (int y = 0; y < zusammen.height(); ++y) {
        for (int x = 0; x < zusammen.width(); ++x) {
            const QColor a = zusammen.pixelColor(x, y), b = ganz.pixelColor(x, y);
            schlimmste = std::max({schlimmste, std::abs(a.alpha() - b.alpha()), std::abs(a.red() - b.red())});
        }
    }
    QVERIFY2(schlimmste <= 16, qPrintable(QString::number(schlimmste))); // antialiasing differs by a shade
}

// The knob's conic chrome starts at 3 o'clock and runs clockwise: 6 o'clock is the dark 0.35,
// 12 o'clock the darker 0.3, 9 o'clock the light 0.9.
void TestOberflaeche::chromRingLaeuftImUhrzeigersinn()
{
    const QRectF r(0, 0, 200, 200);
    const QImage b = male(200, 200, [&](QPainter& p) { p.fillRect(r, Chrom::ring(r)); });
    auto grau = [&](int x, int y) { return b.pixelColor(x, y).red() / 255.0; };
    QVERIFY(qAbs(grau(195, 101) - 0.95) < 0.03);
    QVERIFY(qAbs(grau(100, 195) - 0.35) < 0.03);
    QVERIFY(qAbs(grau(5, 100) - 0.9) < 0.03);
    QVERIFY(qAbs(grau(100, 5) - 0.3) < 0.03);
}

void TestOberflaeche::taste_data()
{
    QTest::addColumn<bool>("an");
    QTest::addColumn<qreal>("fokus");
    QTest::addColumn<bool>("aktiv");
    QTest::addColumn<QColor>("mitte");     // fill at the centre
    QTest::addColumn<QColor>("rand");      // at (1.5, middle): inside the border
    QTest::addColumn<bool>("leuchtet");    // amber light just outside the frame
    QTest::addColumn<int>("randBreite");   // the border reaches this far in (pixels)

    const QColor ruheMitte = Color::weiss((0.27 + 0.06) / 2);
    QTest::newRow("ruhend") << false << 0.0 << true << ruheMitte << QColor() << false << 1;
    QTest::newRow("an") << true << 0.0 << true << Color::lcdGrund << Color::lcd << true << 2;
    QTest::newRow("aus, nicht an") << false << 0.0 << false << ruheMitte << QColor() << false << 1;
    QTest::newRow("aus, aber an") << true << 0.0 << false << Color::lcdGrund << Color::lcd << true << 2;
}

void TestOberflaeche::taste()
{
    QFETCH(bool, an);
    QFETCH(qreal, fokus);
    QFETCH(bool, aktiv);
    QFETCH(QColor, mitte);
    QFETCH(QColor, rand);
    QFETCH(bool, leuchtet);
    QFETCH(int, randBreite);

    // A 100 × 50 key at (40, 40) on a 180 × 130 canvas, without a label.
    const QRectF r(40, 40, 100, 50);
    const TastenZustand z{an, false, fokus, aktiv};
    const QImage b = male(180, 130, [&](QPainter& p) { ChromStil::male(p, r, z, 9, {}); });
    VERGLEICHE_FARBE(b.pixelColor(90, 65), mitte);
    const int links = 40;
    if (rand.isValid()) {
        VERGLEICHE_FARBE(b.pixelColor(links + 1, 65), rand);
        VERGLEICHE_FARBE(b.pixelColor(links + randBreite - 1, 65), rand);
        QVERIFY(!nahe(b.pixelColor(links + randBreite + 2, 65), rand));
    }
    // Glow: amber light a few pixels outside the frame, nothing at all when unlit.
    const QColor aussen = b.pixelColor(90, 40 - 4);
    if (leuchtet)
        QVERIFY2(aussen.alpha() > 10 && aussen.red() > aussen.blue(), text(aussen));
    else
        QCOMPARE(aussen.alpha(), 0);
}

void TestOberflaeche::tasteGedruecktIstHeller()
{
    const QRectF r(20, 20, 100, 50);
    for (const bool an : {false, true}) {
        const QImage ruhe = male(140, 90, [&](QPainter& p) { ChromStil::male(p, r, {an, false, 0, true}, 9, {}); });
        const QImage gedrueckt = male(140, 90, [&](QPainter& p) { ChromStil::male(p, r, {an, true, 0, true}, 9, {}); });
        const QColor a = ruhe.pixelColor(70, 45), b = gedrueckt.pixelColor(70, 45);
        QVERIFY2(qAbs(b.red() - a.red() - 31) <= 2 && qAbs(b.blue() - a.blue() - 31) <= 2, QByteArray(text(a) + " → " + text(b)).constData());
        // Outside the key, transparent stays transparent.
        QCOMPARE(gedrueckt.pixelColor(2, 2).alpha(), 0);
    }
}

void TestOberflaeche::beschriftungsFarben()
{
    QCOMPARE(ChromStil::beschriftungsFarbe({false, false, 0, true}), Color::weiss(0.95));
    QCOMPARE(ChromStil::beschriftungsFarbe({false, false, 0, false}), Color::weiss(0.45));
    QCOMPARE(ChromStil::beschriftungsFarbe({true, false, 0, false}), Color::lcd);
    // Focus is no state: it leaves the label as it is.
    QCOMPARE(ChromStil::beschriftungsFarbe({false, false, 1, true}), Color::weiss(0.95));
    QCOMPARE(ChromStil::beschriftungsFarbe({true, false, 1, true}), Color::lcd);
    QCOMPARE(ZeilenStil::beschriftungsFarbe(false), QColor(Qt::white));
    QCOMPARE(ZeilenStil::beschriftungsFarbe(true), Color::lcd);
}

void TestOberflaeche::zeile_data()
{
    QTest::addColumn<bool>("an");
    QTest::addColumn<bool>("gedrueckt");
    QTest::addColumn<QColor>("mitte");
    QTest::addColumn<int>("randBreite"); // 0: no border

    const QColor schwarz(0, 0, 0);
    // Over black: the 0.12 amber wash and the white 0.25 fill show as they mix with it.
    QTest::newRow("ruhend") << false << false << schwarz << 0;
    QTest::newRow("an") << true << false << QColor(31, 21, 4) << 2;
    QTest::newRow("gedrückt") << false << true << QColor(64, 64, 64) << 0;
    QTest::newRow("gedrückt und an: gedrückt gewinnt") << true << true << QColor(64, 64, 64) << 2;
}

void TestOberflaeche::zeile()
{
    QFETCH(bool, an);
    QFETCH(bool, gedrueckt);
    QFETCH(QColor, mitte);
    QFETCH(int, randBreite);
    const QImage b = male(200, 44, [&](QPainter& p) {
        p.fillRect(QRect(0, 0, 200, 44), Qt::black);
        ZeilenStil::male(p, QRectF(0, 0, 200, 44), an, gedrueckt, 8);
    });
    VERGLEICHE_FARBE(b.pixelColor(100, 22), mitte);
    if (randBreite > 0) {
        VERGLEICHE_FARBE(b.pixelColor(100, randBreite - 1), Color::lcd);
        QVERIFY(!nahe(b.pixelColor(100, randBreite + 1), Color::lcd));
    } else {
        VERGLEICHE_FARBE(b.pixelColor(100, 0), mitte);
    }
}

void TestOberflaeche::chromTasteAlsWidget()
{
    QWidget eltern;
    eltern.resize(300, 200);
    ChromTaste taste(&eltern);
    taste.platziere(QRectF(100, 80, 80, 40));
    // Larger than the frame by the glow's reach; only the frame takes clicks.
    QVERIFY(taste.geometry().contains(QRect(100, 80, 80, 40)));
    QVERIFY(taste.geometry().width() > 80);
    QSignalSpy klick(&taste, &QAbstractButton::clicked);
    const QPoint innen = QPoint(140, 100) - taste.pos();
    const QPoint daneben = QPoint(95, 100) - taste.pos();
    QTest::mouseClick(&taste, Qt::LeftButton, {}, daneben);
    QCOMPARE(klick.count(), 0);
    QTest::mouseClick(&taste, Qt::LeftButton, {}, innen);
    QCOMPARE(klick.count(), 1);

    // Focus shows only while the user moves by keyboard: then it comes with an animation to the
    // focused look, and Enter and Space press the key.
    eltern.show();
    QVERIFY(QTest::qWaitForWindowExposed(&eltern));
    Tastaturfokus::shared().setzeSichtbar(false);
    taste.setFocus();
    QVERIFY(taste.hasFocus());
    QCOMPARE(taste.schein(), ChromStil::Schein::keins);
    Tastaturfokus::shared().setzeSichtbar(true);
    QTRY_COMPARE(taste.zustand().fokus, 1.0);
    QTest::keyClick(&taste, Qt::Key_Return);
    QTRY_COMPARE(klick.count(), 2);
    QTest::keyClick(&taste, Qt::Key_Space);
    QTRY_COMPARE(klick.count(), 3);
    taste.clearFocus();
    QTRY_COMPARE(taste.zustand().fokus, 0.0);
    Tastaturfokus::shared().setzeSichtbar(false);
}

// The repeat-one symbol at every key size: its "1" stands tall (its stem one unbroken run over half
// the symbol's size or more) and apart from the loop (a clear column between them), and the loop's
// bars run unbroken from corner to corner: a figure cut into the loop read as "⊂1⊃".
void TestOberflaeche::wiederholEinsLesbar()
{
    for (const qreal g : {13.0, 16.0, 21.0, 34.0, 55.0}) {
        const int kante = int(2 * g);
        const QImage b = male(kante, kante, [&](QPainter& p) {
            Symbole::male(p, Symbol::repeat1, QPointF(kante / 2.0, kante / 2.0), g, Color::lcd, QFont::Bold);
        });
        const auto tinte = [&](int x, int y, int schwelle = 128) { return b.pixelColor(x, y).alpha() > schwelle; };
        const QString groesse = QStringLiteral("%1 px").arg(g);
        int laengste = 0, stiel = -1;
        for (int x = 0; x < kante; ++x) {
            int lauf = 0;
            for (int y = 0; y < kante; ++y) {
                lauf = tinte(x, y) ? lauf + 1 : 0;
                if (lauf > laengste) {
                    laengste = lauf;
                    stiel = x;
                }
            }
        }
        QVERIFY2(laengste >= 0.5 * g, qPrintable(groesse + QStringLiteral(": %1").arg(laengste)));
        // The nearest column left of the figure without ink: the loop lies left of it.
        int frei = -1;
        for (int x = stiel - 1; x >= 0 && frei < 0; --x) {
            bool leer = true;
            for (int y = 0; y < kante && leer; ++y)
                leer = !tinte(x, y, 40);
            if (leer)
                frei = x;
        }
        QVERIFY2(frei > kante / 4, qPrintable(groesse + QStringLiteral(": clear column %1, stem %2").arg(frei).arg(stiel)));
        // Each bar: in the rows it covers, the longest unbroken run left of the clear column.
        for (const qreal hoehe : {-0.22, 0.22}) {
            const int mitteY = qRound(kante / 2.0 + hoehe * g - 0.5);
            int bester = 0;
            for (int y = mitteY - 1; y <= mitteY + 1; ++y) {
                int lauf = 0;
                for (int x = 0; x < frei; ++x) {
                    lauf = tinte(x, y) ? lauf + 1 : 0;
                    bester = std::max(bester, lauf);
                }
            }
            QVERIFY2(bester >= 0.45 * g, qPrintable(groesse + QStringLiteral(": bar at %1 runs %2").arg(hoehe).arg(bester)));
        }
    }
}

void TestOberflaeche::symbole()
{
    const QStringList namen{u"play.fill"_qs,  u"pause.fill"_qs,   u"shuffle"_qs,        u"backward.fill"_qs,
                            u"forward.fill"_qs, u"repeat"_qs,     u"repeat.1"_qs,       u"music.note"_qs,
                            u"music.note.list"_qs, u"folder.fill"_qs, u"tray.full.fill"_qs, u"chevron.left"_qs,
                            u"speaker.wave.2.fill"_qs, u"list.bullet"_qs, u"gearshape.fill"_qs, u"arrow.clockwise"_qs};
    QSet<QByteArray> gesehen;
    for (const QString& name : namen) {
        const auto s = Symbole::ausName(name);
        QVERIFY2(s, qPrintable(name));
        QCOMPARE(Symbole::name(*s), name);
        // Glyph-sized: within the em square of its font size, centred, and of some substance.
        const QRectF r = Symbole::pfad(*s, 100).boundingRect();
        QVERIFY2(r.width() > 30 && r.width() <= 106 && r.height() > 25 && r.height() <= 100, qPrintable(name));
        QVERIFY2(qAbs(r.center().x()) < 8 && qAbs(r.center().y()) < 8, qPrintable(name));
        // Every symbol is a drawing of its own.
        const QImage b = male(64, 64, [&](QPainter& p) { Symbole::male(p, *s, QPointF(32, 32), 48, Qt::white); });
        gesehen.insert(QByteArray(reinterpret_cast<const char*>(b.constBits()), b.sizeInBytes()));
    }
    QCOMPARE(gesehen.size(), namen.size());
    QVERIFY(!Symbole::ausName(u"Play.fill"));
    // A heavier weight draws the line symbols with thicker strokes.
    const qreal leicht = Symbole::groesse(Symbol::chevronLeft, 100, QFont::Normal).width();
    const qreal schwer = Symbole::groesse(Symbol::chevronLeft, 100, QFont::Black).width();
    QVERIFY(schwer > leicht);
    // The gear has its hole.
    const QImage zahnrad = male(100, 100, [&](QPainter& p) {
        p.fillRect(QRect(0, 0, 100, 100), Qt::black);
        Symbole::male(p, Symbol::gearshapeFill, QPointF(50, 50), 100, Qt::white);
    });
    VERGLEICHE_FARBE(zahnrad.pixelColor(50, 50), QColor(Qt::black));
    VERGLEICHE_FARBE(zahnrad.pixelColor(50, 25), QColor(Qt::white));
}

void TestOberflaeche::schriftzug()
{
    for (const qreal f : {0.62, 1.0, 2.6}) {
        const QSizeF g = Schriftzug::groesse(f);
        QCOMPARE(g.height(), 36 * f);
        QVERIFY(g.width() > 100 * f && g.width() < 220 * f);
    }
    // The plate: dark ground inside the chrome border, amber "MP3" on the right half.
    const QSizeF g = Schriftzug::groesse(2.0);
    const QImage b = male(int(g.width()) + 20, int(g.height()) + 20, [&](QPainter& p) {
        Schriftzug::male(p, QPointF(10, 10), 2.0);
    });
    int amber = 0;
    for (int x = int(g.width() / 2); x < int(g.width()); ++x) {
        const QColor c = b.pixelColor(x + 10, int(10 + g.height() / 2));
        if (nahe(c, Color::lcd, 20))
            ++amber;
    }
    QVERIFY(amber > 5);
    QVERIFY(b.pixelColor(12, int(10 + g.height() / 2)).lightness() > 80); // chrome border on the left
}

KLANGOR_TEST_MAIN(QApplication, TestOberflaeche)
#include "tst_oberflaeche.moc"
