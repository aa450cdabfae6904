// The window as a desktop user drives it with keyboard and mouse: when the focused look shows, what
// Space and Enter press, and the settings page as the only thing that takes input while it is open.

#include "gemeinsam/FensterAnlage.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/AngleichenZeile.h"
#include "ansicht/ChromStil.h"
#include "ansicht/EinstellungenAnsicht.h"
#include "ansicht/LautKnopf.h"
#include "ansicht/LiedtextReihe.h"
#include "ansicht/PlayerAnsicht.h"
#include "ansicht/Tastaturfokus.h"
#include "ansicht/Tastenreihe.h"
#include "bibliothek/Netz.h"
#include "plattform/Einstellungen.h"

#include <QApplication>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

// A window shown and active, on a library of one list of silent titles, open in the player.
struct Bedienung
{
    Bedienung()
    {
        Tastaturfokus::shared().setzeSichtbar(false);
        legeTitel(baum, {u"A/a.wav"_qs, u"A/b.wav"_qs}, stilleWav(10));
        starteBibliothek(fenster.anlage.bibliothek, baum.wurzel());
        fenster.anlage.s().oeffne(fenster.anlage.bibliothek.ordner().constFirst());
        a().activateWindow();
    }
    PlayerAnsicht& a() { return *fenster.ansicht; }
    Spieler& s() { return fenster.anlage.s(); }
    // A key pressed where the focus is, as the keyboard does.
    static void taste(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(QApplication::focusWidget(), k, m); }
    void klickeAuf(QWidget* w, QPointF wo) { QTest::mouseClick(w, Qt::LeftButton, {}, wo.toPoint()); }

    Baum baum;
    FensterAnlage fenster{QSize(1180, 820), SpielerAnlage::echtzeit};
};

// The controls of the window that show a focused look now.
QStringList fokussiertAussehend(QWidget& fenster)
{
    QStringList namen;
    for (ChromTaste* k : fenster.findChildren<ChromTaste*>()) {
        if (k->zustand().fokus > 0 || k->schein() == ChromStil::Schein::fokus)
            namen.append(k->accessibleName());
    }
    for (LautKnopf* k : fenster.findChildren<LautKnopf*>()) {
        if (k->schein() == ChromStil::Schein::fokus)
            namen.append(u"Knopf"_qs);
    }
    return namen;
}

} // namespace

class TestBedienung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Netz::ohneQuelle(); }
    void init() { QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear(); }

    void regeln_data();
    void regeln();
    void nichtsLeuchtetOhneTastatur();
    void leertaste_data();
    void leertaste();
    void blatt();
    void blattEscape_data();
    void blattEscape();
    void blattMitMausZu();
};

void TestBedienung::regeln_data()
{
    QTest::addColumn<int>("taste");
    QTest::addColumn<int>("mod");
    QTest::addColumn<bool>("zeigt");
    QTest::addColumn<bool>("drueckt");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << true << false;
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true << false;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << true << false;
    QTest::newRow("Left on the keypad") << int(Qt::Key_Left) << int(Qt::KeypadModifier) << true << false;
    QTest::newRow("Ctrl+Tab belongs to someone else") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << false << false;
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << false << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << false << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << true;
    QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << int(Qt::ControlModifier) << false << false;
    QTest::newRow("a letter") << int(Qt::Key_Q) << 0 << false << false;
}

// Which keys show the focused look and which press the focused control.
void TestBedienung::regeln()
{
    QFETCH(int, taste);
    QFETCH(int, mod);
    const QKeyEvent e(QEvent::KeyPress, taste, Qt::KeyboardModifiers(mod));
    QTEST(Tastaturfokus::zeigtAn(e), "zeigt");
    QTEST(Tastaturfokus::drueckt(e), "drueckt");
}

