// The list box with 50,000 titles: opening the list until its first paint is done, and repainting
// the rows after one scroll step (medians), at f = 1 and f = 2.6. Beside each, the same with Qt's
// plain list: a QListView over a QStringListModel of the same names, at the same size, its font scaled.
// Usage: klangor-liste [ROUNDS]
//        klangor-liste --bilder DIR   renders the box in each of its states at f = 0.62, 1 and 2.6

#include "ansicht/ChromStil.h"
#include "ansicht/Listenkasten.h"
#include "ansicht/Oberflaeche.h"
#include "bibliothek/Bibliothek.h"
#include "plattform/Schriften.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include "Messung.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Both sides of the comparison use the same list and the same row: with 50,000 titles, mitte is
// row 25,000, far enough from both ends that it can be centred in the view.
constexpr int titelZahl = 50000;
constexpr int mitte = titelZahl / 2;

// Counts a widget's paints.
class Maler : public QObject
{
public:
    // Installed as an event filter, so the watched widget needs no change of its own. Qt drops the
    // filter when this object is destroyed.
    explicit Maler(QWidget* w) { w->installEventFilter(this); }
    int anzahl = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The comparison yields 0 or 1, so only paint events raise the count. Returning false
        // passes each event on; returning true would swallow the paint and the rows would not be
        // drawn.
        anzahl += e->type() == QEvent::Paint;
        return false;
    }
};

// Reads the clock without stopping it, so a caller that times a second step has to restart it
// first.
double ms(const QElapsedTimer& uhr)
{
    return double(uhr.nsecsElapsed()) / 1e6;
}

// The box's size in a large window at this scale.
QSize kastenGroesse(qreal f)
{
    // At f = 1 this gives 520 x 700. At f = 2.6 it would be 1352 x 1820, but the height is capped
    // at 1080, so the larger scale does not show proportionally more.
    return QSize(std::min(1920, qRound(520 * f)), std::min(1080, qRound(700 * f)));
}

// A player with the library and tags it works on. The player gets plain pointers to both, so it is
// declared last: members are destroyed in reverse order, and the player goes before what it points
// to.
struct Anlage
{
    Anlage()
    {
        // This reader has no tags for any path, so the measurement does not include reading tags
        // from files.
        tags.setzeLeser([](const QString&) -> std::optional<QStringList> { return std::nullopt; });
        Spieler::Umgebung u;
        u.bibliothek = &bibliothek;
        u.tags = &tags;
        u.ausgabe.ausgaben = QStringLiteral("null");
        u.holFrist = 0.1;
        u.ueberspringenNachMs = 3600 * 1000; // a failed title stays current while we measure
        spieler = std::make_unique<Spieler>(u);
        spieler->einrichten();
    }
    Bibliothek bibliothek;
    Tags tags;
    std::unique_ptr<Spieler> spieler;
};

// Reads `wurzel` into the library and returns once the reading is over, waiting at most 10 s. The
// variables have to be set before start(). The function returns void because the QTRY macro leaves
// it with a bare return when the time runs out.
void starte(Bibliothek& b, const QString& wurzel, const QByteArray& name)
{
    qputenv("KLANGOR_TESTORDNER", wurzel.toUtf8());
    qputenv("KLANGOR_TESTNAME", name);
    b.start();
    QTRY_VERIFY_WITH_TIMEOUT(!b.liest(), 10000);
    qunsetenv("KLANGOR_TESTORDNER");
}

// Writes a file and creates the folders above it first; a file that exists already is replaced.
void lege(const QString& pfad, const QByteArray& inhalt)
{
    QDir().mkpath(QFileInfo(pfad).path());
    QFile d(pfad);
    if (d.open(QIODevice::WriteOnly))
        d.write(inhalt);
}

