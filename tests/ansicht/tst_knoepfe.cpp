// The volume knob (its gesture rules, pointer, accessibility, mouse and keyboard), the decorative
// knob's lit ring, the tuning scale (measures, drawing, drag and seek) and the key row (keys,
// lit states, the repeat cycle, layout and which control takes a click).

#include "gemeinsam/Baum.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/ChromStil.h"
#include "ansicht/Drehknopf.h"
#include "ansicht/LautKnopf.h"
#include "ansicht/Palette.h"
#include "ansicht/Skala.h"
#include "ansicht/Tastaturfokus.h"
#include "ansicht/Tastenreihe.h"
#include "spieler/Spieler.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtMath>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Colours compared channel by channel, within a few steps of 255.
bool nahe(QColor ist, QColor soll, int toleranz = 6)
{
    return std::abs(ist.red() - soll.red()) <= toleranz && std::abs(ist.green() - soll.green()) <= toleranz &&
           std::abs(ist.blue() - soll.blue()) <= toleranz;
}

QString text(QColor c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// A point at an angle (degrees, clockwise from 3 o'clock as on screen) and distance from a centre.
QPointF umMitte(QPointF mitte, qreal grad, qreal abstand)
{
    const qreal w = qDegreesToRadians(grad);
    return mitte + abstand * QPointF(std::cos(w), std::sin(w));
}

// A drag of angles (degrees) at one distance from the centre, as fed to the gesture: the volume it
// leaves behind and whether it ended as a tap.
std::pair<double, bool> ziehe(double lautstaerke, const QList<QPointF>& punkte, qreal g)
{
    Drehung::Geste geste;
    for (const QPointF& p : punkte) {
        if (const std::optional<double> neu = geste.bewegt(p, p - punkte.first(), g, lautstaerke))
            lautstaerke = *neu;
    }
    return {lautstaerke, geste.endet()};
}

// Points every `stufe` degrees from `von` over `bogen` (negative: counter-clockwise).
QList<QPointF> bogenPunkte(QPointF mitte, qreal von, qreal bogen, qreal abstand, qreal stufe = 15)
{
    QList<QPointF> punkte;
    const int n = int(std::ceil(std::abs(bogen) / stufe));
    for (int i = 0; i <= n; ++i)
        punkte.append(umMitte(mitte, von + bogen * i / n, abstand));
    return punkte;
}

// A list of silent titles, ten seconds each, open in the player.
struct Liste
{
    explicit Liste(Spieler& s, int anzahl = 3)
    {
        QStringList namen;
        for (int i = 0; i < anzahl; ++i)
            namen.append(QStringLiteral("titel%1.wav").arg(i));
        s.oeffne(liste(u"A"_qs, legeTitel(baum, namen, stilleWav(10))));
    }
    Baum baum;
};

QImage bildVon(QWidget& w)
{
    QImage bild(w.size(), QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::black);
    w.render(&bild);
    return bild;
}

} // namespace

class TestKnoepfe : public QObject
{
    Q_OBJECT

private slots:
    // Rules of the knob.
    void winkelDifferenz_data();
    void winkelDifferenz();
    void geste_data();
    void geste();
    void zeigerWinkel_data();
    void zeigerWinkel();
    void wertText_data();
    void wertText();

    // The knob as a widget.
    void knopfTippen();
    void knopfZiehen_data();
    void knopfZiehen();
    void knopfTasten_data();
    void knopfTasten();
    void knopfRad_data();
    void knopfRad();
    void knopfZugang();
    void knopfZeichnung();

    // The tuning scale.
    void skalaMasse_data();
    void skalaMasse();
    void skalaZeichnung();
    void skalaZiehen_data();
    void skalaZiehen();
    void skalaOhneSpulen();
    void skalaPlatz();
    void skalaRad();

    // The key row.
    void reiheTasten();
    void reiheWiederholen();
    void reiheZurueck_data();
    void reiheZurueck();
    void reiheLayout_data();
    void reiheLayout();
    void reiheTreffer_data();
    void reiheTreffer();
    void reiheZeichnung();
};

// ---- Rules of the knob ------------------------------------------------------------------------

void TestKnoepfe::winkelDifferenz_data()
{
    QTest::addColumn<double>("winkel");
    QTest::addColumn<double>("letzter");
    QTest::addColumn<double>("d");
    QTest::newRow("a small clockwise step") << 0.3 << 0.1 << 0.2;
    QTest::newRow("a small counter-clockwise step") << -0.5 << -0.2 << -0.3;
    QTest::newRow("clockwise across 9 o'clock") << -3.0 << 3.0 << 2 * M_PI - 6.0;
    QTest::newRow("counter-clockwise across 9 o'clock") << 3.0 << -3.0 << 6.0 - 2 * M_PI;
    QTest::newRow("exactly half a turn is kept") << M_PI << 0.0 << M_PI;
    QTest::newRow("exactly minus half a turn is kept") << -M_PI << 0.0 << -M_PI;
}

