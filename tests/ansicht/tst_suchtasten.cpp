// Typing on the main screen: a letter opens a search over the whole library, the keys edit it and
// move through the hits in the list box, Enter and a click play a hit in its own list, Escape brings
// back what the box showed, and Space plays and pauses only outside a search.

#include "gemeinsam/FensterAnlage.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/ChromStil.h"
#include "ansicht/Listenkasten.h"
#include "ansicht/PlayerAnsicht.h"
#include "ansicht/Tastaturfokus.h"
#include "bibliothek/Netz.h"
#include "bibliothek/Titelsuche.h"
#include "plattform/Einstellungen.h"

#include <QApplication>
#include <QSettings>
#include <QtTest>

using Listenregeln::Inhalt;

namespace {

// Two lists of silent titles of 60 s; "Rock" is open, nothing plays. The library's order: "Alle
// Titel", "Deutsch", "Rock".
struct Suchschirm
{
    Suchschirm()
    {
        Tastaturfokus::shared().setzeSichtbar(false);
        legeTitel(baum,
                  {u"Deutsch/Peter Fox - Haus am See.wav"_qs, u"Deutsch/Reinhard Mey - Über den Wolken.wav"_qs,
                   u"Deutsch/Udo Lindenberg - Straße.wav"_qs, u"Rock/Nirvana - Come as You Are.wav"_qs,
                   u"Rock/Queen - Bohemian Rhapsody.wav"_qs},
                  stilleWav(60));
        starteBibliothek(fenster.anlage.bibliothek, baum.wurzel());
        s().oeffne(*listeMitId(fenster.anlage.bibliothek, u"Rock"_qs));
        a().activateWindow();
    }
    PlayerAnsicht& a() { return *fenster.ansicht; }
    Spieler& s() { return fenster.anlage.s(); }
    Listenkasten& kasten() { return *a().listenkasten(); }
    Titelsuche& suche() { return *a().suche(); }

    // Keys where the focus is, as the keyboard sends them: a name of a key, "^x" for Ctrl with a
    // letter, anything else typed as text. Typed text waits for its hits.
    bool tippe(const QStringList& tasten)
    {
        for (const QString& t : tasten) {
            QWidget* w = QApplication::focusWidget();
            if (!w)
                return false;
            static const QHash<QString, Qt::Key> namen{
                {u"Down"_qs, Qt::Key_Down},       {u"Up"_qs, Qt::Key_Up},         {u"Enter"_qs, Qt::Key_Return},
                {u"Escape"_qs, Qt::Key_Escape},   {u"Backspace"_qs, Qt::Key_Backspace},
                {u"Space"_qs, Qt::Key_Space},     {u"PageDown"_qs, Qt::Key_PageDown}};
            if (namen.contains(t))
                QTest::keyClick(w, namen.value(t));
            else if (t.startsWith(u'^'))
                QTest::keyClick(w, t.at(1).toLatin1(), Qt::ControlModifier);
            else
                QTest::keyClicks(w, t);
            if (!QTest::qWaitFor([this] { return suche().fertig(); }))
                return false;
        }
        return true;
    }

    Baum baum;
    FensterAnlage fenster{QSize(1180, 820), SpielerAnlage::echtzeit};
};

} // namespace

class TestSuchtasten : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Netz::ohneQuelle(); }
    void init() { QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear(); }

    void tasten_data();
    void tasten();
    void escapeBringtZurueck();
    void klickSpielt();
    void neuEinlesenWaehrendDerSuche();
    void nichtUnterDemBlatt();
};

