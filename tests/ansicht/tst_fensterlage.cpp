// The window's size and place: fitted to its screen at every display scale, remembered across
// starts, and a stored value that is no window's taken as none.

#include "gemeinsam/TestUmgebung.h"

#include "mac/Fensterlage.h"
#include "mac/MacEinrichtung.h"
#include "plattform/Einstellungen.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QtTest>
#include <QWidget>

#include <sys/stat.h>

#include <optional>

using Fensterlage::Lage;
using Fensterlage::Schirm;
using OptLage = std::optional<Lage>;
// addColumn and QFETCH carry their values through the meta-type system, so both optional types are
// declared here before a table uses them as column types.
Q_DECLARE_METATYPE(OptLage)
Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace {
// Returns the inode number of the settings file. A save that puts a new file in the old one's
// place changes this number even when the contents are equal, so comparing two calls reveals a
// rewrite.
ino_t knoten()
{
    // Zeroed first, because the result of stat is not looked at: with no file at the path the
    // number returned is 0.
    struct stat st {};
    ::stat(QFile::encodeName(Einstellungen::dateipfad()).constData(), &st);
    return st.st_ino;
}
} // namespace

// The first three tests are tables over plain values: fitting a size, reading a stored value,
// choosing size, place and screen. The last two open real widgets on the screen of the run, so
// they compute their limits from its free area instead of naming fixed sizes.
class TestFensterlage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row, so no test
    // finds a window stored by an earlier one. merkenUndWiederkommen relies on that when it checks
    // that nothing is stored yet.
    void init() { QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear(); }
    void einpassen_data();
    void einpassen();
    void lies_data();
    void lies();
    void waehle_data();
    void waehle();
    void echtesFenster();
    void merkenUndWiederkommen();
};

// Each row gives a wished size, a screen in device pixels and a scale. A wish too large shrinks by
// one factor for both sides, a wish that fits stays, and the minimum is applied within the limits
// of the screen.
void TestFensterlage::einpassen_data()
{
    QTest::addColumn<QSizeF>("wunsch");
    QTest::addColumn<QSizeF>("schirm"); // its pixels without a panel of 32
    QTest::addColumn<double>("skala");
    QTest::addColumn<QSize>("erwartet");
    const QSizeF mitListe(1180, 820), ohneListe(566, 820);
    const QSizeF klein(1366, 768 - 32), gross(1920, 1200 - 32);
    QTest::newRow("groß, Skala 1: passt") << mitListe << gross << 1.0 << QSize(1180, 820);
    // The area is 1920x1168 halved, so 960x584. Height is the tighter side: 584 / 820 = 0.712, and
    // 1180 times that is 840.
    QTest::newRow("groß, Skala 2") << mitListe << gross << 2.0 << QSize(840, 584);
    QTest::newRow("groß, Skala 2, ohne Liste") << ohneListe << gross << 2.0 << QSize(403, 584);
    QTest::newRow("klein, Skala 1") << mitListe << klein << 1.0 << QSize(1059, 736);
    // Fractions are cut, not rounded: the area is 910.67x490.67, and the height becomes 490, since
    // 491 would not fit.
    QTest::newRow("klein, Skala 1.5") << mitListe << klein << 1.5 << QSize(706, 490);
    // The factor 368 / 820 gives 529.6, cut to 529, just above the least width of 520 that
    // echtesFenster expects.
    QTest::newRow("klein, Skala 2: am Mindesten") << mitListe << klein << 2.0 << QSize(529, 368);
    // The area is narrower and lower than the minimum: the minimum gives way.
    QTest::newRow("klein, Skala 3: Mindestes zum Schirm") << mitListe << klein << 3.0 << QSize(455, 245);
    // Fitting only shrinks: a smaller remembered size is not blown up to fill the area.
    QTest::newRow("gemerkt klein: bleibt") << QSizeF(900, 600) << gross << 1.0 << QSize(900, 600);
    // A width below 600 makes the test pass the minimum without the list, hence 280x240 here.
    QTest::newRow("gemerkt winzig: Mindestes") << QSizeF(100, 80) << gross << 1.0 << QSize(280, 240);
}