void TestKnoepfe::winkelDifferenz()
{
    QFETCH(double, winkel);
    QFETCH(double, letzter);
    QFETCH(double, d);
    QVERIFY2(std::abs(Drehung::winkelDifferenz(winkel, letzter) - d) < 1e-12,
             qPrintable(QString::number(Drehung::winkelDifferenz(winkel, letzter))));
}

void TestKnoepfe::geste_data()
{
    // Positions in a knob frame of g = 76, whose centre is (38, 38); 0.45·g from the centre a 15°
    // step moves more than 8 points, so the first step already turns.
    const qreal g = 76;
    const QPointF m(g / 2, g / 2);
    const qreal r = 0.45 * g;
    QTest::addColumn<double>("vorher");
    QTest::addColumn<QList<QPointF>>("punkte");
    QTest::addColumn<double>("nachher");
    QTest::addColumn<bool>("tipp");

    QTest::newRow("tap") << 0.4 << QList<QPointF>{m + QPointF(5, 5), m + QPointF(5, 5)} << 0.4 << true;
    QTest::newRow("wobble of 8 points is still a tap")
        << 0.4 << QList<QPointF>{umMitte(m, -90, r), umMitte(m, -90, r) + QPointF(8, 0), umMitte(m, -90, r) + QPointF(0, 8)}
        << 0.4 << true;
    QTest::newRow("135° clockwise adds 0.5") << 0.2 << bogenPunkte(m, -90, 135, r) << 0.7 << false;
    QTest::newRow("135° counter-clockwise takes 0.5") << 0.7 << bogenPunkte(m, -45, -135, r) << 0.2 << false;
    QTest::newRow("clockwise across 9 o'clock") << 0.2 << bogenPunkte(m, 150, 60, r) << 0.2 + 60.0 / 270 << false;
    QTest::newRow("counter-clockwise across 9 o'clock") << 0.5 << bogenPunkte(m, 210, -60, r) << 0.5 - 60.0 / 270
                                                        << false;
    QTest::newRow("a full turn is clamped at 1") << 0.0 << bogenPunkte(m, 0, 360, r) << 1.0 << false;
    QTest::newRow("clockwise at 1 stays 1") << 1.0 << bogenPunkte(m, -90, 90, r) << 1.0 << false;
    QTest::newRow("counter-clockwise is clamped at 0") << 0.1 << bogenPunkte(m, 0, -135, r) << 0.0 << false;

    // Turning inside the centre zone does nothing; leaving it afterwards does not make up for it.
    QList<QPointF> mitte{umMitte(m, 0, r), umMitte(m, 0, 0.1 * g)};
    mitte += bogenPunkte(m, 0, 180, 0.1 * g, 30);
    mitte.append(umMitte(m, 180, r));
    QTest::newRow("turning in the centre zone") << 0.5 << mitte << 0.5 << false;
    // Just outside the zone it turns.
    QTest::newRow("turning just outside the centre zone")
        << 0.5 << (QList<QPointF>{umMitte(m, 0, r)} + bogenPunkte(m, 0, 90, 0.13 * g, 5)) << 0.5 + 90.0 / 270 << false;
}

void TestKnoepfe::geste()
{
    QFETCH(double, vorher);
    QFETCH(QList<QPointF>, punkte);
    QFETCH(double, nachher);
    QFETCH(bool, tipp);
    const auto [ist, warTipp] = ziehe(vorher, punkte, 76);
    QVERIFY2(std::abs(ist - nachher) < 1e-9, qPrintable(QString::number(ist, 'g', 17)));
    QCOMPARE(warTipp, tipp);
}

void TestKnoepfe::zeigerWinkel_data()
{
    QTest::addColumn<double>("l");
    QTest::addColumn<double>("grad");
    QTest::newRow("0: lower left") << 0.0 << -135.0;
    QTest::newRow("0.5: straight up") << 0.5 << 0.0;
    QTest::newRow("1: lower right") << 1.0 << 135.0;
}

void TestKnoepfe::zeigerWinkel()
{
    QFETCH(double, l);
    QFETCH(double, grad);
    QCOMPARE(Drehung::zeigerWinkel(l), grad);
}

void TestKnoepfe::wertText_data()
{
    QTest::addColumn<double>("l");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.5") << 0.5 << u"Lautstärke 50 Prozent"_qs;
    QTest::newRow("0.004 rounds down") << 0.004 << u"Lautstärke 0 Prozent"_qs;
    QTest::newRow("0.996 rounds up") << 0.996 << u"Lautstärke 100 Prozent"_qs;
    QTest::newRow("a half rounds away from zero") << 0.125 << u"Lautstärke 13 Prozent"_qs;
    QTest::newRow("silent") << 0.0 << u"Lautstärke 0 Prozent"_qs;
    QTest::newRow("full") << 1.0 << u"Lautstärke 100 Prozent"_qs;
}

void TestKnoepfe::wertText()
{
    QFETCH(double, l);
    QFETCH(QString, text);
    QCOMPARE(Drehung::wertText(l), text);
}

// ---- The knob as a widget ---------------------------------------------------------------------