void TestSuchtasten::tasten_data()
{
    QTest::addColumn<QStringList>("tasten");
    QTest::addColumn<QString>("text");     // the search's text afterwards; empty: closed
    QTest::addColumn<QString>("kopf");     // the box's header afterwards
    QTest::addColumn<int>("fokus");        // the focused row afterwards; -1: not checked
    QTest::addColumn<QString>("gespielt"); // "list/file" that plays afterwards; empty: none
    QTest::addColumn<bool>("spielt");

    const QString rock = u"ROCK · 2"_qs;
    const QString deutsch = u"DEUTSCH · 3"_qs;
    QTest::newRow("a letter opens a search") << QStringList{u"q"_qs} << u"q"_qs << u"„Q“ · 1 TREFFER"_qs << 0
                                             << QString() << false;
    QTest::newRow("a digit opens one too") << QStringList{u"7"_qs} << u"7"_qs << u"„7“ · KEIN TREFFER"_qs << -1
                                           << QString() << false;
    QTest::newRow("punctuation opens none") << QStringList{u"-"_qs} << QString() << rock << -1 << QString() << false;
    QTest::newRow("Ctrl with a letter opens none") << QStringList{u"^f"_qs} << QString() << rock << -1 << QString()
                                                   << false;
    QTest::newRow("Enter plays the first hit in its own list")
        << QStringList{u"uber"_qs, u"Enter"_qs} << QString() << deutsch << 1
        << u"Deutsch/Reinhard Mey - Über den Wolken.wav"_qs << true;
    QTest::newRow("Down and Enter play the second hit")
        << QStringList{u"e"_qs, u"Down"_qs, u"Enter"_qs} << QString() << deutsch << 1
        << u"Deutsch/Reinhard Mey - Über den Wolken.wav"_qs << true;
    QTest::newRow("Up goes back, not above the first")
        << QStringList{u"e"_qs, u"Down"_qs, u"Down"_qs, u"Up"_qs, u"Up"_qs, u"Up"_qs} << u"e"_qs
        << u"„E“ · 5 TREFFER"_qs << 0 << QString() << false;
    QTest::newRow("a hit in the open list plays there")
        << QStringList{u"queen"_qs, u"Enter"_qs} << QString() << rock << 1 << u"Rock/Queen - Bohemian Rhapsody.wav"_qs
        << true;
    QTest::newRow("Backspace takes a character back")
        << QStringList{u"queenx"_qs, u"Backspace"_qs} << u"queen"_qs << u"„QUEEN“ · 1 TREFFER"_qs << 0 << QString()
        << false;
    QTest::newRow("Backspace on the last character ends it")
        << QStringList{u"q"_qs, u"Backspace"_qs} << QString() << rock << -1 << QString() << false;
    QTest::newRow("Escape ends it") << QStringList{u"see"_qs, u"Escape"_qs} << QString() << rock << -1 << QString()
                                    << false;
    QTest::newRow("Space is part of the text")
        << QStringList{u"haus"_qs, u"Space"_qs, u"am"_qs} << u"haus am"_qs << u"„HAUS AM“ · 1 TREFFER"_qs << 0
        << QString() << false;
    QTest::newRow("words in any order, then Enter")
        << QStringList{u"see"_qs, u"Space"_qs, u"fox"_qs, u"Enter"_qs} << QString() << deutsch << 0
        << u"Deutsch/Peter Fox - Haus am See.wav"_qs << true;
    QTest::newRow("no hit: Enter plays nothing")
        << QStringList{u"xyz"_qs, u"Enter"_qs} << u"xyz"_qs << u"„XYZ“ · KEIN TREFFER"_qs << -1 << QString() << false;
    QTest::newRow("Space outside a search plays") << QStringList{u"Space"_qs} << QString() << rock << -1
                                                  << u"Rock/Nirvana - Come as You Are.wav"_qs << true;
}

void TestSuchtasten::tasten()
{
    QFETCH(QStringList, tasten);
    QFETCH(QString, text);
    QFETCH(QString, kopf);
    QFETCH(int, fokus);
    QFETCH(QString, gespielt);
    QFETCH(bool, spielt);
    Suchschirm t;
    QVERIFY(QTest::qWaitForWindowActive(&t.a()));
    QVERIFY(t.tippe(tasten));

    QCOMPARE(t.suche().text(), text);
    QCOMPARE(t.kasten().inhalt(), text.isEmpty() ? Inhalt::titel : Inhalt::treffer);
    QCOMPARE(t.kasten().kopfText(), kopf);
    if (fokus >= 0) {
        QVERIFY(t.kasten().feld()->hasFocus());
        QVERIFY(Tastaturfokus::shared().sichtbar());
        QTRY_COMPARE(t.kasten().feld()->fokusZeile(), std::optional<int>(fokus));
    }
    QTRY_COMPARE(t.s().spielt(), spielt);
    if (gespielt.isEmpty()) {
        QCOMPARE(t.s().aktuell(), std::optional<QString>());
    } else {
        QCOMPARE(t.s().ordner()->id + u'/' + dateiname(t.s().aktuell()), gespielt);
        // The list it plays in is open and shown, its current row lit.
        QVERIFY(!t.kasten().listenModus());
    }
}

