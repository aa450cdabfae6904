// The keys of the main screen that drive the player from wherever the focus is, the paging keys of
// the list box, and the wheel over the list.

#include "gemeinsam/FensterAnlage.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/EinstellungenAnsicht.h"
#include "ansicht/LautKnopf.h"
#include "ansicht/Listenkasten.h"
#include "ansicht/PlayerAnsicht.h"
#include "ansicht/Tastaturfokus.h"
#include "ansicht/Tastenreihe.h"
#include "bibliothek/Netz.h"
#include "plattform/Einstellungen.h"

#include <QApplication>
#include <QSettings>
#include <QWheelEvent>
#include <QtTest>

namespace {

// A window shown and active on two lists of silent titles of 60 s, the first open and its second
// title loaded (paused) at 30 s, volume at one half.
struct Tasten
{
    Tasten()
    {
        Tastaturfokus::shared().setzeSichtbar(false);
        legeTitel(baum, {u"A/a.wav"_qs, u"A/b.wav"_qs, u"A/c.wav"_qs, u"B/d.wav"_qs}, stilleWav(60));
        starteBibliothek(fenster.anlage.bibliothek, baum.wurzel());
        fenster.anlage.s().oeffne(fenster.anlage.bibliothek.ordner().constFirst());
        a().activateWindow();
    }
    PlayerAnsicht& a() { return *fenster.ansicht; }
    Spieler& s() { return fenster.anlage.s(); }
    Zeilenfeld* feld() { return a().listenkasten()->feld(); }
    // A key pressed where the focus is, as the keyboard does (the media keys have no text).
    static void taste(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), k, QString(), m);
    }

    Baum baum;
    FensterAnlage fenster{QSize(1180, 820), SpielerAnlage::echtzeit};
};

const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

} // namespace

class TestTasten : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Netz::ohneQuelle(); }
    void init() { QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear(); }

    void spielerTasten_data();
    void spielerTasten();
    void randFaelle();
    void nichtUnterDemBlatt();
    void blaettern_data();
    void blaettern();
    void escapeZuDenListen();
    void rad();
};

void TestTasten::spielerTasten_data()
{
    QTest::addColumn<QString>("fokus"); // where the focus is: "rast", "knopf", "liste", "schalter"
    QTest::addColumn<int>("taste");
    QTest::addColumn<int>("mod");
    QTest::addColumn<bool>("spieltVorher");
    QTest::addColumn<int>("index");         // afterwards
    QTest::addColumn<double>("position");   // afterwards, -1: not checked
    QTest::addColumn<double>("laut");
    QTest::addColumn<bool>("spielt");          // a step to another title keeps playing or paused

    QTest::newRow("Ctrl+Right: next title") << u"rast"_qs << int(Qt::Key_Right) << int(ctrl) << false << 2 << -1.0 << 0.5 << false;
    QTest::newRow("Ctrl+Right on the knob") << u"knopf"_qs << int(Qt::Key_Right) << int(ctrl) << false << 2 << -1.0 << 0.5 << false;
    QTest::newRow("Ctrl+Right in the list") << u"liste"_qs << int(Qt::Key_Right) << int(ctrl) << false << 2 << -1.0 << 0.5 << false;
    QTest::newRow("Ctrl+Left after 4 s: title again") << u"rast"_qs << int(Qt::Key_Left) << int(ctrl) << false << 1 << 0.0 << 0.5 << false;
    QTest::newRow("Ctrl+Shift+Right: 10 s on") << u"schalter"_qs << int(Qt::Key_Right) << int(ctrlShift) << false << 1 << 40.0 << 0.5 << false;
    QTest::newRow("Ctrl+Shift+Left: 10 s back") << u"liste"_qs << int(Qt::Key_Left) << int(ctrlShift) << false << 1 << 20.0 << 0.5 << false;
    QTest::newRow("Ctrl+Up: 5 % louder") << u"rast"_qs << int(Qt::Key_Up) << int(ctrl) << false << 1 << 30.0 << 0.55 << false;
    QTest::newRow("Ctrl+Down on the knob: 5 % quieter") << u"knopf"_qs << int(Qt::Key_Down) << int(ctrl) << false << 1 << 30.0 << 0.45 << false;
    QTest::newRow("media play") << u"rast"_qs << int(Qt::Key_MediaPlay) << 0 << false << 1 << -1.0 << 0.5 << true;
    QTest::newRow("media play while playing") << u"rast"_qs << int(Qt::Key_MediaPlay) << 0 << true << 1 << -1.0 << 0.5 << true;
    QTest::newRow("media pause") << u"liste"_qs << int(Qt::Key_MediaPause) << 0 << true << 1 << -1.0 << 0.5 << false;
    QTest::newRow("media pause while paused") << u"rast"_qs << int(Qt::Key_MediaPause) << 0 << false << 1 << 30.0 << 0.5 << false;
    QTest::newRow("media toggle plays") << u"knopf"_qs << int(Qt::Key_MediaTogglePlayPause) << 0 << false << 1 << -1.0 << 0.5 << true;
    QTest::newRow("media toggle pauses") << u"rast"_qs << int(Qt::Key_MediaTogglePlayPause) << 0 << true << 1 << -1.0 << 0.5 << false;
    QTest::newRow("media next") << u"schalter"_qs << int(Qt::Key_MediaNext) << 0 << false << 2 << -1.0 << 0.5 << false;
    QTest::newRow("media previous after 4 s") << u"rast"_qs << int(Qt::Key_MediaPrevious) << 0 << false << 1 << 0.0 << 0.5 << false;
    QTest::newRow("media stop") << u"rast"_qs << int(Qt::Key_MediaStop) << 0 << true << 1 << -1.0 << 0.5 << false;
}