// At start-up and after a click nothing looks focused; Tab and the arrow keys bring the look, a click
// takes it away again and leaves the focus on the screen.
void TestBedienung::nichtsLeuchtetOhneTastatur()
{
    Bedienung b;
    QVERIFY(QTest::qWaitForWindowActive(&b.a()));
    QCOMPARE(QApplication::focusWidget(), &b.a());
    QCOMPARE(fokussiertAussehend(b.a()), QStringList());

    // The first click into the window, on the plate beside the keys.
    b.klickeAuf(&b.a(), QPointF(b.a().width() / 2.0, 8));
    QCOMPARE(QApplication::focusWidget(), &b.a());
    QCOMPARE(fokussiertAussehend(b.a()), QStringList());

    Bedienung::taste(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), b.a().listenSchalter());
    QTRY_COMPARE(b.a().listenSchalter()->zustand().fokus, 1.0);
    QCOMPARE(fokussiertAussehend(b.a()), QStringList{u"Titelliste ausblenden"_qs});
    Bedienung::taste(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), b.a().ordnerTaste());
    QTRY_COMPARE(b.a().listenSchalter()->zustand().fokus, 0.0);

    // A click on a key presses it and leaves nothing focused-looking behind.
    ChromTaste& zufall = b.a().tastenreihe()->taste(Tastenreihe::Taste::zufall);
    b.klickeAuf(&zufall, zufall.rahmen().center() - QPointF(zufall.pos()));
    QVERIFY(b.s().zufall());
    QVERIFY(!Tastaturfokus::shared().sichtbar());
    QTRY_COMPARE(fokussiertAussehend(b.a()), QStringList());

    // From the screen the arrow keys enter the controls: Right the first, Left the last.
    b.a().setFocus();
    Bedienung::taste(Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), b.a().listenSchalter());
    QVERIFY(Tastaturfokus::shared().sichtbar());
    b.a().setFocus();
    Bedienung::taste(Qt::Key_Left);
    QVERIFY(QApplication::focusWidget() != b.a().listenSchalter());
    QVERIFY(b.a().listenkasten()->isAncestorOf(QApplication::focusWidget()));
}

void TestBedienung::leertaste_data()
{
    QTest::addColumn<bool>("mitTab");  // the focus came to the list switch by Tab (its look shows)
    QTest::addColumn<int>("taste");
    QTest::addColumn<bool>("spielt");  // afterwards
    QTest::addColumn<bool>("liste");
    QTest::newRow("Space without the look plays") << false << int(Qt::Key_Space) << true << true;
    QTest::newRow("Enter without the look does nothing") << false << int(Qt::Key_Return) << false << true;
    QTest::newRow("Space with the look presses the switch") << true << int(Qt::Key_Space) << false << false;
    QTest::newRow("Enter with the look presses the switch") << true << int(Qt::Key_Return) << false << false;
}

// Space and Enter press the focused control only while its look shows; otherwise Space toggles
// playback, also when a control holds the focus unseen.
void TestBedienung::leertaste()
{
    QFETCH(bool, mitTab);
    QFETCH(int, taste);
    QFETCH(bool, spielt);
    QFETCH(bool, liste);
    Bedienung b;
    QVERIFY(QTest::qWaitForWindowActive(&b.a()));
    if (mitTab)
        Bedienung::taste(Qt::Key_Tab);
    else
        b.a().listenSchalter()->setFocus(); // unseen: no key brought it there
    QCOMPARE(QApplication::focusWidget(), b.a().listenSchalter());
    Bedienung::taste(Qt::Key(taste));
    QTRY_COMPARE(b.a().liste(), liste);
    QTRY_COMPARE(b.s().spielt(), spielt);
    if (spielt) {
        Bedienung::taste(Qt::Key_Space); // and pauses again
        QTRY_VERIFY(!b.s().spielt());
        QVERIFY(b.a().liste());
    }
}

