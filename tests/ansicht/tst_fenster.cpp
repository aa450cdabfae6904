// The window: the arrangements and the scale factor, the list switch and the window's width rules,
// the settings page over everything, files handed in, the launch probes, the phases of the window,
// and the tray item.

#include "gemeinsam/Baum.h"
#include "gemeinsam/FensterAnlage.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/ChromStil.h"
#include "ansicht/EinstellungenAnsicht.h"
#include "ansicht/LautKnopf.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/PlayerAnsicht.h"
#include "app/KlangorApp.h"
#include "app/Szenenphase.h"
#include "bibliothek/Bibliothek.h"
#include "app/Uebergabe.h"
#include "bibliothek/Netz.h"
#include "mac/MacEinrichtung.h"
#include "mac/MacMenueleiste.h"
#include "plattform/Einstellungen.h"
#include "plattform/Mitteilungen.h"

#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QPointer>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

Q_DECLARE_METATYPE(PlayerAnsicht::Anordnung)
Q_DECLARE_METATYPE(Szenenphase::Phase)

using Fenster = FensterAnlage;

class TestFenster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Netz::ohneQuelle(); }
    void init()
    {
        QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
        qunsetenv("KLANGOR_PROBE");
    }
    void faktor_data();
    void faktor();
    void anordnungenUndIhreAnsichten();
    void allesPasst();
    void listenSchalter();
    void breiteBeimSchalten_data();
    void breiteBeimSchalten();
    void einstellungenUeberAllem();
    void probeEinstellungen_data();
    void probeEinstellungen();
    void dateiSchliesstEinstellungenUndSpielt();
    void phasen_data();
    void phasen();
    void rueckkehrZaehltEinmal_data();
    void rueckkehrZaehltEinmal();
    void phaseEinesEchtenFensters();
    void ersteAnzeigeIstKeineRueckkehr();
    void startLiestEinmal();
    void tray();
};

void TestFenster::faktor_data()
{
    QTest::addColumn<bool>("liste");
    QTest::addColumn<QSizeF>("groesse");
    QTest::addColumn<PlayerAnsicht::Anordnung>("anordnung");
    QTest::addColumn<qreal>("f");
    using A = PlayerAnsicht::Anordnung;
    QTest::newRow("hochkant 390 × 844") << true << QSizeF(390, 844) << A::hoch << 0.975;
    QTest::newRow("quer 1180 × 820") << true << QSizeF(1180, 820) << A::quer << 1180.0 / 860;
    QTest::newRow("allein 300 × 300") << false << QSizeF(300, 300) << A::allein << 0.75;
    QTest::newRow("allein 200 × 200: unten begrenzt") << false << QSizeF(200, 200) << A::allein << 0.62;
    QTest::newRow("riesig: oben begrenzt") << true << QSizeF(8000, 6000) << A::quer << 2.6;
    QTest::newRow("quadratisch mit Liste ist hochkant") << true << QSizeF(800, 800) << A::hoch << 800.0 / 760;
    // The device alone needs 360 f and the device's inset of 6 in height (display at its least).
    QTest::newRow("ohne Liste quer: (H - 6)/360") << false << QSizeF(1180, 820) << A::allein << 814.0 / 360;
    QTest::newRow("ohne Liste, kleinstes Fenster") << false << QSizeF(280, 240) << A::allein << 234.0 / 360;
}

void TestFenster::faktor()
{
    QFETCH(bool, liste);
    QFETCH(QSizeF, groesse);
    QFETCH(PlayerAnsicht::Anordnung, anordnung);
    QFETCH(qreal, f);
    QCOMPARE(PlayerAnsicht::anordnung(liste, groesse), anordnung);
    QVERIFY(qAbs(PlayerAnsicht::faktor(liste, groesse) - f) < 1e-9);
}