// A tap pauses while playing and resumes while paused; a press that wanders 8 points is a tap too.
void TestKnoepfe::knopfTippen()
{
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    Liste l(s);
    LautKnopf knopf(s);
    knopf.resize(LautKnopf::groesse(1.0).toSize());
    const QPoint mitte = knopf.knopfRahmen().center().toPoint();

    QTest::mouseClick(&knopf, Qt::LeftButton, {}, mitte); // nothing playing: starts the list
    QTRY_VERIFY(s.spielt());
    QCOMPARE(s.index(), 0);

    QTest::mouseClick(&knopf, Qt::LeftButton, {}, mitte);
    QVERIFY(!s.spielt());

    const double lautstaerke = s.lautstaerke();
    QTest::mousePress(&knopf, Qt::LeftButton, {}, mitte + QPoint(0, -20));
    QTest::mouseMove(&knopf, mitte + QPoint(8, -20));
    QTest::mouseRelease(&knopf, Qt::LeftButton, {}, mitte + QPoint(8, -20));
    QTRY_VERIFY(s.spielt());
    QCOMPARE(s.lautstaerke(), lautstaerke);

    // Outside the knob's frame the widget takes nothing.
    QTest::mouseClick(&knopf, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(s.spielt());
}

void TestKnoepfe::knopfZiehen_data()
{
    QTest::addColumn<double>("vorher");
    QTest::addColumn<qreal>("von");
    QTest::addColumn<qreal>("bogen");
    QTest::addColumn<double>("nachher");
    QTest::newRow("135° clockwise") << 0.2 << -90.0 << 135.0 << 0.7;
    QTest::newRow("135° counter-clockwise") << 0.8 << 0.0 << -135.0 << 0.3;
    QTest::newRow("across 9 o'clock") << 0.3 << 135.0 << 90.0 << 0.3 + 90.0 / 270;
    QTest::newRow("past the end") << 0.9 << -90.0 << 135.0 << 1.0;
}

// Dragging round the knob turns the volume; the play state stays as it was.
void TestKnoepfe::knopfZiehen()
{
    QFETCH(double, vorher);
    QFETCH(qreal, von);
    QFETCH(qreal, bogen);
    QFETCH(double, nachher);
    SpielerAnlage a;
    Spieler& s = a.s();
    Liste l(s);
    s.setzeLautstaerke(vorher);
    LautKnopf knopf(s);
    knopf.setzeF(1.4);
    knopf.resize(LautKnopf::groesse(1.4).toSize());
    const QPointF mitte = knopf.knopfRahmen().center();
    const QList<QPointF> punkte = bogenPunkte(mitte, von, bogen, 0.45 * knopf.g());

    QTest::mousePress(&knopf, Qt::LeftButton, {}, punkte.first().toPoint());
    for (const QPointF& p : punkte.mid(1))
        QTest::mouseMove(&knopf, p.toPoint());
    QTest::mouseRelease(&knopf, Qt::LeftButton, {}, punkte.last().toPoint());
    // Whole pixels move the end points by up to half a pixel.
    QVERIFY2(std::abs(s.lautstaerke() - nachher) < 0.005, qPrintable(QString::number(s.lautstaerke())));
    QVERIFY(!s.spielt());
    QVERIFY(!s.laedt());
}

void TestKnoepfe::knopfTasten_data()
{
    QTest::addColumn<double>("vorher");
    QTest::addColumn<int>("taste");
    QTest::addColumn<double>("nachher");
    QTest::newRow("up") << 0.5 << int(Qt::Key_Up) << 0.6;
    QTest::newRow("right") << 0.5 << int(Qt::Key_Right) << 0.6;
    QTest::newRow("down") << 0.5 << int(Qt::Key_Down) << 0.4;
    QTest::newRow("left") << 0.5 << int(Qt::Key_Left) << 0.4;
    QTest::newRow("up at 0.95 stops at 1") << 0.95 << int(Qt::Key_Up) << 1.0;
    QTest::newRow("down at 0.05 stops at 0") << 0.05 << int(Qt::Key_Down) << 0.0;
}

void TestKnoepfe::knopfTasten()
{
    QFETCH(double, vorher);
    QFETCH(int, taste);
    QFETCH(double, nachher);
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    Liste l(s);
    s.setzeLautstaerke(vorher);
    LautKnopf knopf(s);
    QCOMPARE(knopf.focusPolicy(), Qt::TabFocus);
    QTest::keyClick(&knopf, Qt::Key(taste));
    QVERIFY2(std::abs(s.lautstaerke() - nachher) < 1e-9, qPrintable(QString::number(s.lautstaerke())));
    QTest::keyClick(&knopf, Qt::Key_Space);
    QTRY_VERIFY(s.spielt());
    QTest::keyClick(&knopf, Qt::Key_Return);
    QVERIFY(!s.spielt());
}

namespace {

// A turn of the wheel over a widget's centre by `winkel` eighths of a degree (120: one notch).
bool drehe(QWidget& w, int winkel, bool umgekehrt = false)
{
    const QPointF mitte = QRectF(w.rect()).center();
    QWheelEvent rad(mitte, w.mapToGlobal(mitte), QPoint(), QPoint(0, winkel), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, umgekehrt);
    QApplication::sendEvent(&w, &rad);
    return rad.isAccepted();
}

} // namespace

void TestKnoepfe::knopfRad_data()
{
    QTest::addColumn<double>("vorher");
    QTest::addColumn<int>("winkel");
    QTest::addColumn<bool>("umgekehrt");
    QTest::addColumn<double>("nachher");
    QTest::newRow("a notch up") << 0.5 << 120 << false << 0.55;
    QTest::newRow("a notch down") << 0.5 << -120 << false << 0.45;
    QTest::newRow("two notches at once") << 0.5 << 240 << false << 0.6;
    QTest::newRow("half a notch of a fine wheel") << 0.5 << 60 << false << 0.525;
    QTest::newRow("up at 0.98 stops at 1") << 0.98 << 120 << false << 1.0;
    QTest::newRow("down at 0.02 stops at 0") << 0.02 << -120 << false << 0.0;
    // Natural scrolling turns the deltas round: the knob follows the wheel, not the setting.
    QTest::newRow("inverted deltas") << 0.5 << -120 << true << 0.55;
}

// The wheel turns the volume by 5 % a notch and shows it on the display like any other change.
void TestKnoepfe::knopfRad()
{
    QFETCH(double, vorher);
    QFETCH(int, winkel);
    QFETCH(bool, umgekehrt);
    QFETCH(double, nachher);
    SpielerAnlage a;
    Spieler& s = a.s();
    s.setzeLautstaerke(vorher);
    QTRY_VERIFY(!s.lautZeigen());
    LautKnopf knopf(s);
    knopf.resize(LautKnopf::groesse(1).toSize());
    QVERIFY(drehe(knopf, winkel, umgekehrt));
    QVERIFY2(std::abs(s.lautstaerke() - nachher) < 1e-9, qPrintable(QString::number(s.lautstaerke())));
    QVERIFY(s.lautZeigen());
    QVERIFY(!s.spielt()); // a turn is no press
}

// One element for assistive technology: a button named after what pressing does, with the volume
// as its value, that can be stepped up and down and pressed.
void TestKnoepfe::knopfZugang()
{
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    Liste l(s);
    s.setzeLautstaerke(0.5);
    LautKnopf knopf(s);
    QAccessibleInterface* zugang = QAccessible::queryAccessibleInterface(&knopf);
    QVERIFY(zugang);
    QCOMPARE(zugang->role(), QAccessible::Button);
    QCOMPARE(zugang->childCount(), 0);
    QCOMPARE(zugang->text(QAccessible::Name), u"Start"_qs);
    QCOMPARE(zugang->text(QAccessible::Value), u"Lautstärke 50 Prozent"_qs);

    QAccessibleActionInterface* aktionen = zugang->actionInterface();
    QVERIFY(aktionen);
    QVERIFY(aktionen->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    aktionen->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(zugang->text(QAccessible::Value), u"Lautstärke 60 Prozent"_qs);
    aktionen->doAction(QAccessibleActionInterface::decreaseAction());
    aktionen->doAction(QAccessibleActionInterface::decreaseAction());
    QVERIFY(std::abs(s.lautstaerke() - 0.4) < 1e-9);

    QAccessibleValueInterface* wert = zugang->valueInterface();
    QVERIFY(wert);
    QCOMPARE(wert->minimumStepSize().toDouble(), 0.1);
    wert->setCurrentValue(1.7);
    QCOMPARE(s.lautstaerke(), 1.0);
    aktionen->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(s.lautstaerke(), 1.0);

    aktionen->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(s.spielt());
    QCOMPARE(zugang->text(QAccessible::Name), u"Pause"_qs);
}

// The decorative knob's ring is amber only when lit; the volume knob lights it while playing and
// points at the volume.
void TestKnoepfe::knopfZeichnung()
{
    const qreal g = 76;
    for (bool an : {false, true}) {
        QImage bild(QSize(120, 120), QImage::Format_ARGB32_Premultiplied);
        bild.fill(Qt::black);
        QPainter p(&bild);
        Drehknopf::male(p, QPointF(60, 60), g, an);
        p.end();
        // On the outline at 3, 6, 9 and 12 o'clock.
        for (QPoint punkt : {QPoint(60 + 38, 60), QPoint(60, 60 + 38), QPoint(60 - 38, 60), QPoint(60, 60 - 38)}) {
            const QColor farbe = bild.pixelColor(punkt);
            if (an)
                QVERIFY2(nahe(farbe, Color::lcd, 20), qPrintable(text(farbe)));
            else
                QVERIFY2(std::abs(farbe.red() - farbe.blue()) < 12, qPrintable(text(farbe)));
        }
        // The cap is dark, its highlight upper left of its centre.
        QVERIFY(bild.pixelColor(60 - 4, 60 - 5).red() > bild.pixelColor(60 + 8, 60 + 10).red());
    }

    // The pointer: amber at 0.41·g from the centre in its direction, not elsewhere on that circle.
    auto zeigerFarbe = [](double l, qreal grad) {
        QImage bild(QSize(200, 200), QImage::Format_ARGB32_Premultiplied);
        bild.fill(Qt::black);
        QPainter p(&bild);
        LautKnopf::male(p, QRectF(62, 62, 76, 76), 1.0, l, false, false);
        p.end();
        return bild.pixelColor(umMitte(QPointF(100, 100), grad - 90, 0.41 * 76).toPoint());
    };
    for (auto [l, grad] : {std::pair{0.0, -135.0}, {0.5, 0.0}, {1.0, 135.0}}) {
        QVERIFY2(nahe(zeigerFarbe(l, grad), Color::lcd, 12), qPrintable(text(zeigerFarbe(l, grad))));
        QVERIFY(!nahe(zeigerFarbe(l, grad + 90), Color::lcd, 40));
    }
}

// ---- The tuning scale -------------------------------------------------------------------------

void TestKnoepfe::skalaMasse_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<qreal>("nadelLinks");
    QTest::addColumn<QList<qreal>>("deckkraft"); // ticks 0, 1, 5, 20, 39 and 40
    // W = 402, H = 18: c = 2, ticks every 10 points.
    const QList<qreal> dunkel{1.0, 0.38, 0.6, 0.6, 0.38, 0.6};
    const QList<qreal> hell{1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    QTest::newRow("0: flush left, only the first tick bright") << 0.0 << 0.0 << dunkel;
    QTest::newRow("1: flush right, every tick bright") << 1.0 << 398.0 << hell;
    QTest::newRow("0.5: the first half bright") << 0.5 << 199.0 << QList<qreal>{1.0, 1.0, 1.0, 1.0, 0.38, 0.6};
    QTest::newRow("below 0 counts as 0") << -0.3 << 0.0 << dunkel;
    QTest::newRow("above 1 counts as 1") << 1.4 << 398.0 << hell;
    QTest::newRow("not a number counts as 0") << std::numeric_limits<double>::quiet_NaN() << 0.0 << dunkel;
}

void TestKnoepfe::skalaMasse()
{
    QFETCH(double, a);
    QFETCH(qreal, nadelLinks);
    QFETCH(QList<qreal>, deckkraft);
    const QSizeF s(402, 18);
    QCOMPARE(Skala::dicke(18), 2.0);
    QCOMPARE(Skala::dicke(27), 3.0);
    QCOMPARE(Skala::nadel(s, a), QRectF(nadelLinks, 0, 4, 18));
    QCOMPARE(Skala::strich(s, 0), QRectF(0, 18 - 0.62 * 18, 2, 0.62 * 18));
    QCOMPARE(Skala::strich(s, 1), QRectF(10, 18 - 0.32 * 18, 2, 0.32 * 18));
    QCOMPARE(Skala::strich(s, 40).right(), 402.0);
    const QList<int> striche{0, 1, 5, 20, 39, 40};
    for (int k = 0; k < striche.size(); ++k)
        QVERIFY2(Skala::strichDeckkraft(striche[k], a) == deckkraft[k], qPrintable(QString::number(striche[k])));
}

// The needle is drawn red over the ticks; a bright tick is more opaque than a dim one.
void TestKnoepfe::skalaZeichnung()
{
    QImage bild(QSize(402, 18), QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    Skala::male(p, QRectF(0, 0, 402, 18), 0.5);
    p.end();
    QVERIFY2(nahe(bild.pixelColor(201, 9), Color::nadel), qPrintable(text(bild.pixelColor(201, 9))));
    QVERIFY2(nahe(bild.pixelColor(201, 17), Color::nadel), qPrintable(text(bild.pixelColor(201, 17))));
    const QColor hell = bild.pixelColor(101, 10);  // tick 10, major, left of the needle
    const QColor dunkel = bild.pixelColor(301, 10); // tick 30, major, right of it
    QCOMPARE(hell.alpha(), 255);
    QVERIFY2(std::abs(dunkel.alpha() - 0.6 * 255) < 3, qPrintable(text(dunkel)));
    QVERIFY(nahe(QColor(hell.rgb()), Color::lcd, 3));
    // Between ticks only the baseline, at half opacity.
    QVERIFY2(std::abs(bild.pixelColor(105, 17).alpha() - 0.5 * 255) < 3, qPrintable(text(bild.pixelColor(105, 17))));
    QCOMPARE(bild.pixelColor(105, 10).alpha(), 0);
}

void TestKnoepfe::skalaZiehen_data()
{
    // The strip is 400 wide, 18 high; the widget reaches 12 points above and below it.
    QTest::addColumn<QList<QPoint>>("weg"); // press, moves, release (widget coordinates)
    QTest::addColumn<QList<double>>("unterwegs"); // `zieht` after each move
    QTest::addColumn<double>("ziel");
    QTest::newRow("tap") << QList<QPoint>{{100, 20}, {100, 20}} << QList<double>{} << 0.25;
    QTest::newRow("tap on the enlarged edge above") << QList<QPoint>{{300, 1}, {300, 1}} << QList<double>{} << 0.75;
    QTest::newRow("drag along") << QList<QPoint>{{100, 20}, {200, 25}, {220, 40}} << QList<double>{0.5} << 0.55;
    QTest::newRow("leaving to the left pins 0")
        << QList<QPoint>{{100, 20}, {-50, 20}, {-80, 70}} << QList<double>{0.0} << 0.0;
    QTest::newRow("leaving to the right pins 1")
        << QList<QPoint>{{100, 20}, {460, 20}, {900, -30}} << QList<double>{1.0} << 1.0;
}

// The needle follows the finger at once; releasing seeks exactly once, then shows the position again.
void TestKnoepfe::skalaZiehen()
{
    QFETCH(QList<QPoint>, weg);
    QFETCH(QList<double>, unterwegs);
    QFETCH(double, ziel);
    QWidget eltern;
    eltern.resize(500, 200);
    Skala skala(&eltern);
    QList<double> gespult;
    skala.setzeSpulen([&gespult](double anteil) { gespult.append(anteil); });
    skala.setzeAnteil(0.1);
    skala.platziere(QRectF(20, 50, 400, 18));

    QTest::mousePress(&skala, Qt::LeftButton, {}, weg.first());
    QCOMPARE(skala.zieht(), std::optional<double>(std::clamp((weg.first().x() - 0.0) / 400, 0.0, 1.0)));
    for (int i = 1; i + 1 < weg.size(); ++i) {
        QTest::mouseMove(&skala, weg[i]);
        QCOMPARE(skala.zieht(), std::optional<double>(unterwegs[i - 1]));
        QCOMPARE(skala.gezeigt(), unterwegs[i - 1]);
    }
    QVERIFY(gespult.isEmpty());
    QTest::mouseRelease(&skala, Qt::LeftButton, {}, weg.last());
    QCOMPARE(gespult, QList<double>{ziel});
    QCOMPARE(skala.zieht(), std::nullopt);
    QCOMPARE(skala.gezeigt(), 0.1);
}

// Without a seek action the needle follows the finger and snaps back on release.
void TestKnoepfe::skalaOhneSpulen()
{
    Skala skala;
    skala.setzeHoehe(18);
    skala.resize(400, 42);
    skala.setzeAnteil(0.3);
    QTest::mousePress(&skala, Qt::LeftButton, {}, QPoint(320, 21));
    QCOMPARE(skala.gezeigt(), 0.8);
    skala.setzeAnteil(0.35); // the position ticks on underneath
    QCOMPARE(skala.gezeigt(), 0.8);
    QTest::mouseRelease(&skala, Qt::LeftButton, {}, QPoint(320, 21));
    QCOMPARE(skala.zieht(), std::nullopt);
    QCOMPARE(skala.gezeigt(), 0.35);
}

// The widget covers the strip and 12 points above and below it, also at fractional places.
void TestKnoepfe::skalaPlatz()
{
    QWidget eltern;
    eltern.resize(500, 200);
    Skala skala(&eltern);
    skala.platziere(QRectF(20.5, 50.25, 400, 11.16));
    QCOMPARE(skala.geometry(), QRect(20, 38, 401, 36));
    QCOMPARE(skala.streifen(), QRectF(0.5, 12.25, 400, 11.16));
    QCOMPARE(skala.hoehe(), 11.16);
    skala.setzeHoehe(18);
    QCOMPARE(skala.geometry(), QRect(20, 38, 401, 43));
    QCOMPARE(skala.streifen(), QRectF(0.5, 12.25, 400, 18));
}

// A wheel turned over the scale seeks nowhere, and nothing behind it takes the turn.
void TestKnoepfe::skalaRad()
{
    Skala skala;
    skala.resize(400, 40);
    int gespult = 0;
    skala.setzeSpulen([&](double) { ++gespult; });
    skala.setzeAnteil(0.3);
    for (const int winkel : {120, -120, 600}) {
        QVERIFY(drehe(skala, winkel));
        QCOMPARE(skala.gezeigt(), 0.3);
    }
    QCOMPARE(gespult, 0);
}

// ---- The key row ------------------------------------------------------------------------------

namespace {

void klicke(ChromTaste& k)
{
    QTest::mouseClick(&k, Qt::LeftButton, {}, (k.rahmen().center() - QPointF(k.pos())).toPoint());
}

} // namespace

// Shuffle toggles and lights at once, previous and next step through the list; the names are fixed.
void TestKnoepfe::reiheTasten()
{
    SpielerAnlage a;
    Spieler& s = a.s();
    Liste l(s, 4);
    Tastenreihe reihe(s);
    reihe.resize(560, 76);
    reihe.show(); // lays the row out
    using T = Tastenreihe::Taste;
    QCOMPARE(reihe.taste(T::zufall).accessibleName(), u"Zufall"_qs);
    QCOMPARE(reihe.taste(T::zurueck).accessibleName(), u"Voriger Titel"_qs);
    QCOMPARE(reihe.taste(T::vor).accessibleName(), u"Nächster Titel"_qs);
    QCOMPARE(reihe.taste(T::wiederholen).accessibleName(), u"Wiederholen"_qs);
    QCOMPARE(reihe.symbol(T::zufall), Symbol::shuffle);
    QCOMPARE(reihe.symbol(T::zurueck), Symbol::backwardFill);
    QCOMPARE(reihe.symbol(T::vor), Symbol::forwardFill);

    QVERIFY(!reihe.taste(T::zufall).an());
    klicke(reihe.taste(T::zufall));
    QVERIFY(s.zufall());
    QVERIFY(reihe.taste(T::zufall).an());
    klicke(reihe.taste(T::zufall));
    QVERIFY(!s.zufall());
    QVERIFY(!reihe.taste(T::zufall).an());
    // A change made elsewhere shows too.
    s.setzeZufall(true);
    QVERIFY(reihe.taste(T::zufall).an());
    s.setzeZufall(false);

    klicke(reihe.taste(T::vor));
    QCOMPARE(s.index(), 0);
    klicke(reihe.taste(T::vor));
    QCOMPARE(s.index(), 1);
    klicke(reihe.taste(T::zurueck));
    QCOMPARE(s.index(), 0);
    QVERIFY(!reihe.taste(T::vor).an());
    QVERIFY(!reihe.taste(T::zurueck).an());

    // Keyboard: the keys take focus from Tab only, and Space presses the focused one.
    QCOMPARE(reihe.taste(T::vor).focusPolicy(), Qt::TabFocus);
    QTest::keyClick(&reihe.taste(T::vor), Qt::Key_Space);
    QCOMPARE(s.index(), 1);
}

// The repeat key steps aus → alle → eins → aus, lit while on, with the 1 only for "eins".
void TestKnoepfe::reiheWiederholen()
{
    SpielerAnlage a;
    Spieler& s = a.s();
    Tastenreihe reihe(s);
    reihe.resize(560, 76);
    reihe.show(); // lays the row out
    ChromTaste& k = reihe.taste(Tastenreihe::Taste::wiederholen);
    const QList<std::tuple<Wiederholen, Symbol, bool>> folge{{Wiederholen::alle, Symbol::repeat, true},
                                                             {Wiederholen::eins, Symbol::repeat1, true},
                                                             {Wiederholen::aus, Symbol::repeat, false}};
    QCOMPARE(s.wiederholen(), Wiederholen::aus);
    QCOMPARE(reihe.symbol(Tastenreihe::Taste::wiederholen), Symbol::repeat);
    QVERIFY(!k.an());
    for (const auto& [modus, symbol, an] : folge) {
        klicke(k);
        QCOMPARE(s.wiederholen(), modus);
        QCOMPARE(reihe.symbol(Tastenreihe::Taste::wiederholen), symbol);
        QCOMPARE(k.an(), an);
    }
}

void TestKnoepfe::reiheZurueck_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("index");
    QTest::newRow("at 4.0 s: the previous title") << 4.0 << 0;
    QTest::newRow("at 4.1 s: the same title again") << 4.1 << 1;
}

// The previous key restarts the title only after more than 4 seconds of it.
void TestKnoepfe::reiheZurueck()
{
    QFETCH(double, position);
    QFETCH(int, index);
    SpielerAnlage a;
    Spieler& s = a.s();
    Liste l(s, 2);
    Tastenreihe reihe(s);
    reihe.resize(560, 76);
    reihe.show(); // lays the row out
    ChromTaste& vor = reihe.taste(Tastenreihe::Taste::vor);
    klicke(vor);
    klicke(vor);
    QCOMPARE(s.index(), 1);
    QTRY_VERIFY(!s.laedt() && s.dauer() == 10.0);
    s.spule(position / s.dauer());
    klicke(reihe.taste(Tastenreihe::Taste::zurueck));
    QCOMPARE(s.index(), index);
    if (index == 1)
        QCOMPARE(s.position(), 0.0);
}

void TestKnoepfe::reiheLayout_data()
{
    QTest::addColumn<qreal>("f");
    QTest::addColumn<qreal>("breite");
    QTest::newRow("f 1, wide") << 1.0 << 560.0;
    QTest::newRow("f 1, narrow") << 1.0 << 240.0;
    QTest::newRow("f 0.62") << 0.62 << 330.0;
    QTest::newRow("f 2.6") << 2.6 << 1400.0;
}

// Keys 54·f high share the width beside the knob equally, 10·f apart; the knob keeps its size.
void TestKnoepfe::reiheLayout()
{
    QFETCH(qreal, f);
    QFETCH(qreal, breite);
    SpielerAnlage a;
    QWidget eltern;
    eltern.resize(1600, 400);
    Tastenreihe reihe(a.s(), &eltern);
    reihe.setzeF(f);
    const QRectF platz(40, 100, breite, 76 * f);
    reihe.platziere(platz);
    const qreal rand = Tastenreihe::ueberstand(platz.size(), f);
    QVERIFY(rand >= 0);
    QCOMPARE(reihe.geometry(), platz.adjusted(-rand, -rand, rand, rand).toAlignedRect());

    using T = Tastenreihe::Taste;
    const qreal tastenBreite = (breite - 88 * f - 40 * f) / 4;
    const QList<T> links{T::zufall, T::zurueck};
    qreal x = platz.left();
    auto pruefe = [&](T t) {
        const QRectF r = reihe.taste(t).rahmen().translated(reihe.pos());
        QVERIFY2(std::abs(r.left() - x) < 1e-9 && std::abs(r.width() - tastenBreite) < 1e-9 &&
                     std::abs(r.height() - 54 * f) < 1e-9 && std::abs(r.center().y() - platz.center().y()) < 1e-9,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height())));
        x += tastenBreite + 10 * f;
    };
    pruefe(T::zufall);
    pruefe(T::zurueck);
    const QRectF knopf = reihe.knopf().rahmen().translated(reihe.pos());
    QVERIFY(std::abs(knopf.left() - x) < 1e-9);
    QCOMPARE(knopf.size(), QSizeF(88 * f, 76 * f));
    QCOMPARE(knopf.center().y(), platz.center().y());
    x += 88 * f + 10 * f;
    pruefe(T::vor);
    pruefe(T::wiederholen);
    QVERIFY(std::abs(x - 10 * f - platz.right()) < 1e-9);
}