void TestFensterlage::einpassen()
{
    QFETCH(QSizeF, wunsch);
    QFETCH(QSizeF, schirm);
    QFETCH(double, skala);
    QFETCH(QSize, erwartet);
    // Device pixels divided by the scale give the logical pixels in which windows are measured;
    // 1366 at scale 3 is 455.33, so the area stays fractional.
    const QSizeF flaeche = schirm / skala;
    // The narrow window is the one without the list, with its own minimum.
    const QSizeF mindest = wunsch.width() < 600 ? MacEinrichtung::mindestOhneListe : MacEinrichtung::mindestMitListe;
    const QSize g = Fensterlage::einpassen(wunsch, mindest, flaeche);
    QCOMPARE(g, erwartet);
    QVERIFY(g.width() <= flaeche.width() + 0.5 && g.height() <= flaeche.height() + 0.5);
    // The arrangement (landscape or portrait) stays the wished one.
    if (g.width() > mindest.width() && g.height() > mindest.height())
        QCOMPARE(g.width() > g.height(), wunsch.width() > wunsch.height());
}

// The stored form is width x height, then x and y each led by its sign, then optionally a space
// and the screen's name. The rows after the three valid ones must all read as nothing.
void TestFensterlage::lies_data()
{
    QTest::addColumn<QVariant>("wert");
    QTest::addColumn<OptLage>("lage");
    QTest::newRow("gültig") << QVariant(u"900x600+120+80 HDMI-1"_qs) << OptLage(Lage{QRect(120, 80, 900, 600), u"HDMI-1"_qs});
    // The minus both separates the size from x and belongs to the number, giving x = -1920. The
    // name runs to the end of the text, so its own spaces and brackets survive.
    QTest::newRow("links vom ersten Schirm, Name mit Leerzeichen")
        << QVariant(u"900x600-1920+0 Dell U2412 (DP-2)"_qs) << OptLage(Lage{QRect(-1920, 0, 900, 600), u"Dell U2412 (DP-2)"_qs});
    QTest::newRow("ohne Schirm") << QVariant(u"900x600+0+0"_qs) << OptLage(Lage{QRect(0, 0, 900, 600), QString()});
    const OptLage keine;
    QTest::newRow("Zahl") << QVariant(5) << keine;
    QTest::newRow("Rechteck") << QVariant(QRect(0, 0, 900, 600)) << keine;
    // The bytes spell a valid value and QVariant could turn them into a string, yet they are
    // refused: the type held has to be a string already.
    QTest::newRow("Bytes") << QVariant(QByteArray("900x600+0+0")) << keine;
    QTest::newRow("Unsinn") << QVariant(u"groß"_qs) << keine;
    QTest::newRow("negativ") << QVariant(u"-900x600+0+0"_qs) << keine;
    QTest::newRow("null breit") << QVariant(u"0x600+0+0"_qs) << keine;
    QTest::newRow("ohne Ort") << QVariant(u"900x600"_qs) << keine;
    // This width fits an int without trouble, so the row needs a limit on the size itself, not
    // just a successful conversion.
    QTest::newRow("riesig") << QVariant(u"999999x600+0+0"_qs) << keine;
    // Beyond the largest 32-bit int, 2147483647: the overflow must end as nothing, not as a
    // wrapped number.
    QTest::newRow("zu viele Ziffern") << QVariant(u"9999999999x600+0+0"_qs) << keine;
    QTest::newRow("NaN") << QVariant(u"nanx600+0+0"_qs) << keine;
    QTest::newRow("Bruch") << QVariant(u"900.5x600+0+0"_qs) << keine;
}

void TestFensterlage::lies()
{
    QFETCH(QVariant, wert);
    QFETCH(OptLage, lage);
    QCOMPARE(Fensterlage::lies(wert), lage);
    // Only valid rows can go the other way: what text writes, lies must read back as the same
    // value, the empty screen name included.
    if (lage)
        QCOMPARE(Fensterlage::lies(Fensterlage::text(*lage)), lage);
}