// The three arrangements place their views as the table says; changing the arrangement makes the
// views anew, a change of f alone keeps them.
void TestFenster::anordnungenUndIhreAnsichten()
{
    Fenster fenster(QSize(1180, 820));
    PlayerAnsicht& a = *fenster.ansicht;
    QCOMPARE(a.aktuelleAnordnung(), PlayerAnsicht::Anordnung::quer);
    const qreal f = a.f();
    // The left column is min(0.46 W, 520 f) = 542.8 wide; the list box takes the rest.
    QVERIFY2(qAbs(a.display()->width() - 542.8) <= 1.5, qPrintable(QString::number(a.display()->width())));
    QVERIFY(a.listenkasten());
    QVERIFY(a.listenkasten()->x() > a.display()->geometry().right());
    QVERIFY(qAbs(a.listenkasten()->geometry().right() - (1180 - 3 - 20 * f)) <= 1.5);

    // Watched, not only compared: a new view may be made where the old one lay in memory.
    const QPointer<Ansicht::Display> display = a.display();
    a.resize(1100, 800); // still landscape: the same views at a new f
    QCOMPARE(a.display(), display.data());
    QVERIFY(a.f() != f);

    a.resize(390, 844); // portrait: new views, the display fixed at 196 f
    QCOMPARE(a.aktuelleAnordnung(), PlayerAnsicht::Anordnung::hoch);
    QTRY_VERIFY(display.isNull());
    QVERIFY(a.display());
    QVERIFY(qAbs(a.display()->height() - 196 * a.f()) <= 1);
    QVERIFY(a.listenkasten()->y() > a.display()->geometry().bottom());

    a.setzeListe(false); // the device alone, at most 560 f wide, no list box
    QCOMPARE(a.aktuelleAnordnung(), PlayerAnsicht::Anordnung::allein);
    QVERIFY(!a.listenkasten());
    a.resize(1600, 700);
    QTRY_COMPARE(a.f(), 694.0 / 360);
    QVERIFY2(a.display()->width() <= 560 * a.f() + 1.5,
             qPrintable(QStringLiteral("%1 %2").arg(a.display()->width()).arg(a.f())));
}

