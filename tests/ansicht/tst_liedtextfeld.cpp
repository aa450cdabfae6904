// The lyrics on the display: the line being sung lit at its time and at once after a jump, no timer
// while paused, the field repainted alone, lyrics without times scrolled by the wheel, and nothing
// shown (and nothing moved) where the field holds fewer than two lines.

#include "gemeinsam/Baum.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/Display.h"
#include "ansicht/Liedtextfeld.h"
#include "ansicht/Palette.h"
#include "ansicht/Skala.h"
#include "spieler/Spieler.h"
#include "titel/Liedtexte.h"

#include <QApplication>
#include <QPaintEvent>
#include <QtTest>

namespace {

// The brightest amber of a row of the display as painted (0..255 in the red channel).
int hellsteIn(const QImage& bild, const QRect& r)
{
    int h = 0;
    for (int y = std::max(0, r.top()); y <= std::min(bild.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(bild.width() - 1, r.right()); ++x)
            h = std::max(h, qRed(bild.pixel(x, y)));
    return h;
}

// The rectangles the display was asked to repaint.
struct Maler : QObject
{
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            teile.append(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
    QList<QRect> teile;
};

const QByteArray getaktet = "[ti:Probe]\n[00:00.30]Erste Zeile\n[00:00.90]Zweite Zeile\n[00:12.00]Dritte Zeile\n"
                            "[00:16.00]Vierte Zeile\n[00:40.00]Nach dem Ende";

// A display of its own, at scale 1 and 560 points wide, on a player that reads lyrics; shown once
// `zeige` has given it its height.
struct Buehne
{
    explicit Buehne(SpielerAnlage::Takt takt)
        : a(takt, [this](Spieler::Umgebung& u) { u.liedtexte = &texte; })
        , d(new Ansicht::Display(a.s(), &fenster))
    {
        d->setzeF(1.0);
    }
    bool zeige(int hoehe)
    {
        d->resize(560, hoehe);
        fenster.resize(d->size());
        fenster.show();
        return QTest::qWaitForWindowExposed(&fenster);
    }

    Liedtexte texte;
    SpielerAnlage a;
    QWidget fenster;
    Ansicht::Display* d;
};

} // namespace

class TestLiedtextfeld : public QObject
{
    Q_OBJECT

private slots:
    void zeileZurZeitUndNachSprung();
    void felderGroesse_data();
    void felderGroesse();
    void ungetaktetMitRad();
};

void TestLiedtextfeld::zeileZurZeitUndNachSprung()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/a.wav"_qs}, stilleWav(20));
    baum.lege(u"L/a.lrc"_qs, getaktet);
    Buehne b(SpielerAnlage::echtzeit);
    Spieler& s = b.a.s();
    Ansicht::Display* d = b.d;
    QVERIFY(b.zeige(330));
    Ansicht::Liedtextfeld* feld = d->liedtextfeld();
    Maler maler;
    d->installEventFilter(&maler);

    s.spiele(0, liste(u"L"_qs, pfade));
    QTRY_VERIFY(feld->isVisible());
    QVERIFY(feld->zeilenPlatz() >= 4);
    // The lines come at their times by themselves.
    QTRY_COMPARE(feld->zeile(), 0);
    const int hell = feld->hellImFeld();
    QVERIFY(hell >= 1);
    QTRY_VERIFY(s.dauer() > 0);
    maler.teile.clear();
    QCOMPARE(feld->gezeigt().at(hell), u"ERSTE ZEILE"_qs);
    QTRY_COMPARE(feld->zeile(), 1);
    // Not before its time.
    QVERIFY2(s.position() >= 0.9, qPrintable(QString::number(s.position())));
    QCOMPARE(feld->gezeigt().at(hell), u"ZWEITE ZEILE"_qs);
    QCOMPARE(feld->gezeigt().at(hell - 1), u"ERSTE ZEILE"_qs);
    QCOMPARE(feld->gezeigt().at(hell + 1), u"DRITTE ZEILE"_qs);
    QVERIFY(feld->wartet());
    // What moved on is painted in the field alone (the time row and the scale have their own ticks).
    QTRY_VERIFY(!maler.teile.isEmpty());
    const QRect erlaubt = feld->geometry() | d->zeitZeile().toAlignedRect().adjusted(-2, -2, 2, 2)
        | d->skala()->geometry();
    for (const QRect& r : std::as_const(maler.teile))
        QVERIFY2(erlaubt.contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));

    // The lit line is brighter than the dim ones around it, on the screen.
    const QImage bild = b.fenster.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto zeileAmSchirm = [&](int i) { return feld->reihe(i).translated(feld->pos()).toAlignedRect(); };
    const int hellRot = hellsteIn(bild, zeileAmSchirm(hell));
    QVERIFY(hellRot > 200);
    QVERIFY(hellsteIn(bild, zeileAmSchirm(hell + 1)) < hellRot * 3 / 4);
    QVERIFY(hellsteIn(bild, zeileAmSchirm(hell - 1)) < hellRot * 3 / 4);

    // Paused, nothing waits; a jump while paused shows its line at once, also one back.
    s.pause();
    QVERIFY(!feld->wartet());
    s.spule(13.0 / 20.0);
    QTRY_COMPARE(feld->zeile(), 2);
    QVERIFY(!feld->wartet());
    s.spule(0.5 / 20.0);
    QTRY_COMPARE(feld->zeile(), 0);
    s.spule(0.1 / 20.0);
    QTRY_COMPARE(feld->zeile(), -1);
    QCOMPARE(feld->hellImFeld(), -1);
    // Playing on from the last line's time within the title: nothing further to wait for.
    s.spule(17.0 / 20.0);
    QTRY_COMPARE(feld->zeile(), 3);
    s.weiter();
    QTRY_VERIFY(s.spielt());
    QTRY_VERIFY(feld->wartet()); // the line after the end is still ahead
    // Hidden, nothing waits either.
    b.fenster.hide();
    QVERIFY(!feld->wartet());
    s.pause();
}