void TestKnoepfe::reiheTreffer_data()
{
    QTest::addColumn<int>("fokus"); // the focused control: a key, 4 for the knob, -1 for none
    QTest::addColumn<bool>("zufall");
    QTest::newRow("resting") << -1 << false;
    QTest::newRow("shuffle lit") << -1 << true;
    QTest::newRow("previous focused") << int(Tastenreihe::Taste::zurueck) << false;
    QTest::newRow("next focused beside the lit knob") << int(Tastenreihe::Taste::vor) << true;
    QTest::newRow("knob focused") << 4 << false;
}

// Each control's widget is larger than its key (the glow), yet a click on a key's frame reaches
// that key, wherever its neighbours' widgets overlap it; and the focused control's glow is cut off by
// none of them (it lies lowest, unmasked).
void TestKnoepfe::reiheTreffer()
{
    QFETCH(int, fokus);
    QFETCH(bool, zufall);
    SpielerAnlage a;
    a.s().setzeZufall(zufall);
    Tastenreihe reihe(a.s());
    reihe.setzeF(0.62);
    reihe.resize(330, 48);
    reihe.show();
    using T = Tastenreihe::Taste;
    if (fokus >= 0) {
        QWidget* w = fokus == 4 ? static_cast<QWidget*>(&reihe.knopf()) : &reihe.taste(T(fokus));
        reihe.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&reihe));
        Tastaturfokus::shared().setzeSichtbar(true);
        w->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(Tastaturfokus::zeigt(w));
        QVERIFY(w->mask().isEmpty());
        QCOMPARE(reihe.children().indexOf(w), 0); // the lowest of the row
    }
    for (T t : {T::zufall, T::zurueck, T::vor, T::wiederholen}) {
        ChromTaste& k = reihe.taste(t);
        const QRectF r = k.rahmen();
        for (QPointF p : {r.topLeft() + QPointF(1, 1), r.bottomRight() - QPointF(1, 1), r.center()})
            QCOMPARE(reihe.childAt(p.toPoint()), &k);
    }
    const QRectF knopf = reihe.knopf().knopfRahmen().translated(reihe.knopf().pos());
    for (QPointF p : {QPointF(knopf.left() + 1, knopf.center().y()), QPointF(knopf.right() - 1, knopf.center().y())})
        QCOMPARE(reihe.childAt(p.toPoint()), &reihe.knopf());
    Tastaturfokus::shared().setzeSichtbar(false);
}