// In every window size of every arrangement each view gets at least the room it paints in, stays on
// the device's grooved panel and lies clear of the others: nothing is clipped or covered. The sizes
// start at the window's least size with and without the list.
void TestFenster::allesPasst()
{
    Fenster fenster(QSize(1180, 820));
    PlayerAnsicht& a = *fenster.ansicht;
    const auto* zug = a.findChild<Schriftzug*>();
    QVERIFY(zug);
    for (const bool liste : {true, false}) {
        a.setzeListe(liste);
        const QSize mindest = (liste ? MacEinrichtung::mindestMitListe : MacEinrichtung::mindestOhneListe).toSize();
        // The window sizes users reported, then a grid up to a large screen.
        QList<QSize> groessen{{280, 240}, {800, 500}, {1366, 768}, {1920, 1048}, {520, 270}, {521, 520}, {3840, 2100}};
        for (int w = mindest.width(); w <= 2600; w += 41) {
            for (int h = mindest.height(); h <= 1700; h += 31)
                groessen.append(QSize(w, h));
        }
        for (const QSize g : std::as_const(groessen)) {
            if (g.width() < mindest.width() || g.height() < mindest.height())
                continue;
            a.resize(g);
            const QString wo = QStringLiteral("%1 × %2 %3").arg(g.width()).arg(g.height()).arg(liste ? u"mit Liste"_qs : u"ohne Liste"_qs);
            const qreal f = a.f();
            const auto* d = a.display();
            QVERIFY2(d->height() >= d->mindestHoehe(d->width()),
                     qPrintable(QStringLiteral("%1: display %2 high, needs %3").arg(wo).arg(d->height()).arg(d->mindestHoehe(d->width()))));

            const Tastenreihe& reihe = *a.tastenreihe();
            QList<std::pair<QString, QRectF>> teile{
                {u"Schriftzug"_qs, QRectF(zug->pos(), Schriftzug::groesse(f))},
                {u"Listenschalter"_qs, a.listenSchalter()->rahmen()},
                {u"ORDNER"_qs, a.ordnerTaste()->rahmen()},
                {u"Display"_qs, QRectF(d->geometry())},
                {u"Tastenreihe"_qs, reihe.reihe().translated(reihe.pos())},
            };
            if (a.listenkasten())
                teile.append({u"Listenkasten"_qs, QRectF(a.listenkasten()->geometry())});
            const QRectF feld = QRectF(a.rect()).adjusted(3 + 7 * f, 3 + 7 * f, -3 - 7 * f, -3 - 7 * f);
            for (qsizetype i = 0; i < teile.size(); ++i) {
                const auto& [name, r] = teile.at(i);
                QVERIFY2(feld.contains(r.adjusted(0.5, 0.5, -0.5, -0.5)), qPrintable(wo + u": "_qs + name + u" leaves the panel"_qs));
                for (qsizetype j = i + 1; j < teile.size(); ++j) {
                    const auto& [andererName, andere] = teile.at(j);
                    QVERIFY2(!r.adjusted(0.5, 0.5, -0.5, -0.5).intersects(andere),
                             qPrintable(wo + u": "_qs + name + u" overlaps "_qs + andererName));
                }
            }
            // Inside the key row: four keys wide enough for their symbols and the knob between them.
            QList<QRectF> tasten{reihe.knopf().knopfRahmen().translated(reihe.knopf().pos())};
            for (auto t : {Tastenreihe::Taste::zufall, Tastenreihe::Taste::zurueck, Tastenreihe::Taste::vor,
                           Tastenreihe::Taste::wiederholen}) {
                tasten.append(reihe.taste(t).rahmen());
                QVERIFY2(reihe.taste(t).rahmen().width() >= 1.5 * Tastenreihe::symbolGroesse * f, qPrintable(wo));
            }
            for (qsizetype i = 0; i < tasten.size(); ++i) {
                for (qsizetype j = i + 1; j < tasten.size(); ++j)
                    QVERIFY2(!tasten.at(i).intersects(tasten.at(j)), qPrintable(wo + u": keys overlap"_qs));
            }
        }
    }
}

void TestFenster::listenSchalter()
{
    Fenster fenster;
    PlayerAnsicht& a = *fenster.ansicht;
    QVERIFY(a.liste()); // shown when nothing is stored
    QCOMPARE(a.listenSchalter()->accessibleName(), u"Titelliste ausblenden"_qs);
    QVERIFY(a.listenSchalter()->an());
    QCOMPARE(a.ordnerTaste()->accessibleName(), u"MP3-Ordner und Einstellungen"_qs);
    QSignalSpy geschaltet(&a, &PlayerAnsicht::listeGeschaltet);
    a.listenSchalter()->click();
    QVERIFY(!a.liste());
    QCOMPARE(geschaltet.count(), 1);
    QCOMPARE(geschaltet.constFirst().constFirst().toBool(), false);
    QCOMPARE(a.listenSchalter()->accessibleName(), u"Titelliste anzeigen"_qs);
    QCOMPARE(Einstellungen::wert(Schluessel::listeZeigen).toBool(), false);
    // Stored: a new window starts without the list.
    Fenster zweites;
    QVERIFY(!zweites.ansicht->liste());
}