void TestLiedtextfeld::felderGroesse_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("hoehe"); // above the least the display needs
    QTest::addColumn<bool>("gezeigt");
    const QString lang = u"Ein Titel so lang dass er drei Zeilen braucht und mehr als das noch dazu, denn er nimmt und nimmt kein Ende, bis die dritte Zeile voll ist"_qs;
    QTest::newRow("kleinste, Titel in drei Zeilen") << lang << 0 << false;
    QTest::newRow("eine Zeile frei") << lang << 12 << false;
    QTest::newRow("Platz für zwei") << lang << 45 << true;
    QTest::newRow("kleinste, kurzer Titel: neben dem Bild") << u"Kurz"_qs << 0 << true;
    QTest::newRow("groß") << u"Kurz"_qs << 600 << true;
}

void TestLiedtextfeld::felderGroesse()
{
    QFETCH(QString, name);
    QFETCH(int, hoehe);
    QFETCH(bool, gezeigt);
    Baum baum;
    QVERIFY(name.size() < 200);
    const QStringList pfade = legeTitel(baum, {name + u".wav", name + u" 2.wav"}, stilleWav(20));
    baum.lege(name + u".lrc", getaktet);
    Buehne b(SpielerAnlage::taktlos);
    Spieler& s = b.a.s();
    Ansicht::Display* d = b.d;
    d->resize(560, 10);
    QVERIFY(b.zeige(d->mindestHoehe(560) + hoehe));

    // Without lyrics, then with: nothing else on the display moves.
    s.spiele(1, liste(u"L"_qs, pfade));
    s.pause();
    const QRectF skala = d->skalaStreifen(), zeit = d->zeitZeile(), bild = d->bildRahmen();
    const int mindest = d->mindestHoehe(560);
    QVERIFY(!d->liedtextfeld()->isVisible());
    s.spiele(0);
    s.pause();
    QTRY_VERIFY(!s.liedtext().leer());
    QVERIFY(d->kopfZeilen().size() == (name.size() > 100 ? 3 : 1));
    QVERIFY2(d->liedtextfeld()->isVisible() == gezeigt,
             qPrintable(QStringLiteral("Feld %1 hoch, %2 Zeilen").arg(d->liedFeld().height()).arg(d->liedtextfeld()->zeilenPlatz())));
    QCOMPARE(d->skalaStreifen(), skala);
    QCOMPARE(d->zeitZeile(), zeit);
    QCOMPARE(d->bildRahmen(), bild);
    QCOMPARE(d->mindestHoehe(560), mindest);
    if (gezeigt) {
        QVERIFY(d->liedtextfeld()->zeilenPlatz() >= 2);
        // The field lies between the head lines and the scale.
        QVERIFY(d->liedFeld().bottom() < skala.top());
        QVERIFY(d->liedFeld().left() > bild.right());
    }
}

void TestLiedtextfeld::ungetaktetMitRad()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/a.wav"_qs, u"L/b.wav"_qs}, stilleWav(20));
    baum.lege(u"L/b.lrc"_qs, "Andere\nZeilen\nals vorher");
    QByteArray text;
    for (int i = 1; i <= 30; ++i)
        text += "Zeile " + QByteArray::number(i) + '\n';
    baum.lege(u"L/a.lrc"_qs, text);
    Buehne b(SpielerAnlage::echtzeit);
    Spieler& s = b.a.s();
    Ansicht::Display* d = b.d;
    QVERIFY(b.zeige(330));
    s.spiele(0, liste(u"L"_qs, pfade));
    Ansicht::Liedtextfeld* feld = d->liedtextfeld();
    QTRY_VERIFY(feld->isVisible());
    // From the top, none lit, no timer even while playing.
    QTRY_VERIFY(s.spielt());
    QCOMPARE(feld->gezeigt().constFirst(), u"ZEILE 1"_qs);
    QCOMPARE(feld->hellImFeld(), -1);
    QVERIFY(!feld->wartet());

    const auto rad = [&](int grad) {
        const QPointF ort = feld->rect().center();
        QWheelEvent e(ort, feld->mapToGlobal(ort), QPoint(), QPoint(0, grad), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(feld, &e);
    };
    const int schritt = QApplication::wheelScrollLines();
    rad(-120);
    QCOMPARE(feld->rolle(), schritt);
    QCOMPARE(feld->gezeigt().constFirst(), QStringLiteral("ZEILE %1").arg(schritt + 1));
    // Half notches add up; the end and the start hold.
    rad(60);
    QCOMPARE(feld->rolle(), schritt);
    rad(60);
    QCOMPARE(feld->rolle(), 0);
    rad(120);
    QCOMPARE(feld->rolle(), 0);
    for (int i = 0; i < 40; ++i)
        rad(-120);
    QCOMPARE(feld->rolle(), 30 - feld->zeilenPlatz());
    QCOMPARE(feld->gezeigt().constLast(), u"ZEILE 30"_qs);
    // Another title's lyrics start from the top.
    s.vor();
    QTRY_COMPARE(feld->gezeigt().constFirst(), u"ANDERE"_qs);
    QCOMPARE(feld->rolle(), 0);
    s.pause();
}

KLANGOR_TEST_MAIN(QApplication, TestLiedtextfeld)
#include "tst_liedtextfeld.moc"