// The screens are those set up in waehle: A covers x 0 to 1365 and y 32 to 767, B begins at x 1366
// and is 1920x1200. An empty place means that none is set, while size and screen index are given
// in every row.
void TestFensterlage::waehle_data()
{
    QTest::addColumn<OptLage>("gemerkt");
    QTest::addColumn<bool>("platzieren");
    QTest::addColumn<QSize>("groesse");
    QTest::addColumn<std::optional<QPoint>>("ort");
    QTest::addColumn<int>("schirm");
    using P = std::optional<QPoint>;
    const OptLage keine;
    QTest::newRow("nichts gemerkt: Wunsch auf dem ersten") << keine << true << QSize(1059, 736) << P() << 0;
    QTest::newRow("auf dem zweiten Schirm") << OptLage(Lage{QRect(1500, 100, 900, 600), u"B"_qs}) << true
                                            << QSize(900, 600) << P(QPoint(1500, 100)) << 1;
    // From y = 100 a height of 1200 would end at 1300, below B's 1200, so y becomes 0 and the size
    // is kept.
    QTest::newRow("unten über den Rand: hochgeschoben") << OptLage(Lage{QRect(1500, 100, 900, 1200), u"B"_qs}) << true
                                                       << QSize(900, 1200) << P(QPoint(1500, 0)) << 1;
    // Without placing, the remembered screen still counts: the size is fitted to B, index 1, and
    // only the point is left out.
    QTest::newRow("Wayland: Größe ja, Ort nein") << OptLage(Lage{QRect(1500, 100, 900, 600), u"B"_qs}) << false
                                                << QSize(900, 600) << P() << 1;
    // No screen is called C, so the first is taken, although the rectangle overlaps B more. There
    // x can be at most 1366 - 900 = 466; y = 100 already fits between 32 and 168.
    QTest::newRow("Schirm fort: der erste, darin gehalten") << OptLage(Lage{QRect(1000, 100, 900, 600), u"C"_qs}) << true
                                                            << QSize(900, 600) << P(QPoint(466, 100)) << 0;
    // The factor is 736 / 1100 = 0.669, making 1800 into 1204. The place moves from y = 0 to 32,
    // below the panel.
    QTest::newRow("zu groß für den ersten: eingepasst") << OptLage(Lage{QRect(0, 0, 1800, 1100), u"A"_qs}) << true
                                                        << QSize(1204, 736) << P(QPoint(0, 32)) << 0;
    // The name A matches, but the rectangle touches neither screen, so size and place are both
    // dropped and the default wish is fitted to the first screen.
    QTest::newRow("neben jedem Schirm: nichts gemerkt") << OptLage(Lage{QRect(9000, 9000, 900, 600), u"A"_qs}) << true
                                                        << QSize(1059, 736) << P() << 0;
}

void TestFensterlage::waehle()
{
    QFETCH(OptLage, gemerkt);
    QFETCH(bool, platzieren);
    QFETCH(QSize, groesse);
    QFETCH(std::optional<QPoint>, ort);
    QFETCH(int, schirm);
    // A small screen with a panel of 32 at the top, a large one right of it.
    const QList<Schirm> schirme{{u"A"_qs, QRect(0, 32, 1366, 736)}, {u"B"_qs, QRect(1366, 0, 1920, 1200)}};
    const auto p = Fensterlage::waehle(gemerkt, QSizeF(1180, 820), MacEinrichtung::mindestMitListe, schirme, platzieren);
    QCOMPARE(p.groesse, groesse);
    QCOMPARE(p.ort, ort);
    QCOMPARE(p.schirm, schirm);
}