void TestFenster::breiteBeimSchalten_data()
{
    QTest::addColumn<bool>("sichtbar");
    QTest::addColumn<double>("breite");
    QTest::addColumn<double>("gemerkt");
    QTest::addColumn<double>("schirm"); // the screen's width
    QTest::addColumn<double>("neu");
    QTest::addColumn<double>("merken");
    QTest::addColumn<QSizeF>("mindest");
    const double gross = 4000;
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("ausblenden 1000") << false << 1000.0 << 0.0 << gross << 480.0 << 1000.0 << QSizeF(280, 240);
    QTest::newRow("einblenden mit 1000 gemerkt") << true << 480.0 << 1000.0 << gross << 1000.0 << 0.0 << QSizeF(520, 270);
    QTest::newRow("einblenden ohne Gemerktes") << true << 300.0 << 0.0 << gross << 625.0 << 0.0 << QSizeF(520, 270);
    QTest::newRow("ausblenden 500: Mindestbreite") << false << 500.0 << 0.0 << gross << 280.0 << 500.0 << QSizeF(280, 240);
    QTest::newRow("einblenden schmal: Mindestbreite") << true << 200.0 << 0.0 << gross << 520.0 << 0.0 << QSizeF(520, 270);
    QTest::newRow("ausblenden rundet halb weg von 0") << false << 1001.0 << 0.0 << gross << 480.0 << 1001.0 << QSizeF(280, 240);
    // Hand-edited settings: held to the screen, or taken as nothing stored.
    QTest::newRow("gemerkt 1e9") << true << 480.0 << 1e9 << 1920.0 << 1920.0 << 0.0 << QSizeF(520, 270);
    QTest::newRow("gemerkt 1e300") << true << 480.0 << 1e300 << 1920.0 << 1920.0 << 0.0 << QSizeF(520, 270);
    QTest::newRow("gemerkt inf") << true << 480.0 << inf << 1920.0 << 1000.0 << 0.0 << QSizeF(520, 270);
    QTest::newRow("gemerkt NaN") << true << 480.0 << std::nan("") << 1920.0 << 1000.0 << 0.0 << QSizeF(520, 270);
    QTest::newRow("gemerkt negativ") << true << 480.0 << -700.0 << 1920.0 << 1000.0 << 0.0 << QSizeF(520, 270);
    QTest::newRow("Schirm schmaler als das Mindeste") << true << 480.0 << 1000.0 << 400.0 << 520.0 << 0.0 << QSizeF(520, 270);
}

void TestFenster::breiteBeimSchalten()
{
    QFETCH(bool, sichtbar);
    QFETCH(double, breite);
    QFETCH(double, gemerkt);
    QFETCH(double, schirm);
    QFETCH(double, neu);
    QFETCH(double, merken);
    QFETCH(QSizeF, mindest);
    const auto u = MacEinrichtung::umbau(sichtbar, breite, gemerkt, schirm);
    QCOMPARE(u.breite, neu);
    QCOMPARE(u.merken, merken);
    QCOMPARE(u.mindest, mindest);

    // On a real window: the width changes within its screen, and "breiteMitListe" is written when
    // hiding.
    QWidget w;
    w.setGeometry(100, 100, int(breite), 600);
    const double echterSchirm = w.screen()->availableVirtualGeometry().width();
    if (schirm < echterSchirm)
        return; // a row about a screen narrower than the test's
    Einstellungen::setze(Schluessel::breiteMitListe, gemerkt);
    MacEinrichtung::listeGeschaltet(&w, sichtbar);
    QCOMPARE(w.width(), int(std::max(mindest.width(), std::min(neu, echterSchirm))));
    QCOMPARE(w.minimumSize(), mindest.toSize());
    if (!sichtbar)
        QCOMPARE(Einstellungen::wert(Schluessel::breiteMitListe).toDouble(), breite);
}

void TestFenster::einstellungenUeberAllem()
{
    Fenster fenster(QSize(900, 700));
    PlayerAnsicht& a = *fenster.ansicht;
    QVERIFY(!a.einstellungen());
    a.ordnerTaste()->click();
    QVERIFY(a.einstellungen());
    QCOMPARE(a.einstellungenSeite()->geometry(), a.rect());
    a.resize(1000, 760);
    QCOMPARE(a.einstellungenSeite()->geometry(), a.rect());
    a.einstellungenSeite()->fertigTaste()->click();
    QVERIFY(!a.einstellungen());
    // Escape closes it too.
    a.oeffneEinstellungen();
    QTest::keyClick(a.einstellungenSeite(), Qt::Key_Escape);
    QVERIFY(!a.einstellungen());
}