// Measures one scale in stages: the player without a box, opening with the box, rendering the
// whole box, single scroll steps, then the same stages with Qt's list. Each figure at the end
// pairs a median of ours with its Qt counterpart.
void messe(qreal f, int runden)
{
    QTemporaryDir baum;
    // Two empty files are enough for the library to read; the long lists measured below are built
    // in memory.
    for (const char* n : {"A/a.mp3", "B/b.mp3"})
        lege(baum.path() + QLatin1Char('/') + QLatin1String(n), {});
    Anlage a;
    starte(a.bibliothek, baum.path(), "BENCH");

    // Two lists of the same 50,000 titles: opening one after the other keeps the current title, so
    // that each opening centres it.
    QStringList titel;
    // For i = 25,000 the name is "Interpret 71 - Titel Nummer 25000", since 25,000 % 97 is 71. No
    // files are created for these paths.
    titel.reserve(titelZahl);
    for (int i = 0; i < titelZahl; ++i)
        titel.append(QStringLiteral("/nirgends/Interpret %1 - Titel Nummer %2.mp3").arg(i % 97).arg(i));
    const Ordner eins{QStringLiteral("eins"), QStringLiteral("Eins"), titel};
    const Ordner zwei{QStringLiteral("zwei"), QStringLiteral("Zwei"), titel};
    a.spieler->spiele(mitte, eins);

    // The player's own part of opening a list, without a box watching.
    std::vector<double> spielerAllein;
    for (int r = 0; r < runden; ++r) {
        QElapsedTimer uhr;
        uhr.start();
        // Round 0 opens zwei, since playback was started with eins, and round 1 goes back to eins.
        // No round asks for the list that the round before it opened.
        a.spieler->oeffne(r % 2 ? eins : zwei);
        // Inside the timed span, so that work the player has queued for the event loop counts as
        // well.
        QCoreApplication::processEvents();
        spielerAllein.push_back(ms(uhr));
    }

    Listenkasten kasten(*a.spieler, a.bibliothek, a.tags);
    kasten.setzeF(f);
    kasten.resize(kastenGroesse(f));
    kasten.show();
    // Lets the first showing and its layout pass before anything is timed or counted.
    QCoreApplication::processEvents();
    QImage bild(kasten.size(), QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::black);

    std::vector<double> oeffnen, malen, schritt, schrittFeld;
    // Attached after the first showing, so those paints are not counted. With 200 rounds, a count
    // of 400 gives (400 - 200) / 200 = 1.00 window paints for each opening.
    Maler maler(kasten.feld());
    for (int r = 0; r < runden; ++r) {
        QElapsedTimer uhr;
        uhr.start();
        a.spieler->oeffne(r % 2 ? eins : zwei);
        // The centring waits for the event loop, which then paints the window.
        QCoreApplication::processEvents();
        oeffnen.push_back(ms(uhr));
        uhr.restart();
        // With DrawChildren alone the window background is left out. The Qt view is rendered with
        // the same flag, so both sides leave out the same part.
        kasten.render(&bild, QPoint(), QRegion(), QWidget::DrawChildren);
        malen.push_back(ms(uhr));
    }
    // Each round rendered the box once more by hand; the rest are the window's own paints.
    const double fensterMalen = double(maler.anzahl - runden) / runden;
    // Checks that the openings really brought the current row into view, as the timings would
    // otherwise stand for something else. It only warns; the measurement goes on.
    if (kasten.feld()->sichtbareZeilen().first > mitte || kasten.feld()->sichtbareZeilen().second < mitte)
        std::fprintf(stderr, "the current row is not in view\n");

    Zeilenfeld* feld = kasten.feld();
    const QRegion feldBereich(feld->geometry());
    // The distance of one wheel notch: the bar's single step times the number of lines the system
    // scrolls per notch.
    const int takt = feld->leiste()->singleStep() * QApplication::wheelScrollLines();
    for (int r = 0; r < runden; ++r) {
        QElapsedTimer uhr;
        uhr.start();
        // Twenty steps forward, then twenty back, so the position swings around the middle rows
        // instead of running towards an end. 200 rounds make five such swings.
        feld->scrolleZu(feld->versatz() + (r % 40 < 20 ? takt : -takt));
        // Renders the box clipped to the row area, including whatever else the box paints there.
        // The second timing draws the row widget by itself at the same scroll position, so the
        // difference is the cost of what surrounds the rows.
        kasten.render(&bild, feld->pos(), feldBereich, QWidget::DrawChildren);
        schritt.push_back(ms(uhr));
        uhr.restart();
        feld->render(&bild, feld->pos(), QRegion(), QWidget::DrawChildren);
        schrittFeld.push_back(ms(uhr));
    }
    std::printf("f = %.2f, box %d x %d, %d titles, %d rounds (median ms)\n", f, kasten.width(), kasten.height(),
                titelZahl, runden);
    std::printf("  open the list, the player alone:       %7.3f\n", median(spielerAllein));
    std::printf("  open + first paint in the window:      %7.3f  (%.2f paints of the rows each)\n", median(oeffnen),
                fensterMalen);
    std::printf("  the whole box rendered to an image:    %7.3f\n", median(malen));
    std::printf("  scroll step, repaint of the row area:  %7.3f\n", median(schritt));
    std::printf("  scroll step, rows alone:               %7.3f\n", median(schrittFeld));
    std::printf("  tag lookups asked for:                 %7lld\n", qlonglong(a.tags.angefragt().size()));

    // Qt's plain list: the model takes the names, the view shows the middle row centred.
    QStringListModel modell;
    std::vector<double> qtModell;
    for (int r = 0; r < runden; ++r) {
        QElapsedTimer uhr;
        uhr.start();
        // No view is attached to the model yet, so this is the counterpart to the player working
        // without a box.
        modell.setStringList(titel);
        QCoreApplication::processEvents();
        qtModell.push_back(ms(uhr));
    }
    QListView ansicht;
    // Lets the view take one row's size for all of them instead of asking for each of the 50,000.
    ansicht.setUniformItemSizes(true);
    QFont schrift = ansicht.font();
    // A font set in pixels reports a point size of -1, so the size is scaled in whichever unit the
    // font uses. A 10 pt font becomes 26 pt at f = 2.6.
    if (schrift.pointSizeF() > 0)
        schrift.setPointSizeF(schrift.pointSizeF() * f);
    else
        schrift.setPixelSize(qRound(schrift.pixelSize() * f));
    ansicht.setFont(schrift);
    ansicht.setModel(&modell);
    ansicht.resize(kastenGroesse(f));
    ansicht.show();
    QCoreApplication::processEvents();
    std::vector<double> qtOeffnen, qtMalen, qtSchritt, qtSchrittFeld;
    for (int r = 0; r < runden; ++r) {
        QElapsedTimer uhr;
        uhr.start();
        modell.setStringList(titel);
        // The index is fetched anew in each round, because setting the names resets the model and
        // makes earlier indexes invalid.
        ansicht.scrollTo(modell.index(mitte), QAbstractItemView::PositionAtCenter);
        QCoreApplication::processEvents();
        qtOeffnen.push_back(ms(uhr));
        uhr.restart();
        ansicht.render(&bild, QPoint(), QRegion(), QWidget::DrawChildren);
        qtMalen.push_back(ms(uhr));
    }
    QWidget* zeilen = ansicht.viewport();
    QScrollBar* leiste = ansicht.verticalScrollBar();
    const QRegion zeilenBereich(zeilen->geometry());
    // The same formula with this view's own bar, so each list moves by its own wheel step.
    const int qtTakt = leiste->singleStep() * QApplication::wheelScrollLines();
    for (int r = 0; r < runden; ++r) {
        QElapsedTimer uhr;
        uhr.start();
        leiste->setValue(leiste->value() + (r % 40 < 20 ? qtTakt : -qtTakt));
        ansicht.render(&bild, zeilen->pos(), zeilenBereich, QWidget::DrawChildren);
        qtSchritt.push_back(ms(uhr));
        uhr.restart();
        zeilen->render(&bild, zeilen->pos(), QRegion(), QWidget::DrawChildren);
        qtSchrittFeld.push_back(ms(uhr));
    }
    std::printf("  QListView over a QStringListModel: model %.3f, open + first paint %.3f, whole view %.3f, "
                "scroll step %.3f, rows alone %.3f\n",
                median(qtModell), median(qtOeffnen), median(qtMalen), median(qtSchritt), median(qtSchrittFeld));

    // The scale goes into each figure's name, for example "liste f=2.6: ", which keeps the results
    // of the two runs apart.
    char vor[64];
    std::snprintf(vor, sizeof vor, "liste f=%.1f: ", f);
    const std::string v = vor;
    figur(v + "open the list, the player alone", median(spielerAllein), median(qtModell), "ms",
          "QStringListModel::setStringList");
    figur(v + "open + first paint", median(oeffnen), median(qtOeffnen), "ms",
          "QListView: set names, centre, paint");
    figur(v + "whole box rendered", median(malen), median(qtMalen), "ms", "QListView rendered");
    figur(v + "scroll step, repaint of the rows", median(schritt), median(qtSchritt), "ms",
          "QListView: wheel step, viewport repaint");
    figur(v + "rows alone", median(schrittFeld), median(qtSchrittFeld), "ms", "QListView viewport rendered");
}