// A lit key is filled dark brown with an amber border; a resting one is chrome.
void TestKnoepfe::reiheZeichnung()
{
    SpielerAnlage a;
    Spieler& s = a.s();
    s.setzeZufall(true);
    Tastenreihe reihe(s);
    reihe.resize(560, 76);
    reihe.show(); // lays the row out
    const QImage bild = bildVon(reihe);
    const QRectF an = reihe.taste(Tastenreihe::Taste::zufall).rahmen();
    const QColor fuellung = bild.pixelColor(QPointF(an.left() + 8, an.center().y()).toPoint());
    QVERIFY2(nahe(fuellung, Color::lcdGrund, 2), qPrintable(text(fuellung)));
    const QColor rand = bild.pixelColor(QPointF(an.left() + 1, an.center().y()).toPoint());
    QVERIFY2(nahe(rand, Color::lcd, 12), qPrintable(text(rand)));

    const QRectF aus = reihe.taste(Tastenreihe::Taste::zurueck).rahmen();
    const QColor chrom = bild.pixelColor(QPointF(aus.left() + 8, aus.center().y()).toPoint());
    QVERIFY2(!nahe(chrom, Color::lcdGrund, 8) && std::abs(chrom.red() - chrom.blue()) < 3, qPrintable(text(chrom)));
    // The repeat key is off: its label is white, not amber.
    const QRectF w = reihe.taste(Tastenreihe::Taste::wiederholen).rahmen();
    QVERIFY(!nahe(bild.pixelColor(QPointF(w.left() + 8, w.center().y()).toPoint()), Color::lcdGrund, 8));
}

KLANGOR_TEST_MAIN(QApplication, TestKnoepfe)

#include "tst_knoepfe.moc"