void TestFenster::probeEinstellungen_data()
{
    QTest::addColumn<QString>("wert");
    QTest::addColumn<bool>("offen");
    QTest::newRow("einstellungen") << u"einstellungen"_qs << true;
    QTest::newRow("Einstellungen") << u"Einstellungen"_qs << false;
    QTest::newRow("mit Leerzeichen") << u" einstellungen"_qs << false;
    QTest::newRow("cover") << u"cover"_qs << false;
}

void TestFenster::probeEinstellungen()
{
    QFETCH(QString, wert);
    QFETCH(bool, offen);
    qputenv("KLANGOR_PROBE", wert.toUtf8());
    Fenster fenster;
    QCOMPARE(fenster.ansicht->einstellungen(), offen);
}

// A file from outside closes the settings page and plays; one the library cannot take only closes it.
void TestFenster::dateiSchliesstEinstellungenUndSpielt()
{
    Baum draussen({}, u"Draussen"_qs);
    draussen.lege(u"lied.mp3"_qs, testinhalt(u"sinus-1s.mp3"_qs));
    draussen.lege(u"text.txt"_qs, "kein Ton");
    Fenster fenster;
    PlayerAnsicht& a = *fenster.ansicht;
    a.oeffneEinstellungen();
    fenster.uebergabe.nimm({QUrl::fromLocalFile(draussen.pfad(u"text.txt"_qs))});
    QVERIFY(!a.einstellungen());
    QVERIFY(!fenster.anlage.s().aktuell());

    a.oeffneEinstellungen();
    // Dropped onto the window.
    QMimeData daten;
    daten.setUrls({QUrl::fromLocalFile(draussen.pfad(u"lied.mp3"_qs))});
    QDragEnterEvent kommt(QPoint(100, 100), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&a, &kommt);
    QVERIFY(kommt.isAccepted());
    QDropEvent ablegen(QPointF(100, 100), Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&a, &ablegen);
    QVERIFY2(ablegen.isAccepted(), "the drop is taken");
    QVERIFY(!a.einstellungen());
    QCOMPARE(fenster.anlage.s().aktuell(), draussen.pfad(u"lied.mp3"_qs));
    QCOMPARE(fenster.anlage.s().ordner()->id, u"+"_qs);
}

void TestFenster::phasen_data()
{
    using P = Szenenphase::Phase;
    QTest::addColumn<Szenenphase::Phase>("jetzt");
    QTest::addColumn<bool>("sichtbar");
    QTest::addColumn<bool>("minimiert");
    QTest::addColumn<bool>("verdeckt");
    QTest::addColumn<bool>("aktiv");
    QTest::addColumn<Szenenphase::Phase>("neu");
    QTest::newRow("aktiv verliert den Fokus") << P::aktiv << true << false << false << false << P::inaktiv;
    QTest::newRow("inaktiv bekommt ihn wieder") << P::inaktiv << true << false << false << true << P::aktiv;
    QTest::newRow("minimiert") << P::aktiv << true << true << false << false << P::hintergrund;
    QTest::newRow("versteckt") << P::inaktiv << false << false << false << false << P::hintergrund;
    QTest::newRow("nicht mehr gezeichnet") << P::inaktiv << true << false << true << false << P::hintergrund;
    QTest::newRow("fokussiert, nur langsam gezeichnet") << P::aktiv << true << false << true << true << P::aktiv;
    QTest::newRow("wieder da, noch ohne Fokus") << P::hintergrund << true << false << false << false << P::hintergrund;
    QTest::newRow("wieder da und fokussiert") << P::hintergrund << true << false << false << true << P::aktiv;
}