// While the page is open it is the only thing that takes input: Tab walks its keys only, the device
// under it is out of the Tab order and takes no clicks; the focus starts on the page.
void TestBedienung::blatt()
{
    Bedienung b;
    QVERIFY(QTest::qWaitForWindowActive(&b.a()));
    // Opened by keyboard: the focus starts on its first key, with the look.
    Bedienung::taste(Qt::Key_Tab);
    Bedienung::taste(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), b.a().ordnerTaste());
    Bedienung::taste(Qt::Key_Space);
    QTRY_VERIFY(b.a().einstellungen());
    EinstellungenAnsicht* seite = b.a().einstellungenSeite();
    QCOMPARE(QApplication::focusWidget(), seite->fertigTaste());
    QVERIFY(!b.a().geraet()->isEnabled());

    QList<QWidget*> tasten{seite->fertigTaste(), seite->ordnerTaste(), seite->lesenTaste(),
                           seite->liedtextReihe()->anTaste(), seite->liedtextReihe()->ausTaste()};
    for (ChromTaste* t : seite->angleichenZeile()->tasten())
        tasten.append(t);
    QList<QWidget*> besucht;
    for (int i = 0; i < int(tasten.size()); ++i) {
        Bedienung::taste(i % 2 ? Qt::Key_Down : Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        QVERIFY2(tasten.contains(w), qPrintable(w ? QString::fromLatin1(w->metaObject()->className()) + u' ' + w->accessibleName() : u"none"_qs));
        besucht.append(w);
    }
    for (QWidget* t : tasten)
        QVERIFY(besucht.contains(t));
    for (int i = 0; i < int(tasten.size()); ++i) {
        Bedienung::taste(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(tasten.contains(QApplication::focusWidget()));
    }

    // The device's keys take no clicks and no keys.
    const bool zufall = b.s().zufall();
    ChromTaste& zufallTaste = b.a().tastenreihe()->taste(Tastenreihe::Taste::zufall);
    b.klickeAuf(&zufallTaste, zufallTaste.rahmen().center() - QPointF(zufallTaste.pos()));
    b.klickeAuf(b.a().listenSchalter(), b.a().listenSchalter()->rahmen().center() - QPointF(b.a().listenSchalter()->pos()));
    QCOMPARE(b.s().zufall(), zufall);
    QVERIFY(b.a().liste());
    QVERIFY(b.a().einstellungen());

    // Opened by mouse: the focus rests on the page, nothing looks focused.
    b.a().schliesseEinstellungen();
    QVERIFY(b.a().geraet()->isEnabled());
    b.klickeAuf(b.a().ordnerTaste(), b.a().ordnerTaste()->rahmen().center() - QPointF(b.a().ordnerTaste()->pos()));
    QTRY_VERIFY(b.a().einstellungen());
    QCOMPARE(QApplication::focusWidget(), b.a().einstellungenSeite());
    QTRY_COMPARE(fokussiertAussehend(b.a()), QStringList());
    Bedienung::taste(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), b.a().einstellungenSeite()->fertigTaste());
}

void TestBedienung::blattEscape_data()
{
    QTest::addColumn<int>("tabs"); // Tabs from the page itself before Escape
    QTest::newRow("on the page") << 0;
    QTest::newRow("on FERTIG") << 1;
    QTest::newRow("on the folder key") << 2;
    QTest::newRow("on the read key") << 3;
}

// Escape closes the page wherever the focus is on it; back on the main screen the settings key holds
// the focus with its look, because the page was closed by keyboard.
void TestBedienung::blattEscape()
{
    QFETCH(int, tabs);
    Bedienung b;
    QVERIFY(QTest::qWaitForWindowActive(&b.a()));
    b.a().oeffneEinstellungen();
    QCOMPARE(QApplication::focusWidget(), b.a().einstellungenSeite());
    for (int i = 0; i < tabs; ++i)
        Bedienung::taste(Qt::Key_Tab);
    Bedienung::taste(Qt::Key_Escape);
    QVERIFY(!b.a().einstellungen());
    QCOMPARE(QApplication::focusWidget(), b.a().ordnerTaste());
    QTRY_COMPARE(fokussiertAussehend(b.a()), QStringList{u"MP3-Ordner und Einstellungen"_qs});
}

// Closed with the mouse, the page leaves the focus on the screen and nothing looks focused (before,
// the settings key kept a lit look).
void TestBedienung::blattMitMausZu()
{
    Bedienung b;
    QVERIFY(QTest::qWaitForWindowActive(&b.a()));
    Bedienung::taste(Qt::Key_Tab);
    Bedienung::taste(Qt::Key_Tab);
    Bedienung::taste(Qt::Key_Space);
    QTRY_VERIFY(b.a().einstellungen());
    ChromTaste* fertig = b.a().einstellungenSeite()->fertigTaste();
    b.klickeAuf(fertig, fertig->rahmen().center() - QPointF(fertig->pos()));
    QTRY_VERIFY(!b.a().einstellungen());
    QCOMPARE(QApplication::focusWidget(), &b.a());
    QTRY_COMPARE(fokussiertAussehend(b.a()), QStringList());
}

KLANGOR_TEST_MAIN(QApplication, TestBedienung)
#include "tst_bedienung.moc"