// The window as the program opens it, on the screen this run has (run at several display scales):
// never larger than the screen, never smaller than the minimum as far as the screen holds it.
void TestFensterlage::echtesFenster()
{
    QWidget w;
    // The size returned is settled before the window is shown, when its frame is not yet known;
    // the checks below use it as the upper bound.
    const QSize g = Fensterlage::richteEin(&w, QSizeF(1180, 820), MacEinrichtung::mindestMitListe, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MacEinrichtung::eingerichtet(&w);
    const QRect flaeche = w.screen()->availableGeometry();
    // Shown with its frame, the frame too lies within the free area: the window gives way by the frame.
    QTRY_VERIFY2(flaeche.contains(w.frameGeometry()),
                 qPrintable(u"frame %1x%2+%3+%4"_qs.arg(w.frameGeometry().width()).arg(w.frameGeometry().height())
                                .arg(w.frameGeometry().x()).arg(w.frameGeometry().y())));
    QVERIFY(w.width() <= g.width() && w.height() <= g.height());
    // The loss is bounded too: at most twice what the frame adds on each axis. A frame adding 30
    // to the height may cost up to 60.
    QVERIFY(w.width() >= g.width() - 2 * (w.frameGeometry().width() - w.width())
            && w.height() >= g.height() - 2 * (w.frameGeometry().height() - w.height()));
    QVERIFY2(w.width() <= flaeche.width() && w.height() <= flaeche.height(),
             qPrintable(u"%1x%2 auf %3x%4"_qs.arg(w.width()).arg(w.height()).arg(flaeche.width()).arg(flaeche.height())));
    QVERIFY(w.minimumWidth() <= flaeche.width() && w.minimumHeight() <= flaeche.height());
    const QSize frei = Fensterlage::freiFuerInhalt(&w);
    // The minimum counts only as far as the free area holds it: with 455 left for the content, 455
    // is enough instead of 520.
    QVERIFY(w.width() >= std::min(520, frei.width()) && w.height() >= std::min(270, frei.height()));
    // The list switch stays within the screen as well.
    MacEinrichtung::listeGeschaltet(&w, false);
    MacEinrichtung::listeGeschaltet(&w, true);
    QVERIFY(w.width() <= flaeche.width());
    QVERIFY(w.size().expandedTo(w.minimumSize()) == w.size());
}

// A window resized and moved comes back so; a start that restores it writes nothing; garbage in the
// settings opens the default window.
void TestFensterlage::merkenUndWiederkommen()
{
    QScreen* schirm = QGuiApplication::primaryScreen();
    const QRect flaeche = schirm->availableGeometry();
    // Above the least size of 520x270, so that the minimum does not alter it and it can come back
    // exactly.
    const QSize neu(560, 300);
    if (flaeche.width() < 600 || flaeche.height() < 320)
        QSKIP("A screen this small holds the window at one size only");
    // On the narrowest area let through, 600 wide, the window starts at 40 and ends at the right
    // edge. It stays at the top because a height of 320 leaves only 20 to spare.
    const QPoint ort = flaeche.topLeft() + QPoint(std::min(40, flaeche.width() - neu.width()), 0);
    {
        QWidget w;
        Fensterlage::richteEin(&w, QSizeF(1180, 820), MacEinrichtung::mindestMitListe);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Twice the settling time, so a save set off by merely opening the window would have
        // happened before the next check.
        QTest::qWait(Fensterlage::ruheMs * 2); // the start's own placing
        QVERIFY(!Einstellungen::hat(Schluessel::fenster));
        w.resize(neu);
        w.move(ort);
        QTRY_VERIFY(Einstellungen::hat(Schluessel::fenster));
        const auto lage = Fensterlage::lies(Einstellungen::wert(Schluessel::fenster));
        QVERIFY(lage);
        QCOMPARE(lage->rahmen.size(), neu);
        // Places go through the display scale to whole device pixels and back: at 3 one may move by one.
        QVERIFY((lage->rahmen.topLeft() - ort).manhattanLength() <= 2);
        QCOMPARE(lage->schirm, w.screen()->name());
    }
    // Flushes to disk before the inode is taken; a write still pending from the first window would
    // otherwise be blamed on the second.
    Einstellungen::sichern();
    const ino_t vorher = knoten();
    {
        QWidget w;
        QCOMPARE(Fensterlage::richteEin(&w, QSizeF(1180, 820), MacEinrichtung::mindestMitListe), neu);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), neu);
        QVERIFY((w.pos() - ort).manhattanLength() <= 2);
        QCOMPARE(w.screen(), schirm);
        // Gives a delayed save time to run; the flush after it then brings any change to disk,
        // where the inode would show it.
        QTest::qWait(Fensterlage::ruheMs * 2);
        Einstellungen::sichern();
        QCOMPARE(knoten(), vorher);
    }
    const QSize vorgabe = Fensterlage::einpassen(QSizeF(1180, 820), MacEinrichtung::mindestMitListe, flaeche.size());
    // Three ways to be useless: a negative size, a value that is not text, and a well-formed
    // rectangle far from the screen. The first two fail in reading, the last in choosing a screen.
    for (const QVariant& muell : {QVariant(u"-5x7+0+0"_qs), QVariant(42), QVariant(u"900x600+99999+99999 X"_qs)}) {
        Einstellungen::setze(Schluessel::fenster, muell);
        QWidget w;
        QCOMPARE(Fensterlage::richteEin(&w, QSizeF(1180, 820), MacEinrichtung::mindestMitListe), vorgabe);
    }
}

// The widget tests need a QApplication. The moc output is included below because the class with
// Q_OBJECT is declared in this source file, not in a header.
KLANGOR_TEST_MAIN(QApplication, TestFensterlage)
#include "tst_fensterlage.moc"
