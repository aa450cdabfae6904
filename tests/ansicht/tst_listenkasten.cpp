// The list box: its rules as tables (mode, content, header texts, row texts, icons, markers, fitting
// a header, the row grid), and the widget driven with mouse and keyboard against a real player and
// library: opening lists, the back key, playing and pausing titles, lit rows, centring the current
// row, keyboard focus, a 50,000-title list, screen-reader rows and the scale factor.

#include "gemeinsam/Baum.h"
#include "gemeinsam/Id3.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/ChromStil.h"
#include "ansicht/Listenkasten.h"
#include "ansicht/Listenregeln.h"
#include "ansicht/Palette.h"
#include "ansicht/Zeilenfeld.h"
#include "bibliothek/Bibliothek.h"
#include "plattform/Einstellungen.h"
#include "plattform/Schriften.h"
#include "plattform/Textgrenze.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Listenregeln::Inhalt;

Q_DECLARE_METATYPE(Inhalt)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(Symbol)

namespace {

// Near enough for anti-aliased drawing.
bool aehnlich(QColor a, QColor b, int toleranz = 12)
{
    return std::abs(a.red() - b.red()) <= toleranz && std::abs(a.green() - b.green()) <= toleranz &&
           std::abs(a.blue() - b.blue()) <= toleranz;
}

QString farbe(QColor c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Counts the paints of a widget.
class Maler : public QObject
{
public:
    explicit Maler(QWidget* w) { w->installEventFilter(this); }
    int anzahl = 0;

    // Waits until nothing has been painted for a while (a loaded title's tags arrive late).
    void ruhig()
    {
        int vorher;
        do {
            vorher = anzahl;
            QTest::qWait(150);
        } while (anzahl != vorher);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++anzahl;
        return false;
    }
};

// A library read from a tree, a player on it, and the box in a window of its own.
struct Aufbau
{
    explicit Aufbau(const QStringList& namen, const QByteArray& inhalt = {}, SpielerAnlage::Takt takt = SpielerAnlage::taktlos,
                    QSize groesse = QSize(380, 520))
        : anlage(takt, [](Spieler::Umgebung& u) { u.ueberspringenNachMs = 3600 * 1000; })
    {
        pfade = legeTitel(baum, namen, inhalt);
        starteBibliothek(anlage.bibliothek, baum.wurzel());
        kasten = std::make_unique<Listenkasten>(anlage.s(), anlage.bibliothek, anlage.tags);
        kasten->resize(groesse);
    }
    bool zeige()
    {
        kasten->show();
        return QTest::qWaitForWindowExposed(kasten.get());
    }
    Spieler& s() { return anlage.s(); }
    Zeilenfeld* feld() { return kasten->feld(); }
    // The centre of row i, in the box.
    QPoint zeile(int i) { return feld()->mapTo(kasten.get(), feld()->zeilenRahmen(i).center().toPoint()); }
    void klicke(int i) { QTest::mouseClick(kasten->feld(), Qt::LeftButton, {}, feld()->zeilenRahmen(i).center().toPoint()); }
    QImage bild() { return kasten->grab().toImage(); }
    int listeMitName(const QString& name)
    {
        const QList<Ordner> listen = anlage.bibliothek.ordner();
        for (int i = 0; i < listen.size(); ++i) {
            if (listen.at(i).name == name)
                return i;
        }
        return -1;
    }

    Baum baum;
    SpielerAnlage anlage;
    QStringList pfade;
    std::unique_ptr<Listenkasten> kasten;
};

} // namespace

class TestListenkasten : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Schriften::laden(); }
    // The player reopens the list and the title it finds in the settings: each test starts afresh.
    void init()
    {
        Einstellungen::entferne(Schluessel::ordner);
        Einstellungen::entferne(Schluessel::titel);
    }

    // ---- Rules ----------------------------------------------------------------------------------

    void modus_data()
    {
        QTest::addColumn<bool>("zeigtOrdner");
        QTest::addColumn<bool>("offen");
        QTest::addColumn<bool>("liest");
        QTest::addColumn<int>("listen");
        QTest::addColumn<bool>("listenModus");
        QTest::addColumn<Inhalt>("inhalt");
        QTest::addColumn<bool>("zurueck");

        QTest::newRow("first read, nothing yet") << false << false << true << 0 << true << Inhalt::liest << false;
        QTest::newRow("empty library") << false << false << false << 0 << true << Inhalt::leer << false;
        QTest::newRow("empty library, a list still open") << false << true << false << 0 << false << Inhalt::leer << false;
        QTest::newRow("no list open") << false << false << false << 3 << true << Inhalt::listen << false;
        QTest::newRow("list open") << false << true << false << 3 << false << Inhalt::titel << true;
        QTest::newRow("list open, lists asked for") << true << true << false << 3 << true << Inhalt::listen << false;
        QTest::newRow("re-read with lists") << false << true << true << 3 << false << Inhalt::titel << true;
        QTest::newRow("re-read, lists shown") << true << true << true << 3 << true << Inhalt::listen << false;
        QTest::newRow("the only list open") << false << true << false << 1 << false << Inhalt::titel << false;
        QTest::newRow("two lists") << false << true << false << 2 << false << Inhalt::titel << true;
    }
    void modus()
    {
        QFETCH(bool, zeigtOrdner);
        QFETCH(bool, offen);
        QFETCH(bool, liest);
        QFETCH(int, listen);
        const bool modus = Listenregeln::listenModus(zeigtOrdner, offen);
        QTEST(modus, "listenModus");
        QTEST(Listenregeln::inhalt(liest, listen, modus), "inhalt");
        QTEST(Listenregeln::zurueckTaste(modus, listen), "zurueck");
    }

    void kopf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("anzahl");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("Reisen") << 44 << QStringLiteral("REISEN · 44");
        QTest::newRow("sharp s becomes SS") << QStringLiteral("Straße") << 3 << QStringLiteral("STRASSE · 3");
        QTest::newRow("accents") << QStringLiteral("Çava élan") << 1 << QStringLiteral("ÇAVA ÉLAN · 1");
        QTest::newRow("empty list") << QStringLiteral("Fremde Titel") << 0 << QStringLiteral("FREMDE TITEL · 0");
        QTest::newRow("large count") << QStringLiteral("x") << 50000 << QStringLiteral("X · 50000");
    }
    void kopf()
    {
        QFETCH(QString, name);
        QFETCH(int, anzahl);
        Ordner o{QStringLiteral("id"), name, QStringList(anzahl, QStringLiteral("/a.mp3"))};
        QTEST(Listenregeln::kopfTitel(o), "text");
        QCOMPARE(Listenregeln::kopfListen(QStringLiteral("AUF DIESEM GERÄT")), QStringLiteral("LISTEN · AUF DIESEM GERÄT"));
    }

    // The hints' special characters, by code point: a look-alike would pass a visual check.
    void hinweise()
    {
        QCOMPARE(Listenregeln::hinweis(Inhalt::liest), std::optional<QString>(QStringLiteral("Ordner wird gelesen \u2026")));
        const QString leer = Listenregeln::hinweis(Inhalt::leer).value();
        QCOMPARE(leer, Listenregeln::leerText(Bibliothek::lokalerOrdner(), QDir::homePath()));
        QCOMPARE(Listenregeln::leerText(u"/home/anna/Musik"_qs, u"/home/anna"_qs),
                 QStringLiteral("Noch keine Musik.\n\nWähle über das Zahnrad deinen MP3-Ordner \u2013 zum Beispiel "
                                "denselben wie in Wellino \u2013 oder lege MP3s in ~/Musik."));
        QCOMPARE(Listenregeln::hinweis(Inhalt::listen), std::nullopt);
        QCOMPARE(Listenregeln::hinweis(Inhalt::titel), std::nullopt);
    }

    // The folder the empty hint names, as the user writes it.
    void mitTilde_data()
    {
        QTest::addColumn<QString>("pfad");
        QTest::addColumn<QString>("heim");
        QTest::addColumn<QString>("text");
        QTest::newRow("in the home folder") << u"/home/anna/Musik"_qs << u"/home/anna"_qs << u"~/Musik"_qs;
        QTest::newRow("deeper, home with a slash") << u"/home/anna/a/b"_qs << u"/home/anna/"_qs << u"~/a/b"_qs;
        QTest::newRow("the home folder itself") << u"/home/anna"_qs << u"/home/anna"_qs << u"~"_qs;
        QTest::newRow("a neighbour with the same start") << u"/home/annabel/Musik"_qs << u"/home/anna"_qs
                                                          << u"/home/annabel/Musik"_qs;
        QTest::newRow("outside") << u"/srv/musik"_qs << u"/home/anna"_qs << u"/srv/musik"_qs;
        QTest::newRow("home is the root") << u"/musik"_qs << u"/"_qs << u"/musik"_qs;
    }
    void mitTilde()
    {
        QFETCH(QString, pfad);
        QFETCH(QString, heim);
        QTEST(Listenregeln::mitTilde(pfad, heim), "text");
    }

    void zeilenText_data()
    {
        QTest::addColumn<QString>("interpret");
        QTest::addColumn<QString>("titel");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << QStringLiteral("Die Zwölf") << QStringLiteral("Sonnenlauf") << QStringLiteral("Die Zwölf \u2013 Sonnenlauf");
        QTest::newRow("no artist") << QString() << QStringLiteral("Sonnenlauf") << QStringLiteral("Sonnenlauf");
        QTest::newRow("artist with a hyphen") << QStringLiteral("A-ha") << QStringLiteral("T") << QStringLiteral("A-ha \u2013 T");
    }
    void zeilenText()
    {
        QFETCH(QString, interpret);
        QFETCH(QString, titel);
        QTEST(Listenregeln::zeilenText(Tags::Paar{interpret, titel}), "text");
    }

    void symbole_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<Symbol>("symbol");
        QTest::newRow("all titles") << QStringLiteral("*") << Symbol::musicNoteList;
        QTest::newRow("foreign titles") << QStringLiteral("+") << Symbol::trayFullFill;
        QTest::newRow("root folder") << QString() << Symbol::folderFill;
        QTest::newRow("subfolder") << QStringLiteral("Rock") << Symbol::folderFill;
        QTest::newRow("look-alike id") << QStringLiteral("**") << Symbol::folderFill;
    }
    void symbole()
    {
        QFETCH(QString, id);
        QTEST(Listenregeln::listenSymbol(id), "symbol");
    }

    void marke_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<std::optional<int>>("index");
        QTest::addColumn<bool>("spielt");
        QTest::addColumn<std::optional<Symbol>>("symbol");
        QTest::addColumn<QString>("nummer");
        QTest::newRow("current, playing") << 4 << std::optional<int>(4) << true << std::optional(Symbol::speakerWave2Fill) << QString();
        QTest::newRow("current, paused") << 4 << std::optional<int>(4) << false << std::optional(Symbol::pauseFill) << QString();
        QTest::newRow("other row") << 3 << std::optional<int>(4) << true << std::optional<Symbol>() << QStringLiteral("4");
        QTest::newRow("no current title") << 0 << std::optional<int>() << false << std::optional<Symbol>() << QStringLiteral("1");
        QTest::newRow("last of 50,000") << 49999 << std::optional<int>(0) << false << std::optional<Symbol>() << QStringLiteral("50000");
    }
    void marke()
    {
        QFETCH(int, position);
        QFETCH(std::optional<int>, index);
        QFETCH(bool, spielt);
        QFETCH(std::optional<Symbol>, symbol);
        QFETCH(QString, nummer);
        QCOMPARE(Listenregeln::marke(position, index, spielt), (Listenregeln::Marke{symbol, nummer}));
    }

    // Fitting the header: whole, shrunk (never below 70 %), or shrunk to 70 % and cut short.
    void passen()
    {
        const QFont schrift = Schriften::mono(13, QFont::Bold);
        const QFontMetricsF m(schrift);
        const QString text = QStringLiteral("EINE SEHR LANGE LISTE · 123");
        const qreal voll = m.horizontalAdvance(text);

        const Listenregeln::Passung passt = Listenregeln::passe(m, text, voll + 1);
        QCOMPARE(passt.skala, 1.0);
        QCOMPARE(passt.text, text);

        const Listenregeln::Passung klein = Listenregeln::passe(m, text, voll * 0.8);
        QVERIFY2(qAbs(klein.skala - 0.8) < 1e-9, qPrintable(QString::number(klein.skala)));
        QCOMPARE(klein.text, text);

        const Listenregeln::Passung grenze = Listenregeln::passe(m, text, voll * 0.7);
        QVERIFY(qAbs(grenze.skala - 0.7) < 1e-9);
        QCOMPARE(grenze.text, text);

        const Listenregeln::Passung gekuerzt = Listenregeln::passe(m, text, voll * 0.5);
        QCOMPARE(gekuerzt.skala, Listenregeln::mindestSkala);
        QVERIFY2(gekuerzt.text.endsWith(QChar(0x2026)), qPrintable(gekuerzt.text));
        QVERIFY(m.horizontalAdvance(gekuerzt.text) * 0.7 <= voll * 0.5);
        QVERIFY(gekuerzt.text.size() > 3);
    }

    void raster_data()
    {
        // Rows 10 high with gaps of 2 below a margin of 2; 100 rows; content 2 + 100·10 + 99·2 + 10.
        QTest::addColumn<qreal>("y");
        QTest::addColumn<std::optional<int>>("zeile");
        QTest::newRow("top margin") << 1.0 << std::optional<int>();
        QTest::newRow("first row, top") << 2.0 << std::optional<int>(0);
        QTest::newRow("first row, bottom") << 11.9 << std::optional<int>(0);
        QTest::newRow("gap") << 12.5 << std::optional<int>();
        QTest::newRow("second row") << 14.0 << std::optional<int>(1);
        QTest::newRow("last row") << 2 + 99 * 12 + 5.0 << std::optional<int>(99);
        QTest::newRow("bottom margin") << 2 + 99 * 12 + 11.0 << std::optional<int>();
    }
    void raster()
    {
        const Zeilenraster r{100, 10, 2, 2, 10, 5, 3};
        QFETCH(qreal, y);
        QTEST(r.zeileBei(y), "zeile");
    }
    void rasterBereiche()
    {
        const Zeilenraster r{100, 10, 2, 2, 10, 5, 3};
        QCOMPARE(r.gesamtHoehe(), 2 + 1000 + 198 + 10.0);
        QCOMPARE(r.bereich(0, 30), std::make_pair(0, 2));
        QCOMPARE(r.bereich(12.5, 13.5), std::make_pair(1, 0)); // only a gap: no row
        QCOMPARE(r.bereich(599, 660), std::make_pair(49, 54)); // row 49 ends at 600
        QCOMPARE(r.bereich(600, 660), std::make_pair(50, 54));
        QCOMPARE(Zeilenraster{}.bereich(0, 100), std::make_pair(0, -1));
        // Centring: the row's middle in the view's middle, within the scrollable range.
        QCOMPARE(r.mittig(50, 100), 2 + 50 * 12 + 5 - 50.0);
        QCOMPARE(r.mittig(0, 100), 0.0);
        QCOMPARE(r.mittig(99, 100), r.gesamtHoehe() - 100);
        QCOMPARE(Zeilenraster({3, 10, 2, 2, 10, 5, 3}).mittig(2, 100), 0.0); // all in view
        // Keeping a row in view moves as little as needed.
        QCOMPARE(r.sichtbar(20, 200, 100), 200.0);                 // in view already
        QCOMPARE(r.sichtbar(10, 200, 100), r.oberkante(10));       // above: to the top
        QCOMPARE(r.sichtbar(30, 200, 100), r.oberkante(30) + 10 - 100); // below: to the bottom
        QCOMPARE(r.sichtbar(0, 200, 100), 0.0);                    // with the margin
        QCOMPARE(r.sichtbar(99, 0, 100), r.groessterVersatz(100));
    }

    // ---- The widget -----------------------------------------------------------------------------

    // The player opens the first list when the library arrives, so the box starts with titles; the
    // back key shows the lists without closing that list; choosing another list opens it.
    void listenUndTitel()
    {
        Aufbau a({QStringLiteral("Eins/a.mp3"), QStringLiteral("Zwei/b.mp3"), QStringLiteral("Zwei/c.mp3")});
        QVERIFY(a.zeige());
        QCOMPARE(a.s().ordner()->id, OrdnerId::alle);
        QCOMPARE(a.kasten->inhalt(), Inhalt::titel);
        QCOMPARE(a.kasten->kopfText(), QStringLiteral("ALLE TITEL · 3"));
        QVERIFY(a.kasten->zurueckTaste()->isVisible());

        QTest::mouseClick(a.kasten->zurueckTaste(), Qt::LeftButton, {},
                          a.kasten->zurueckTaste()->mapFromParent(a.kasten->zurueckTaste()->rahmen().center().toPoint()));
        QCOMPARE(a.kasten->inhalt(), Inhalt::listen);
        QVERIFY(a.kasten->zeigtOrdner());
        QVERIFY(!a.kasten->zurueckTaste()->isVisible());
        QCOMPARE(a.kasten->kopfText(), QStringLiteral("LISTEN · TESTORDNER"));
        QCOMPARE(a.s().ordner()->id, OrdnerId::alle); // still open
        QCOMPARE(a.feld()->raster().anzahl, 3);

        const int zwei = a.listeMitName(QStringLiteral("Zwei"));
        a.klicke(zwei);
        QCOMPARE(a.s().ordner()->id, QStringLiteral("Zwei"));
        QVERIFY(!a.kasten->zeigtOrdner());
        QCOMPARE(a.kasten->inhalt(), Inhalt::titel);
        QCOMPARE(a.kasten->kopfText(), QStringLiteral("ZWEI · 2"));
        QCOMPARE(a.feld()->raster().anzahl, 2);

        // A press that leaves its row before the release chooses nothing.
        QTest::mouseClick(a.kasten->zurueckTaste(), Qt::LeftButton, {},
                          a.kasten->zurueckTaste()->mapFromParent(a.kasten->zurueckTaste()->rahmen().center().toPoint()));
        QTest::mousePress(a.feld(), Qt::LeftButton, {}, a.feld()->zeilenRahmen(1).center().toPoint());
        QTest::mouseMove(a.feld(), a.feld()->zeilenRahmen(2).center().toPoint());
        QTest::mouseRelease(a.feld(), Qt::LeftButton, {}, a.feld()->zeilenRahmen(2).center().toPoint());
        QCOMPARE(a.s().ordner()->id, QStringLiteral("Zwei"));
        QCOMPARE(a.kasten->inhalt(), Inhalt::listen);
    }

    void einzigeListe()
    {
        Aufbau a({QStringLiteral("Eins/a.mp3"), QStringLiteral("Eins/b.mp3")});
        QVERIFY(a.zeige());
        QCOMPARE(a.kasten->inhalt(), Inhalt::titel);
        QCOMPARE(a.kasten->kopfText(), QStringLiteral("EINS · 2"));
        QVERIFY(!a.kasten->zurueckTaste()->isVisible());
        // Without the key the header text starts at the margin.
        QCOMPARE(a.kasten->kopfRahmen().left(), 12.0);
    }

    void hinweisUndNeuLesen()
    {
        SpielerAnlage anlage;
        Listenkasten kasten(anlage.s(), anlage.bibliothek, anlage.tags);
        kasten.resize(380, 520);
        kasten.show();
        QCOMPARE(kasten.inhalt(), Inhalt::liest);
        QVERIFY(!kasten.feld()->isVisible());
        QCOMPARE(kasten.kopfText(), QStringLiteral("LISTEN · KEIN ORDNER"));

        Baum leer;
        starteBibliothek(anlage.bibliothek, leer.wurzel());
        QCOMPARE(kasten.inhalt(), Inhalt::leer);
        QCOMPARE(kasten.kopfText(), QStringLiteral("LISTEN · TESTORDNER"));
        // The hint is drawn in white in the middle of the content area.
        const QImage bild = kasten.grab().toImage();
        bool weiss = false;
        const QRect mitte = kasten.inhaltRahmen().toRect().adjusted(40, 40, -40, -40);
        for (int y = mitte.top(); y < mitte.bottom() && !weiss; ++y) {
            for (int x = mitte.left(); x < mitte.right() && !weiss; ++x)
                weiss = bild.pixelColor(x, y) == QColor(Qt::white);
        }
        QVERIFY(weiss);

        // Music arrives; a later re-read keeps the titles on screen while it runs.
        legeTitel(leer, {QStringLiteral("a.mp3")});
        anlage.bibliothek.neuEinlesen();
        QTRY_COMPARE(kasten.inhalt(), Inhalt::titel);
        QTRY_VERIFY(!anlage.bibliothek.liest());
        anlage.bibliothek.neuEinlesen();
        QVERIFY(anlage.bibliothek.liest());
        QCOMPARE(kasten.inhalt(), Inhalt::titel);
        QVERIFY(kasten.feld()->isVisible());
        QTRY_VERIFY(!anlage.bibliothek.liest());
    }

    // Clicking a title plays it; clicking the playing title pauses it and its marker changes;
    // clicking it again resumes.
    void spielenUndPause()
    {
        Aufbau a({QStringLiteral("Eins/Die Zwölf - Sonnenlauf.wav"), QStringLiteral("Eins/Ohne.wav"),
                  QStringLiteral("Eins/Drei.wav")},
                 stilleWav(30), SpielerAnlage::echtzeit);
        QVERIFY(a.zeige());
        QCOMPARE(a.kasten->inhalt(), Inhalt::titel);
        const int zwoelf = int(a.s().ordner()->titel.indexOf(a.pfade.at(0)));
        const int ohne = int(a.s().ordner()->titel.indexOf(a.pfade.at(1)));
        a.klicke(1);
        QCOMPARE(a.s().index(), std::optional<int>(1));
        QTRY_VERIFY(a.s().spielt());

        // The marker sits in the first 38 points of the row, behind a 6-point margin.
        const QRectF r = a.feld()->zeilenRahmen(1);
        const QRect marke = QRectF(a.feld()->mapTo(a.kasten.get(), r.topLeft().toPoint()) + QPointF(6, 0),
                                   QSizeF(38, r.height()))
                                .toRect();
        const QImage spielt = a.bild().copy(marke);
        Maler maler(a.feld());
        maler.ruhig();
        const int gemalt = maler.anzahl;
        a.s().pause(); // from elsewhere (the knob, the desktop's media keys): the row follows
        QTRY_VERIFY(maler.anzahl > gemalt);
        a.s().weiter();
        QTRY_VERIFY(a.s().spielt());
        a.klicke(1);
        QVERIFY(!a.s().spielt());
        QCOMPARE(a.s().index(), std::optional<int>(1));
        const QImage pause = a.bild().copy(marke);
        QVERIFY(spielt != pause);
        a.klicke(1);
        QTRY_VERIFY(a.s().spielt());
        QCOMPARE(a.bild().copy(marke), spielt);

        // The row texts come from the tag cache: artist – title, or the title alone.
        auto* feld = QAccessible::queryAccessibleInterface(a.feld());
        QCOMPARE(feld->child(zwoelf)->text(QAccessible::Name), QStringLiteral("Die Zwölf \u2013 Sonnenlauf"));
        QCOMPARE(feld->child(ohne)->text(QAccessible::Name), QStringLiteral("Ohne"));
        QCOMPARE(feld->child(1)->text(QAccessible::Description), QStringLiteral("spielt"));
    }

    // The current list's row and the current title's row are lit: an amber border and a faint
    // amber ground; other rows are not.
    void leuchtendeZeilen()
    {
        Aufbau a({QStringLiteral("Eins/a.mp3"), QStringLiteral("Zwei/b.mp3"), QStringLiteral("Zwei/c.mp3")});
        QVERIFY(a.zeige());
        a.s().spiele(1);
        // Keyboard focus would draw its own look over the lit one.
        auto ohneFokus = [] {
            if (QWidget* w = QApplication::focusWidget())
                w->clearFocus();
        };
        ohneFokus();
        auto rand = [&](int i) { return a.bild().pixelColor(a.zeile(i).x() - int(a.feld()->zeilenRahmen(i).width() / 2) + 1, a.zeile(i).y()); };
        auto grund = [&](int i) { return a.bild().pixelColor(a.zeile(i) + QPoint(int(a.feld()->zeilenRahmen(i).width() / 2) - 20, 0)); };
        QVERIFY2(aehnlich(rand(1), Color::lcd, 40), qPrintable(farbe(rand(1))));
        QVERIFY2(!aehnlich(rand(0), Color::lcd, 80), qPrintable(farbe(rand(0))));
        QVERIFY2(grund(1).red() > grund(0).red() + 15, qPrintable(farbe(grund(1)) + farbe(grund(0))));

        a.kasten->zurueckTaste()->click();
        QCOMPARE(a.kasten->inhalt(), Inhalt::listen);
        ohneFokus();
        const int alle = a.listeMitName(QStringLiteral("Alle Titel"));
        const int zwei = a.listeMitName(QStringLiteral("Zwei"));
        QVERIFY2(aehnlich(rand(alle), Color::lcd, 40), qPrintable(farbe(rand(alle))));
        QVERIFY(!aehnlich(rand(zwei), Color::lcd, 80));
        // Another list opened from elsewhere while the lists are shown moves the light.
        a.s().oeffne(*listeMitId(a.anlage.bibliothek, QStringLiteral("Zwei")));
        QCOMPARE(a.kasten->inhalt(), Inhalt::listen);
        QVERIFY2(aehnlich(rand(zwei), Color::lcd, 40), qPrintable(farbe(rand(zwei))));
        QVERIFY(!aehnlich(rand(alle), Color::lcd, 80));
    }

    // Shown with a current title, the list centres it at once; when the player advances by itself
    // the list follows with an animation; a title gone from a re-read list does not scroll it.
    void zentrieren()
    {
        QStringList namen;
        for (int i = 0; i < 60; ++i)
            namen.append(QStringLiteral("Eins/%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
        Aufbau a(namen);
        a.s().spiele(40);
        QVERIFY(a.zeige());
        QTRY_VERIFY(a.feld()->versatz() > 0);
        const Zeilenraster r = a.feld()->raster();
        const int h = a.feld()->height();
        QCOMPARE(a.feld()->versatz(), qRound(r.mittig(40, h)));
        QVERIFY(!a.feld()->scrolltAnimiert());

        a.s().titelZuEnde();
        QCOMPARE(a.s().index(), std::optional<int>(41));
        QVERIFY(a.feld()->scrolltAnimiert());
        QTRY_COMPARE(a.feld()->versatz(), qRound(r.mittig(41, h)));
        QTRY_VERIFY(!a.feld()->scrolltAnimiert());

        // The lists and back: the title list is shown anew and centred at once.
        a.kasten->zurueckTaste()->click();
        QCOMPARE(a.feld()->versatz(), 0);
        a.feld()->scrolleZu(0);
        a.klicke(0);
        QCOMPARE(a.kasten->inhalt(), Inhalt::titel);
        QTRY_COMPARE(a.feld()->versatz(), qRound(r.mittig(41, h)));
        QVERIFY(!a.feld()->scrolltAnimiert());

        // The current title disappears in a re-read: no current row, no scrolling.
        a.feld()->scrolleZu(100);
        QVERIFY(QFile::remove(a.pfade.at(41)));
        a.anlage.bibliothek.neuEinlesen();
        QTRY_COMPARE(a.s().index(), std::nullopt);
        QCOMPARE(a.s().ordner()->id, QStringLiteral("Eins"));
        QCOMPARE(a.feld()->raster().anzahl, 59);
        QVERIFY(!a.feld()->scrolltAnimiert());
        QCOMPARE(a.feld()->versatz(), 100);
    }

    // Tab enters the list at the current row; Up and Down move the focused row, which is drawn
    // with the focused look and kept in view; Enter and Space choose it.
    void tastatur()
    {
        QStringList namen;
        for (int i = 0; i < 30; ++i)
            namen.append(QStringLiteral("%1/%2.mp3").arg(i < 20 ? QStringLiteral("Eins") : QStringLiteral("Zwei")).arg(i));
        Aufbau a(namen);
        a.s().oeffne(*listeMitId(a.anlage.bibliothek, QStringLiteral("Eins")));
        a.s().spiele(3);
        QVERIFY(a.zeige());
        a.kasten->activateWindow();
        a.kasten->zurueckTaste()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(a.kasten.get(), Qt::Key_Tab);
        QVERIFY(a.feld()->hasFocus());
        QCOMPARE(a.feld()->fokusZeile(), std::optional<int>(3));

        QTest::keyClick(a.feld(), Qt::Key_Down);
        QCOMPARE(a.feld()->fokusZeile(), std::optional<int>(4));
        // The focused row keeps the ground of a plain row (focus is no state) and has the dashed
        // chrome-white ring just inside its edge.
        const QImage bild = a.bild();
        const QRectF r4 = a.feld()->zeilenRahmen(4);
        const QPoint neben(int(r4.width() / 2) - 20, 0);
        const QColor grund = bild.pixelColor(a.zeile(4) + neben);
        const QColor schlicht = bild.pixelColor(a.zeile(6) + neben);
        QVERIFY2(aehnlich(grund, schlicht, 6), qPrintable(farbe(grund) + farbe(schlicht)));
        int hell = 0;
        for (int x = int(r4.left()) + 20; x < int(r4.right()) - 20; ++x) {
            const QColor c = bild.pixelColor(a.feld()->mapTo(a.kasten.get(), QPoint(x, int(r4.top()) + 4)));
            if (aehnlich(c, Color::fokus, 40))
                ++hell;
        }
        QVERIFY2(hell > 20, qPrintable(QString::number(hell)));

        QTest::keyClick(a.feld(), Qt::Key_Return);
        QCOMPARE(a.s().index(), std::optional<int>(4));
        QTest::keyClick(a.feld(), Qt::Key_Up);
        QTest::keyClick(a.feld(), Qt::Key_Space);
        QCOMPARE(a.s().index(), std::optional<int>(3));

        // End: the last row, scrolled into view; Up at the top stays there.
        QTest::keyClick(a.feld(), Qt::Key_End);
        QCOMPARE(a.feld()->fokusZeile(), std::optional<int>(19));
        QCOMPARE(a.feld()->versatz(), a.feld()->leiste()->maximum());
        QTest::keyClick(a.feld(), Qt::Key_Home);
        QTest::keyClick(a.feld(), Qt::Key_Up);
        QCOMPARE(a.feld()->fokusZeile(), std::optional<int>(0));
        QCOMPARE(a.feld()->versatz(), 0);

        // Shift+Tab to the back key, which Space presses; the lists take the focus at the open one.
        QTest::keyClick(a.feld(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(a.kasten->zurueckTaste()->hasFocus());
        QTest::keyClick(a.kasten->zurueckTaste(), Qt::Key_Space);
        QCOMPARE(a.kasten->inhalt(), Inhalt::listen);
        QVERIFY(a.feld()->hasFocus());
        const int eins = a.listeMitName(QStringLiteral("Eins"));
        QCOMPARE(a.feld()->fokusZeile(), std::optional<int>(eins));
        const int zwei = a.listeMitName(QStringLiteral("Zwei"));
        QTest::keyClick(a.feld(), zwei > eins ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(a.feld(), Qt::Key_Enter);
        QCOMPARE(a.s().ordner()->id, QStringLiteral("Zwei"));
        QCOMPARE(a.kasten->inhalt(), Inhalt::titel);
        QTRY_COMPARE(a.feld()->fokusZeile(), std::optional<int>(0));
    }

    // 50,000 titles: no widget per row, and only the rows in view ask the tag cache.
    void grosseListe()
    {
        Aufbau a({QStringLiteral("Eins/a.mp3"), QStringLiteral("Zwei/b.mp3")});
        QVERIFY(a.zeige());
        QStringList titel;
        for (int i = 0; i < 50000; ++i)
            titel.append(QStringLiteral("/nirgends/Band %1 - Stück %1.mp3").arg(i));
        a.anlage.tags.leeren();
        a.s().oeffne(Ordner{QStringLiteral("gross"), QStringLiteral("Groß"), titel});
        QCOMPARE(a.kasten->kopfText(), QStringLiteral("GROSS · 50000"));
        QCOMPARE(a.feld()->raster().anzahl, 50000);
        QVERIFY(a.kasten->findChildren<QWidget*>().size() < 10);

        a.bild();
        const auto [erste, letzte] = a.feld()->sichtbareZeilen();
        QCOMPARE(erste, 0);
        QCOMPARE(a.anlage.tags.angefragt().size(), qsizetype(letzte - erste + 1));

        a.feld()->scrolleZu(a.feld()->raster().mittig(30000, a.feld()->height()));
        a.bild();
        const auto [von, bis] = a.feld()->sichtbareZeilen();
        QVERIFY(von <= 30000 && bis >= 30000);
        QVERIFY(a.anlage.tags.angefragt().contains(titel.at(30000)));
        QVERIFY(!a.anlage.tags.angefragt().contains(titel.at(29000)));
        QVERIFY(a.anlage.tags.angefragt().size() < 60);

        // A wheel notch scrolls by the desktop's lines per notch.
        const int vorRad = a.feld()->versatz();
        QWheelEvent rad(QPointF(50, 50), a.feld()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(a.feld(), &rad);
        QCOMPARE(a.feld()->versatz(), vorRad + QApplication::wheelScrollLines() * a.feld()->leiste()->singleStep());
        a.feld()->scrolleZu(a.feld()->raster().mittig(30000, a.feld()->height()));

        // The scroll bar covers the whole list, and a click far down plays the title under it.
        QCOMPARE(a.feld()->leiste()->maximum(), int(std::ceil(a.feld()->raster().groessterVersatz(a.feld()->height()))));
        a.klicke(30000);
        QCOMPARE(a.s().index(), std::optional<int>(30000));
    }

    // Screen readers see the list with one child per row in view, named like the row, pressable.
    void zugang()
    {
        Aufbau a({QStringLiteral("Eins/Band - Lied.mp3"), QStringLiteral("Zwei/b.mp3")});
        QVERIFY(a.zeige());
        QStringList titel;
        for (int i = 0; i < 50000; ++i)
            titel.append(QStringLiteral("/nirgends/%1.mp3").arg(i));
        a.s().oeffne(Ordner{QStringLiteral("gross"), QStringLiteral("Groß"), titel});
        a.feld()->scrolleZu(a.feld()->raster().oberkante(1000));
        const auto [erste, letzte] = a.feld()->sichtbareZeilen();
        QCOMPARE(erste, 1000);

        QAccessibleInterface* liste = QAccessible::queryAccessibleInterface(a.feld());
        QVERIFY(liste);
        QCOMPARE(liste->role(), QAccessible::List);
        QCOMPARE(liste->childCount(), letzte - erste + 1);
        QAccessibleInterface* zeile = liste->child(2);
        QCOMPARE(zeile->role(), QAccessible::ListItem);
        QCOMPARE(zeile->text(QAccessible::Name), QStringLiteral("1002"));
        QCOMPARE(zeile->text(QAccessible::Description), QStringLiteral("Titel 1003"));
        QCOMPARE(liste->indexOfChild(zeile), 2);
        QCOMPARE(zeile->parent(), liste);
        QCOMPARE(liste->childAt(zeile->rect().center().x(), zeile->rect().center().y()), zeile);
        QVERIFY(a.feld()->zugangsZahl() <= 2);

        zeile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(a.s().index(), std::optional<int>(1002));
        QVERIFY(zeile->state().selected);
        QVERIFY(!liste->child(0)->state().selected);

        // Another list: the old rows are gone, the new ones are named from the lists.
        const QAccessible::Id alt = QAccessible::uniqueId(zeile);
        a.kasten->zurueckTaste()->click();
        QCOMPARE(QAccessible::accessibleInterface(alt), nullptr);
        QCOMPARE(liste->child(0)->text(QAccessible::Name), QStringLiteral("Alle Titel"));
        QCOMPARE(liste->child(0)->text(QAccessible::Description), QStringLiteral("2 Titel"));
    }

    // Tags read later reach the rows in view.
    void neueTags()
    {
        Aufbau a({QStringLiteral("Eins/a.mp3"), QStringLiteral("Eins/b.mp3")});
        QVERIFY(a.zeige());
        Maler maler(a.feld());
        maler.ruhig();
        const int vorher = maler.anzahl;
        a.anlage.tags.setze(a.pfade.at(1), QStringLiteral("Neu"), QStringLiteral("Lied"));
        QTRY_VERIFY(maler.anzahl > vorher);
        QCOMPARE(QAccessible::queryAccessibleInterface(a.feld())->child(1)->text(QAccessible::Name),
                 QStringLiteral("Neu \u2013 Lied"));
    }

    // A title tag of one letter under 200,000 accents (400 KB) used to stall every repaint for
    // minutes: the row shows the text held to its limits, and a repaint is an ordinary one.
    void riesigerTitel()
    {
        const QString zalgo = QStringLiteral("Z") + QString(200'000, QChar(0x0301));
        Aufbau a({QStringLiteral("Eins/a.mp3")}, mitId3({{"TIT2", zalgo}}, testinhalt(QStringLiteral("ohne-tags.mp3"))));
        a.anlage.tags.setzeLeser({}); // the real tag reader
        QVERIFY(a.zeige());
        const QString gekappt = QStringLiteral("Z") + QString(Textgrenze::marken, QChar(0x0301));
        QTRY_COMPARE(QAccessible::queryAccessibleInterface(a.feld())->child(0)->text(QAccessible::Name), gekappt);
        QVERIFY(!a.bild().isNull());
    }

    // Lengths follow f; the 2-point top margin of the rows and the minimum gap do not.
    void massstab_data()
    {
        QTest::addColumn<qreal>("f");
        QTest::newRow("0.62") << 0.62;
        QTest::newRow("1") << 1.0;
        QTest::newRow("2.6") << 2.6;
    }
    void massstab()
    {
        QFETCH(qreal, f);
        Aufbau a({QStringLiteral("Eins/a.mp3"), QStringLiteral("Zwei/b.mp3")}, {}, SpielerAnlage::taktlos,
                 QSize(qRound(380 * f), qRound(520 * f)));
        a.kasten->setzeF(f);
        auto* extra = new QWidget;
        extra->setFixedSize(40, 30);
        a.kasten->setzeExtra(extra);
        QVERIFY(a.zeige());
        QCOMPARE(a.kasten->inhalt(), Inhalt::titel);
        // The header row is as high as its tallest item (the extra view is 30 high), and centres them.
        const qreal kopfHoehe = std::max(38 * f, 30.0);
        QCOMPARE(a.kasten->zurueckTaste()->rahmen(), QRectF(12 * f, 10 * f + (kopfHoehe - 38 * f) / 2, 104 * f, 38 * f));
        QCOMPARE(a.kasten->kopfRahmen(), QRectF((12 + 104 + 8) * f, 10 * f,
                                                a.kasten->width() - 12 * f - 40 - 8 * f - (12 + 104 + 8) * f, kopfHoehe));
        QCOMPARE(extra->geometry().right() + 1, qRound(a.kasten->width() - 12 * f));
        QCOMPARE(a.kasten->inhaltRahmen().top(), 10 * f + kopfHoehe + 6 * f);
        const QRectF zeile = a.feld()->zeilenRahmen(1);
        QCOMPARE(zeile.height(), 44 * f);
        QCOMPARE(zeile.left(), 10 * f);
        QCOMPARE(zeile.top(), 2 + (44 + 2) * f);

        a.kasten->zurueckTaste()->click();
        QCOMPARE(a.feld()->zeilenRahmen(1), QRectF(10 * f, 2 + (46 + 4) * f, a.kasten->width() - 20 * f, 46 * f));

        // The box's frame: the chrome border at the left edge, 3·f wide.
        const QImage bild = a.bild();
        const int y = a.kasten->height() / 2;
        QVERIFY(bild.pixelColor(0, y).lightness() > 60);
        const QColor innen = bild.pixelColor(int(std::ceil(3 * f)) + 1, y);
        QVERIFY2(innen.lightness() < 40, qPrintable(farbe(innen)));
        // Replacing the extra view deletes the old one.
        QPointer<QWidget> alt(extra);
        a.kasten->setzeExtra(nullptr);
        QVERIFY(alt.isNull());
        QCOMPARE(a.kasten->kopfRahmen().right(), a.kasten->width() - 12 * f);
    }
};

KLANGOR_TEST_MAIN(QApplication, TestListenkasten)
#include "tst_listenkasten.moc"