void TestFenster::phasen()
{
    QFETCH(Szenenphase::Phase, jetzt);
    QFETCH(bool, sichtbar);
    QFETCH(bool, minimiert);
    QFETCH(bool, verdeckt);
    QFETCH(bool, aktiv);
    QFETCH(Szenenphase::Phase, neu);
    QCOMPARE(Szenenphase::naechste(jetzt, {sichtbar, minimiert, verdeckt, aktiv}), neu);
}

// What desktops report, one state after the other, from a shown and focused window: each return
// from the background is one change to active. A state is written as letters: s shown, m minimised,
// v no longer drawn, a focused.
void TestFenster::rueckkehrZaehltEinmal_data()
{
    QTest::addColumn<QStringList>("lagen");
    QTest::addColumn<int>("rueckkehren");
    // sway moves the window to its scratchpad: the focus goes, then the frame drawn for that goes
    // unanswered; shown again, it is drawn before it gets the focus.
    QTest::newRow("Wayland: weggelegt und zurück") << QStringList{u"s"_qs, u"sv"_qs, u"s"_qs, u"sa"_qs} << 1;
    QTest::newRow("Wayland: Fokus vor dem ersten Bild") << QStringList{u"s"_qs, u"sv"_qs, u"sva"_qs, u"sa"_qs} << 1;
    QTest::newRow("X11: minimiert und wiederhergestellt")
        << QStringList{u"s"_qs, u"sm"_qs, u"smv"_qs, u"s"_qs, u"sa"_qs} << 1;
    QTest::newRow("zweimal weg und zurück")
        << QStringList{u"s"_qs, u"sv"_qs, u"s"_qs, u"sa"_qs, u"s"_qs, u"sv"_qs, u"sa"_qs} << 2;
    QTest::newRow("anderes Fenster im Vordergrund") << QStringList{u"s"_qs, u"sa"_qs, u"s"_qs, u"sa"_qs} << 0;
    QTest::newRow("langsames Bild mit Fokus") << QStringList{u"sva"_qs, u"sa"_qs, u"sva"_qs, u"sa"_qs} << 0;
}

void TestFenster::rueckkehrZaehltEinmal()
{
    QFETCH(QStringList, lagen);
    QFETCH(int, rueckkehren);
    using P = Szenenphase::Phase;
    P phase = P::aktiv;
    int gezaehlt = 0;
    for (const QString& l : std::as_const(lagen)) {
        const P neu = Szenenphase::naechste(
            phase, {l.contains(u's'), l.contains(u'm'), l.contains(u'v'), l.contains(u'a')});
        if (phase == P::hintergrund && neu == P::aktiv)
            ++gezaehlt;
        phase = neu;
    }
    QCOMPARE(gezaehlt, rueckkehren);
}

// Hiding the window and showing it again is one change from the background to active; losing the
// focus is active → inactive.
void TestFenster::phaseEinesEchtenFensters()
{
    QWidget w;
    w.resize(300, 200);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    Szenenphase phase(&w);
    QCOMPARE(phase.phase(), Szenenphase::Phase::aktiv);
    QList<std::pair<Szenenphase::Phase, Szenenphase::Phase>> wechsel;
    connect(&phase, &Szenenphase::gewechselt, this,
            [&](Szenenphase::Phase alt, Szenenphase::Phase neu) { wechsel.append({alt, neu}); });
    w.hide();
    QTRY_COMPARE(phase.phase(), Szenenphase::Phase::hintergrund);
    w.show();
    QApplication::setActiveWindow(&w);
    QTRY_COMPARE(phase.phase(), Szenenphase::Phase::aktiv);
    using P = Szenenphase::Phase;
    QCOMPARE(wechsel.constLast(), std::pair(P::hintergrund, P::aktiv));
    QCOMPARE(std::count(wechsel.cbegin(), wechsel.cend(), std::pair(P::hintergrund, P::aktiv)), 1);

    QWidget anderes;
    anderes.show();
    QApplication::setActiveWindow(&anderes);
    QTRY_COMPARE(phase.phase(), Szenenphase::Phase::inaktiv);
    QCOMPARE(wechsel.constLast(), std::pair(P::aktiv, P::inaktiv));
}