// ---- Pictures -----------------------------------------------------------------------------------

void speichere(Listenkasten& kasten, const QString& datei)
{
    // Pending changes have to reach the box before it is drawn, or the picture would show the
    // state before them.
    QCoreApplication::processEvents();
    const int rand = qRound(16 * kasten.f());
    QImage bild(kasten.size() + QSize(2 * rand, 2 * rand), QImage::Format_ARGB32_Premultiplied);
    {
        // The painter lives in a block of its own because it must have finished with the image
        // before the box is rendered into it; an image takes one painter at a time.
        QPainter p(&bild);
        Rillen::male(p, QRectF(bild.rect()), 5 * kasten.f());
    }
    kasten.render(&bild, QPoint(rand, rand), QRegion(), QWidget::DrawChildren);
    bild.save(datei);
    std::printf("%s\n", qPrintable(datei));
}

// Takes the pictures as one continuous session: each state builds on the one before, so moving a
// step changes the pictures after it. If one of the waits runs out, the function returns and the
// remaining pictures are not made.
void bilder(const QString& ordner, qreal f)
{
    QDir().mkpath(ordner);
    const QString vor = ordner + QStringLiteral("/liste-f%1-").arg(f);
    const QSize groesse(qRound(380 * f), qRound(520 * f));
    {
        // Reading, then an empty folder.
        QTemporaryDir leer;
        Anlage a;
        Listenkasten kasten(*a.spieler, a.bibliothek, a.tags);
        kasten.setzeF(f);
        kasten.resize(groesse);
        kasten.show();
        // Taken before the library is started; the next picture follows once the empty folder has
        // been read.
        speichere(kasten, vor + QStringLiteral("1-liest.png"));
        starte(a.bibliothek, leer.path(), "LEER");
        speichere(kasten, vor + QStringLiteral("2-leer.png"));
    }
    QTemporaryDir baum;
    // Real sound is needed here, unlike in the measurement, because a later step waits until the
    // player is playing.
    const QByteArray ton = [] {
        QFile d(QStringLiteral(KLANGOR_TESTDATEN "/sinus-3s.mp3"));
        return d.open(QIODevice::ReadOnly) ? d.readAll() : QByteArray();
    }();
    const QStringList namen{
        QStringLiteral("Reisen/Die Zwölf - Sonnenlauf.mp3"),
        QStringLiteral("Reisen/Ohne Interpret.mp3"),
        QStringLiteral("Reisen/Blaue Stunde - Über den Dächern der Stadt bei Nacht, wenn alles schläft.mp3"),
        QStringLiteral("Reisen/Kurz - K.mp3"),
        QStringLiteral("Straßenmusik aus aller Welt mit einem sehr langen Namen/a.mp3"),
        QStringLiteral("Jazz/x.mp3"),
    };
    for (const QString& n : namen)
        lege(baum.path() + QLatin1Char('/') + n, ton);
    // The number is padded to two digits, as in "Band 07 - Stück 07", so plain text order is also
    // number order. With the four names above, Reisen holds 44 titles.
    for (int i = 1; i <= 40; ++i)
        lege(baum.path() + QStringLiteral("/Reisen/Band %1 - Stück %1.mp3").arg(i, 2, 10, QLatin1Char('0')), ton);

    Anlage a;
    starte(a.bibliothek, baum.path(), "MUSIK");
    Listenkasten kasten(*a.spieler, a.bibliothek, a.tags);
    kasten.setzeF(f);
    kasten.resize(groesse);
    kasten.show();
    speichere(kasten, vor + QStringLiteral("3-start-titel.png"));

    // The lists are looked up by name, so their order in the library does not matter. `lang` keeps
    // a position instead, which serves as the row to click once the box shows the lists.
    std::optional<Ordner> reisen;
    int lang = -1;
    const QList<Ordner> listen = a.bibliothek.ordner();
    for (int i = 0; i < listen.size(); ++i) {
        if (listen.at(i).name == QLatin1String("Reisen"))
            reisen = listen.at(i);
        if (listen.at(i).name.startsWith(u"Straße"))
            lang = i;
    }
    a.spieler->spiele(20, reisen);
    QTRY_VERIFY_WITH_TIMEOUT(a.spieler->spielt(), 5000);
    // Without this wait the picture could catch the rows halfway through their scroll.
    QTRY_VERIFY_WITH_TIMEOUT(!kasten.feld()->scrolltAnimiert(), 2000);
    speichere(kasten, vor + QStringLiteral("4-titel-spielt.png"));
    a.spieler->pause();
    kasten.feld()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(kasten.feld(), Qt::Key_Down);
    speichere(kasten, vor + QStringLiteral("5-titel-pause-fokus.png"));
    kasten.feld()->scrolleZu(0);
    speichere(kasten, vor + QStringLiteral("6-titel-oben.png"));
    kasten.zurueckTaste()->click();
    speichere(kasten, vor + QStringLiteral("7-listen-fokus.png"));
    kasten.feld()->clearFocus();
    speichere(kasten, vor + QStringLiteral("8-listen.png"));
    // The list with the long name: the header shrinks, then is cut short.
    QTest::mouseClick(kasten.feld(), Qt::LeftButton, {}, kasten.feld()->zeilenRahmen(lang).center().toPoint());
    speichere(kasten, vor + QStringLiteral("9-langer-kopf.png"));
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt picks its platform while the application object is built, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and cache of their own: the player writes the open list and the current title.
    QTemporaryDir heim;
    // Set before the application exists, so nothing can look up the user's own folders first.
    // `heim` is declared before `app` and therefore removed after it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(heim.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(heim.path() + QStringLiteral("/cache")));
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Klangor"));
    app.setApplicationName(QStringLiteral("Klangor"));
    // Has to follow the application's construction, which on Unix takes over the locale of the
    // environment. With "C" the numbers are printed with a decimal point in any language.
    std::setlocale(LC_NUMERIC, "C");
    Schriften::laden();
    const QStringList args = app.arguments();
    if (args.size() > 2 && args.at(1) == QLatin1String("--bilder")) {
        for (const qreal f : {0.62, 1.0, 2.6})
            bilder(args.at(2), f);
        return 0;
    }
    // Text that is not a number converts to 0 and is raised to one round, so the medians have at
    // least one value and the division by the rounds is defined.
    const int runden = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 200;
    for (const qreal f : {1.0, 2.6})
        messe(f, runden);
    return 0;
}