// Each key does the same wherever the focus is on the main screen.
void TestTasten::spielerTasten()
{
    QFETCH(QString, fokus);
    QFETCH(int, taste);
    QFETCH(int, mod);
    QFETCH(bool, spieltVorher);
    Tasten t;
    QVERIFY(QTest::qWaitForWindowActive(&t.a()));
    t.s().setzeLautstaerke(0.5);
    t.s().spiele(1);
    QTRY_VERIFY(t.s().dauer() > 59);
    if (!spieltVorher)
        t.s().pause();
    t.s().spule(0.5);
    QTRY_VERIFY(std::abs(t.s().position() - 30) < 0.5);
    if (fokus == u"knopf")
        t.a().tastenreihe()->findChild<LautKnopf*>()->setFocus(Qt::TabFocusReason);
    else if (fokus == u"liste")
        t.feld()->setFocus(Qt::TabFocusReason);
    else if (fokus == u"schalter")
        t.a().listenSchalter()->setFocus(Qt::TabFocusReason);
    else
        t.a().setFocus();

    QWidget* vorher = QApplication::focusWidget();

    Tasten::taste(Qt::Key(taste), Qt::KeyboardModifiers(mod));
    QFETCH(int, index);
    QFETCH(double, position);
    QFETCH(double, laut);
    QFETCH(bool, spielt);
    QTRY_COMPARE(t.s().index(), std::optional<int>(index));
    QTRY_COMPARE(t.s().spielt(), spielt);
    if (position >= 0)
        QVERIFY2(std::abs(t.s().position() - position) < 0.5, qPrintable(QString::number(t.s().position())));
    QVERIFY(std::abs(t.s().lautstaerke() - laut) < 1e-9);
    // A change of the volume shows on the display, as the knob's wheel does.
    if (laut != 0.5)
        QVERIFY(t.s().lautZeigen());
    // The key left the focus where it was.
    QCOMPARE(QApplication::focusWidget(), vorher);
}

// The jump stays within the title; the volume within 0 … 1.
void TestTasten::randFaelle()
{
    Tasten t;
    QVERIFY(QTest::qWaitForWindowActive(&t.a()));
    t.s().spiele(1);
    QTRY_VERIFY(t.s().dauer() > 59);
    t.s().pause();
    t.s().spule(5.0 / 60);
    Tasten::taste(Qt::Key_Left, ctrlShift);
    QTRY_VERIFY(t.s().position() < 0.5);
    QCOMPARE(t.s().index(), std::optional<int>(1));
    t.s().setzeLautstaerke(0.98);
    Tasten::taste(Qt::Key_Up, ctrl);
    QCOMPARE(t.s().lautstaerke(), 1.0);
    t.s().setzeLautstaerke(0.03);
    Tasten::taste(Qt::Key_Down, ctrl);
    QCOMPARE(t.s().lautstaerke(), 0.0);
}

// Under the settings page the Ctrl keys do nothing (the page keeps its own keys); closed again, they
// work.
void TestTasten::nichtUnterDemBlatt()
{
    Tasten t;
    QVERIFY(QTest::qWaitForWindowActive(&t.a()));
    t.s().setzeLautstaerke(0.5);
    t.a().oeffneEinstellungen();
    for (int i = 0; i < 2; ++i) {
        Tasten::taste(Qt::Key_Right, ctrl);
        Tasten::taste(Qt::Key_Up, ctrl);
        Tasten::taste(Qt::Key_Tab);
    }
    QCOMPARE(t.s().index(), std::optional<int>());
    QCOMPARE(t.s().lautstaerke(), 0.5);
    QVERIFY(t.a().einstellungen());
    t.a().schliesseEinstellungen();
    Tasten::taste(Qt::Key_Up, ctrl);
    QCOMPARE(t.s().lautstaerke(), 0.55);
}