// The first showing of a window is its launch: inactive → active, no return from the background.
void TestFenster::ersteAnzeigeIstKeineRueckkehr()
{
    QWidget w;
    w.resize(300, 200);
    Szenenphase phase(&w);
    QCOMPARE(phase.phase(), Szenenphase::Phase::inaktiv);
    QList<std::pair<Szenenphase::Phase, Szenenphase::Phase>> wechsel;
    connect(&phase, &Szenenphase::gewechselt, this,
            [&](Szenenphase::Phase alt, Szenenphase::Phase neu) { wechsel.append({alt, neu}); });
    w.show();
    QApplication::setActiveWindow(&w);
    QTRY_COMPARE(phase.phase(), Szenenphase::Phase::aktiv);
    using P = Szenenphase::Phase;
    QCOMPARE(wechsel, (QList<std::pair<P, P>>{{P::inaktiv, P::aktiv}}));
}

// Launching the program reads the folder once: the window coming up is no return from the background.
void TestFenster::startLiestEinmal()
{
    Baum baum({u"Liste/a.mp3"_qs, u"Liste/b.mp3"_qs});
    qputenv("KLANGOR_TESTORDNER", baum.wurzel().toUtf8());
    const auto aufraeumen = qScopeGuard([] { qunsetenv("KLANGOR_TESTORDNER"); });
    Bibliothek& b = Bibliothek::shared();
    QSignalSpy gelesen(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    KlangorApp app;
    app.starte();
    QWidget* fenster = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == u"Klangor"_qs && w->isVisible())
            fenster = w;
    QVERIFY(fenster);
    QVERIFY(QTest::qWaitForWindowActive(fenster));
    QTRY_COMPARE(gelesen.count(), 1);
    QTest::qWait(300); // a second read would have been started by the activation
    QVERIFY(!b.liest());
    QCOMPARE(gelesen.count(), 1);
}

void TestFenster::tray()
{
    // Without a tray nothing shows and nothing fails.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        MacMenueleiste::zeigen();
        MacMenueleiste::menue();
        QVERIFY(!MacMenueleiste::eintrag());
    }
    // The window titled "Klangor" comes forward, restored when minimised; others stay.
    QWidget anderes;
    anderes.setWindowTitle(u"Etwas anderes"_qs);
    QWidget fenster;
    fenster.setWindowTitle(u"Klangor"_qs);
    fenster.resize(300, 200);
    fenster.showMinimized();
    QTRY_VERIFY(fenster.isMinimized());
    MacMenueleiste::nachVorn();
    QTRY_VERIFY(!fenster.isMinimized() && fenster.isVisible());
    QVERIFY(!anderes.isVisible());
    // A launcher's activation token is taken once; one handed in with a request to come forward
    // does not linger for a later, unrelated activation.
    qputenv("XDG_ACTIVATION_TOKEN", "vom-starter");
    QCOMPARE(MacMenueleiste::nimmAktivierung(), u"vom-starter"_qs);
    QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    MacMenueleiste::nachVorn(&fenster, u"marke"_qs);
    QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    // The icon is drawn in the device's colours at every size.
    for (const int kante : {16, 22, 64}) {
        const QImage bild = MacMenueleiste::symbol(kante).toImage();
        QCOMPARE(bild.size(), QSize(kante, kante));
        QVERIFY(bild.pixelColor(kante / 2, kante / 2).alpha() > 0);
    }
}

KLANGOR_TEST_MAIN(QApplication, TestFenster)
#include "tst_fenster.moc"