// Escape brings back the rows as they stood and the focus where it was.
void TestSuchtasten::escapeBringtZurueck()
{
    Suchschirm t;
    QVERIFY(QTest::qWaitForWindowActive(&t.a()));
    // The titles of "Rock", the second one focused by keyboard.
    t.kasten().feld()->setFocus(Qt::TabFocusReason);
    QVERIFY(t.tippe({u"Down"_qs}));
    QCOMPARE(t.kasten().feld()->fokusZeile(), std::optional<int>(1));
    QVERIFY(t.tippe({u"wolken"_qs}));
    QCOMPARE(t.kasten().inhalt(), Inhalt::treffer);
    QCOMPARE(t.kasten().feld()->raster().anzahl, 1);
    QVERIFY(t.tippe({u"Escape"_qs}));
    QCOMPARE(t.kasten().inhalt(), Inhalt::titel);
    QCOMPARE(t.kasten().feld()->raster().anzahl, 2);
    QCOMPARE(t.kasten().feld()->fokusZeile(), std::optional<int>(1));
    QVERIFY(t.kasten().feld()->hasFocus());

    // From the screen's rest, with no focus look: back to the rest, the look hidden again.
    t.a().setFocus();
    Tastaturfokus::shared().setzeSichtbar(false);
    QVERIFY(t.tippe({u"wolken"_qs, u"Escape"_qs}));
    QCOMPARE(QApplication::focusWidget(), &t.a());
    QVERIFY(!Tastaturfokus::shared().sichtbar());
    // The lists, when they were shown, come back too.
    t.kasten().zurueckTaste()->click();
    QVERIFY(t.kasten().listenModus());
    QVERIFY(t.tippe({u"queen"_qs, u"Escape"_qs}));
    QVERIFY(t.kasten().listenModus());
    QCOMPARE(t.kasten().inhalt(), Inhalt::listen);
}

// A click on a hit plays it in its own list, as Enter does.
void TestSuchtasten::klickSpielt()
{
    Suchschirm t;
    QVERIFY(QTest::qWaitForWindowActive(&t.a()));
    QVERIFY(t.tippe({u"deutsch"_qs}));
    QCOMPARE(t.suche().anzahl(), 3);
    Zeilenfeld* feld = t.kasten().feld();
    QTest::mouseClick(feld, Qt::LeftButton, {}, feld->zeilenRahmen(2).center().toPoint());
    QTRY_VERIFY(t.s().spielt());
    QCOMPARE(t.s().ordner()->id, u"Deutsch"_qs);
    QCOMPARE(dateiname(t.s().aktuell()), u"Udo Lindenberg - Straße.wav"_qs);
    QVERIFY(!t.suche().offen());
    QCOMPARE(t.kasten().kopfText(), u"DEUTSCH · 3"_qs);
}

// A search open while the folder is read again goes on with the new lists; a hit plays where the
// title now stands.
void TestSuchtasten::neuEinlesenWaehrendDerSuche()
{
    Suchschirm t;
    QVERIFY(QTest::qWaitForWindowActive(&t.a()));
    QVERIFY(t.tippe({u"wolken"_qs}));
    QCOMPARE(t.kasten().kopfText(), u"„WOLKEN“ · 1 TREFFER"_qs);
    t.baum.lege(u"Deutsch/Alpha - Wolken.wav"_qs, stilleWav(60));
    t.fenster.anlage.bibliothek.neuEinlesen();
    QTRY_COMPARE(t.kasten().kopfText(), u"„WOLKEN“ · 2 TREFFER"_qs);
    QVERIFY(t.tippe({u"Down"_qs, u"Enter"_qs}));
    QTRY_VERIFY(t.s().spielt());
    QCOMPARE(t.s().ordner()->id, u"Deutsch"_qs);
    QCOMPARE(t.s().index(), std::optional<int>(2));
    QCOMPARE(dateiname(t.s().aktuell()), u"Reinhard Mey - Über den Wolken.wav"_qs);
}

// The settings page keeps its keys: typing there opens no search.
void TestSuchtasten::nichtUnterDemBlatt()
{
    Suchschirm t;
    QVERIFY(QTest::qWaitForWindowActive(&t.a()));
    t.a().oeffneEinstellungen();
    QVERIFY(t.tippe({u"queen"_qs}));
    QVERIFY(!t.suche().offen());
    t.a().schliesseEinstellungen();
    QVERIFY(t.tippe({u"queen"_qs}));
    QCOMPARE(t.suche().anzahl(), 1);
}

KLANGOR_TEST_MAIN(QApplication, TestSuchtasten)
#include "tst_suchtasten.moc"