void TestTasten::blaettern_data()
{
    QTest::addColumn<bool>("inDerListe"); // the list has the focus, else the screen itself
    QTest::addColumn<int>("taste");
    QTest::addColumn<int>("zeile");       // the focused row afterwards (in the list), from row 100
    QTest::addColumn<int>("versatz");     // -1: one page further than before; -2: one page back
    QTest::newRow("Page Down in the list") << true << int(Qt::Key_PageDown) << 1 << 0;
    QTest::newRow("Page Up in the list") << true << int(Qt::Key_PageUp) << -1 << 0;
    QTest::newRow("Home in the list") << true << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("End in the list") << true << int(Qt::Key_End) << 2 << 0;
    QTest::newRow("Page Down on the screen") << false << int(Qt::Key_PageDown) << 0 << -1;
    QTest::newRow("Page Up on the screen") << false << int(Qt::Key_PageUp) << 0 << -2;
    QTest::newRow("Home on the screen") << false << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("End on the screen") << false << int(Qt::Key_End) << 0 << 1;
}

// Page Up and Down move the focused row by a page, Home and End to the first and the last; with the
// focus on the screen itself they scroll the list without giving it the focus. `zeile` 1 and -1 mean
// one page down and up from row 100, 2 the last row; `versatz` 0 and 1 the top and the bottom.
void TestTasten::blaettern()
{
    QFETCH(bool, inDerListe);
    QFETCH(int, taste);
    QFETCH(int, zeile);
    QFETCH(int, versatz);
    Tasten t;
    QVERIFY(QTest::qWaitForWindowActive(&t.a()));
    QStringList titel;
    for (int i = 0; i < 3000; ++i)
        titel.append(u"/nirgends/%1.mp3"_qs.arg(i));
    t.s().oeffne(Ordner{u"gross"_qs, u"Groß"_qs, titel});
    Zeilenfeld* feld = t.feld();
    QTRY_COMPARE(feld->raster().anzahl, 3000);
    const int seite = std::max(1, int(feld->height() / feld->raster().takt()) - 1);
    feld->scrolleZu(feld->raster().oberkante(100));
    const int vorher = feld->versatz();
    if (inDerListe) {
        feld->setFocus(Qt::TabFocusReason);
        feld->setzeFokusZeile(100);
    } else {
        t.a().setFocus();
    }
    Tasten::taste(Qt::Key(taste));
    if (inDerListe) {
        const int erwartet = zeile == 1 ? 100 + seite : zeile == -1 ? 100 - seite : zeile == 2 ? 2999 : 0;
        QCOMPARE(feld->fokusZeile(), std::optional<int>(erwartet));
        QVERIFY(feld->sichtbareZeilen().first <= erwartet && erwartet <= feld->sichtbareZeilen().second);
        return;
    }
    QCOMPARE(QApplication::focusWidget(), &t.a());
    const int erwartet = versatz == -1 ? vorher + feld->leiste()->pageStep()
        : versatz == -2                ? vorher - feld->leiste()->pageStep()
        : versatz == 1                 ? feld->leiste()->maximum()
                                       : 0;
    QCOMPARE(feld->versatz(), erwartet);
}

// Escape in the titles goes back to the lists, with the focus on the open list's row; in the lists it
// does nothing more.
void TestTasten::escapeZuDenListen()
{
    Tasten t;
    QVERIFY(QTest::qWaitForWindowActive(&t.a()));
    Listenkasten* k = t.a().listenkasten();
    QVERIFY(!k->zeigtOrdner());
    t.feld()->setFocus(Qt::TabFocusReason);
    Tasten::taste(Qt::Key_Escape);
    QVERIFY(k->zeigtOrdner());
    QVERIFY(t.feld()->hasFocus());
    QCOMPARE(t.feld()->fokusZeile(), std::optional<int>(0));
    Tasten::taste(Qt::Key_Escape);
    QVERIFY(k->zeigtOrdner());
    QVERIFY(t.s().ordner().has_value());
}

// A wheel notch moves the desktop's lines per notch in whole rows: 60 notches over 3,000 titles move
// 180 rows (with three lines a notch); a touchpad's pixels move pixels.
void TestTasten::rad()
{
    Tasten t;
    QVERIFY(QTest::qWaitForWindowActive(&t.a()));
    QStringList titel;
    for (int i = 0; i < 3000; ++i)
        titel.append(u"/nirgends/%1.mp3"_qs.arg(i));
    t.s().oeffne(Ordner{u"gross"_qs, u"Groß"_qs, titel});
    Zeilenfeld* feld = t.feld();
    QTRY_COMPARE(feld->raster().anzahl, 3000);
    feld->scrolleZu(0);
    const QPointF mitte(feld->width() / 2.0, feld->height() / 2.0);
    const auto drehe = [&](QPoint pixel, QPoint winkel) {
        QWheelEvent e(mitte, feld->mapToGlobal(mitte), pixel, winkel, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(feld, &e);
    };
    for (int i = 0; i < 60; ++i)
        drehe({}, QPoint(0, -120));
    const qreal zeilen = feld->versatz() / feld->raster().takt();
    QVERIFY2(std::abs(zeilen - 60.0 * QApplication::wheelScrollLines()) < 1, qPrintable(QString::number(zeilen)));
    const int vorher = feld->versatz();
    drehe(QPoint(0, -7), QPoint(0, -20));
    QCOMPARE(feld->versatz(), vorher + 7);
}

KLANGOR_TEST_MAIN(QApplication, TestTasten)
#include "tst_tasten.moc"
