// The list box's scroll thumb as it is drawn: long enough to grab on a long list (three rows, at
// least 24 points, at most half its track), as long as the view's share on a short one, wide enough
// to hit, inside the box's border, bright against the dark box, and brighter under the pointer and
// while held. Run at the display scales people use (see CMakeLists.txt): the lengths are the same
// in points at every scale.

#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/Listenkasten.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/Zeilenfeld.h"
#include "plattform/Schriften.h"

#include <QtTest>

#include <memory>

namespace {

// A box on a library of one small list, with a list of `titel` titles open in the player (titles
// that need not exist: the box only shows their names).
struct Aufbau
{
    Aufbau(int titel, qreal f, QSize groesse)
    {
        legeTitel(baum, {u"A/a.mp3"_qs});
        starteBibliothek(anlage.bibliothek, baum.wurzel());
        QStringList pfade;
        for (int i = 0; i < titel; ++i)
            pfade.append(u"/nirgends/%1.mp3"_qs.arg(i));
        anlage.s().oeffne(Ordner{u"lang"_qs, u"Lang"_qs, pfade});
        kasten = std::make_unique<Listenkasten>(anlage.s(), anlage.bibliothek, anlage.tags);
        kasten->setzeF(f);
        kasten->resize(groesse);
        kasten->show();
    }
    Zeilenfeld* feld() { return kasten->feld(); }
    QScrollBar* leiste() { return feld()->leiste(); }
    // The bar's place in the box.
    QRect leistenRahmen() { return QRect(leiste()->mapTo(kasten.get(), QPoint(0, 0)), leiste()->size()); }

    Baum baum;
    SpielerAnlage anlage;
    std::unique_ptr<Listenkasten> kasten;
};

int grau(QRgb p)
{
    return (qRed(p) + qGreen(p) + qBlue(p)) / 3;
}

// The thumb as drawn in the box's picture: its length and width in points, how bright it is on
// average and how bright the box's ground is beside it.
struct Griffbild
{
    qreal laenge = 0;
    qreal breite = 0;
    int hell = 0;
    int grund = 0;
};

Griffbild miss(Aufbau& k)
{
    const QImage bild = k.kasten->grab().toImage();
    const qreal dpr = bild.devicePixelRatio();
    const QRect bar = k.leistenRahmen();
    auto pixel = [&](qreal x, qreal y) { return bild.pixel(int(x * dpr), int(y * dpr)); };
    constexpr int schwelle = 90; // the box's ground is white 0.05 to 0.13, the thumb far brighter
    Griffbild g;
    const qreal mitteX = bar.left() + bar.width() / 2.0;
    qreal oben = -1;
    int summe = 0;
    for (int py = int(bar.top() * dpr); py < int((bar.bottom() + 1) * dpr); ++py) {
        const QRgb p = bild.pixel(int(mitteX * dpr), py);
        if (grau(p) > schwelle) {
            if (oben < 0)
                oben = py / dpr;
            g.laenge += 1 / dpr;
            summe += grau(p);
        }
    }
    if (g.laenge > 0)
        g.hell = int(summe / (g.laenge * dpr));
    const qreal mitteY = oben + g.laenge / 2;
    // Across the bar and the pixel clear of it on each side (the rows and the box's border beyond).
    for (int px = int((bar.left() - 1) * dpr); px < int((bar.right() + 2) * dpr); ++px) {
        if (grau(bild.pixel(px, int(mitteY * dpr))) > schwelle)
            g.breite += 1 / dpr;
    }
    g.grund = grau(pixel(bar.left() - 6, mitteY));
    return g;
}

} // namespace

class TestRollgriff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Schriften::laden(); }

    void laenge_data();
    void laenge();
    void zeigerUndGriff();
};

void TestRollgriff::laenge_data()
{
    QTest::addColumn<int>("titel");
    QTest::addColumn<qreal>("f");
    QTest::addColumn<QSize>("groesse");

    // The box of the main screen at 1180 × 820 is 558 × 760 at f = 1.372.
    for (const qreal f : {0.62, 1.0, 1.372, 2.0, 2.6})
        QTest::addRow("3000 titles, f %g", f) << 3000 << f << QSizeF(407 * f, 554 * f).toSize();
    QTest::newRow("20 titles: the view's share") << 20 << 1.0 << QSize(407, 554);
    QTest::newRow("a low box: half the track") << 3000 << 1.0 << QSize(407, 240);
}

void TestRollgriff::laenge()
{
    QFETCH(int, titel);
    QFETCH(qreal, f);
    QFETCH(QSize, groesse);
    Aufbau k(titel, f, groesse);
    QVERIFY(QTest::qWaitForWindowExposed(k.kasten.get()));
    QTRY_COMPARE(k.feld()->raster().anzahl, titel);
    QVERIFY(k.leiste()->isVisible());

    const Zeilenraster& r = k.feld()->raster();
    const qreal spur = k.leiste()->height();
    const qreal anteil = spur * k.leiste()->pageStep() / (k.leiste()->maximum() + k.leiste()->pageStep());
    const qreal mindestens = std::min(std::max(24.0, 3 * r.takt()), spur / 2);
    const qreal erwartet = std::max(anteil, mindestens);
    const Griffbild g = miss(k);
    const QByteArray text = QStringLiteral("length %1 (expected %2, track %3), width %4, thumb %5 on ground %6")
                                .arg(g.laenge).arg(erwartet).arg(spur).arg(g.breite).arg(g.hell).arg(g.grund).toUtf8();
    QVERIFY2(std::abs(g.laenge - erwartet) <= 1.5, text.constData());
    // Never shorter than 24 points at this f (three rows are longer still) where the track allows.
    if (spur >= 48 * f)
        QVERIFY2(g.laenge >= 24 * f - 1, text.constData());
    // Wide enough to hit, inside the box's border, and clearly brighter than the box.
    QVERIFY2(g.breite >= Griff::schmalstens - 1, text.constData());
    QVERIFY2(k.leistenRahmen().right() < k.kasten->width() - 3 * f, text.constData());
    QVERIFY2(g.hell - g.grund >= 100, text.constData());
}

// Under the pointer the thumb lights up a little, while held more; dragging it scrolls the list.
void TestRollgriff::zeigerUndGriff()
{
    Aufbau k(3000, 1.372, QSize(558, 760));
    QVERIFY(QTest::qWaitForWindowExposed(k.kasten.get()));
    QTRY_COMPARE(k.feld()->raster().anzahl, 3000);
    const Griffbild ruhe = miss(k);
    const QPoint griff(k.leiste()->width() / 2, int(ruhe.laenge / 2));
    // The pointer comes onto the thumb, as the application tells the bar of it (the pointer of a
    // screen without a window system is not always where a test moves it).
    k.leiste()->setAttribute(Qt::WA_UnderMouse);
    QHoverEvent bewegt(QEvent::HoverMove, QPointF(griff), QPointF(griff), QPointF(griff));
    QCoreApplication::sendEvent(k.leiste(), &bewegt);
    const int zeiger = miss(k).hell;
    QVERIFY(zeiger > ruhe.hell + 5);
    QTest::mousePress(k.leiste(), Qt::LeftButton, {}, griff);
    QVERIFY(miss(k).hell > zeiger + 5);
    QTest::mouseMove(k.leiste(), griff + QPoint(0, 200));
    QTest::mouseRelease(k.leiste(), Qt::LeftButton, {}, griff + QPoint(0, 200));
    QVERIFY(k.feld()->versatz() > 0);
}

QTEST_MAIN(TestRollgriff)
#include "tst_rollgriff.moc"
