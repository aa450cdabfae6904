// The player's queue (next and previous title with shuffle and repeat, history, re-reads, launch
// restore), its transport (pause, resume, seek, previous-title restart, interruptions) and its volume.
// Loading, failures and whole lists played through the engine are in tst_spieler_laden.cpp.

#include "gemeinsam/Baum.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Netz.h"
#include "plattform/Einstellungen.h"
#include "plattform/Mitteilungen.h"
#include "spieler/AudioSitzung.h"
#include "spieler/MedienSpieler.h"
#include "spieler/Spieler.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

// The list comes in by value, so the caller's list stays as it was. A value that is not in it
// leaves the copy unchanged. The queue tests use this for the bag after a draw: from the
// candidates {0, 2, 3} with 2 drawn, {0, 3} must be left.
QList<int> ohne(QList<int> liste, int wert)
{
    liste.removeAll(wert);
    return liste;
}

// Gives "[1,4,2,3]", or "[]" for an empty list. It serves failure messages, and zufallsquelle also
// uses it as a set key, so two different orders must never give the same text; the comma between
// the numbers keeps [1,12] and [11,2] apart.
QString text(const QList<int>& liste)
{
    QStringList t;
    for (int i : liste)
        t.append(QString::number(i));
    return u'[' + t.join(u',') + u']';
}

// The loudest sample the engine's file output wrote ("pcm" writes audiodump.wav into the working
// folder), as a share of full scale; none when the file holds no samples.
std::optional<double> spitze(const QString& wav)
{
    QFile f(wav);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray d = f.readAll();
    // The chunks are found by searching for their four-letter ids and not by walking the chunk
    // sizes. Offsets from here on count from the id: 4 bytes of id and 4 of size come before the
    // chunk's content, so content byte 0 is at fmt + 8.
    const qsizetype fmt = d.indexOf("fmt ");
    const qsizetype daten = d.indexOf("data");
    // The bits-per-sample field is the last one read without a further check and takes bytes fmt +
    // 22 and fmt + 23, so the file must reach at least fmt + 24.
    if (fmt < 0 || daten < 0 || fmt + 24 > d.size())
        return std::nullopt;
    // WAV numbers are little-endian. The cast to uchar matters: a plain char of 0x80 or more may
    // be negative and would set all the high bits of the result.
    auto u16 = [&d](qsizetype i) { return quint16(uchar(d[i]) | (uchar(d[i + 1]) << 8)); };
    quint16 art = u16(fmt + 8);
    const quint16 bits = u16(fmt + 22);
    // Without this step an extensible file would match neither branch below and give no value. The
    // sub-format starts 24 bytes into the chunk's content, at fmt + 32, hence the need for fmt +
    // 34 bytes.
    if (art == 0xFFFE && fmt + 34 <= d.size())
        art = u16(fmt + 32); // extensible format: the first two bytes of the sub-format
    // Stays empty for a sample format other than 32-bit float and 16-bit integer, and for a file
    // without samples, so a caller can tell "nothing recorded" from "recorded silence".
    std::optional<double> hoechste;
    // Skips the chunk's id and size. The size itself is not read: samples are taken up to the end
    // of the file.
    const char* p = d.constData() + daten + 8;
    const char* ende = d.constData() + d.size();
    if (art == 3 && bits == 32) {
        // The condition asks for a whole sample, so a cut-off one at the end of the file is left
        // out.
        for (; p + 4 <= ende; p += 4) {
            float wert;
            // Copied out byte by byte because the data may start at an address that is not aligned
            // for a float.
            std::memcpy(&wert, p, 4);
            // value_or(0.0) turns the empty result into a number with the first sample. A silent
            // recording therefore gives 0.0 and not an empty optional, which the muted rows of
            // lautstaerkeImKlang rely on.
            hoechste = std::max(hoechste.value_or(0.0), double(std::abs(wert)));
        }
    } else if (art == 1 && bits == 16) {
        for (; p + 2 <= ende; p += 2) {
            qint16 wert;
            std::memcpy(&wert, p, 2);
            // Divided by 32768 so that the lowest sample, -32768, gives exactly 1.0; the highest,
            // 32767, gives just under it.
            hoechste = std::max(hoechste.value_or(0.0), std::abs(double(wert)) / 32768.0);
        }
    }
    return hoechste;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and pairs each test with the
// slot of the same name ending in _data, whose rows it runs one by one. The tests share
// process-wide state: the settings, the KLANGOR_ environment variables and the one
// Mitteilungen::zentrale() that all signal spies listen to. init() and cleanup() keep the settings
// and variables of one row from reaching the next, and each SpielerAnlage lives only as long as
// its test.
class TestSpieler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Queue
    void springen_data();
    void springen();
    void zufallLeertDenBeutelErstNachJedemTitel();
    void zufallsquelle();
    void zufallUmschalten_data();
    void zufallUmschalten();
    void zufallMittendrinEingeschaltet_data();
    void zufallMittendrinEingeschaltet();
    void spieleAusserhalbDerListe();
    void spieleDenselbenTitelNochmal();
    void spieleNimmtTitelAusDemBeutel();
    void verlaufHoechstens_data();
    void verlaufHoechstens();
    void oeffne_data();
    void oeffne();
    void meldetSpielerNeu_data();
    void meldetSpielerNeu();
    void einstellungenBeimStart_data();
    void einstellungenBeimStart();
    void einstellungenSchreiben();
    void einstellungenBeimStartOhneSchreiben();

    // Library changes and launch
    void startWiederherstellen_data();
    void startWiederherstellen();
    void neuEinlesen_data();
    void neuEinlesen();
    void verkuerzteListeMitZufall_data();
    void verkuerzteListeMitZufall();
    void verkuerzteListeZurueck_data();
    void verkuerzteListeZurueck();

    // Transport
    void pauseUndWeiter();
    void weiterOhneGeladenenTitel_data();
    void weiterOhneGeladenenTitel();
    void weiterWaehltZufaelligenErstenTitel();
    void spuleOhneDauer();
    void spuleUndAnteil();
    void zurueckAmAnfang_data();
    void zurueckAmAnfang();
    void unterbrechung_data();
    void unterbrechung();

    // Volume
    void lautstaerkeWiederherstellen_data();
    void lautstaerkeWiederherstellen();
    void lautAnzeige();
    void lautstaerkeImKlang_data();
    void lautstaerkeImKlang();
    void sofortBeimStart_data();
    void sofortBeimStart();
};

// Runs once before all tests. When a check here fails, Qt Test runs none of the test functions, so
// a missing fixture or an engine that does not start shows up as one failure instead of many.
void TestSpieler::initTestCase()
{
    // The network stays reachable unless a test says otherwise.
    Netz::ohneQuelle();
    // The message is the folder of the test data, so a wrong build setting can be seen from the
    // output.
    QVERIFY2(QFileInfo::exists(testdatei(u"sinus-1s.mp3"_qs)), KLANGOR_TESTDATEN);
    MedienSpieler::Optionen still;
    still.ausgaben = u"null"_qs;
    // An engine on the null output, used for nothing but waiting until it reports ready; it is
    // gone when this function returns.
    MedienSpieler probe(still);
    QTRY_VERIFY(probe.bereit());
}

// Runs before each row of each test. Tests that look at settings count on starting from empty
// ones, such as spieleAusserhalbDerListe, which checks that no title is stored.
void TestSpieler::init()
{
    QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
    // cleanup() clears the same variables. Doing it here too covers values that the test program
    // inherited from the shell that started it.
    for (const char* v : {"KLANGOR_TESTORDNER", "KLANGOR_AUTOSTART", "KLANGOR_STUMM"})
        qunsetenv(v);
    // What one test left in this file must not be there for the next. Removing a file that does
    // not exist just returns false, which is ignored.
    QFile::remove(Tags::datei());
}

// Qt Test calls this after a failed test too. That is needed because a failing QVERIFY or QCOMPARE
// returns from the test at once, so a test could not be relied on to unset its own variables.
void TestSpieler::cleanup()
{
    for (const char* v : {"KLANGOR_TESTORDNER", "KLANGOR_AUTOSTART", "KLANGOR_STUMM"})
        qunsetenv(v);
}

// ---------------------------------------------------------------------------------------------------
// Queue

namespace {
// File names t0.mp3, t1.mp3, …
QStringList nummeriert(int n)
{
    // The number in a name is the title's position in the list, so "landed on 2" in a failure
    // message means t2.mp3.
    QStringList namen;
    for (int i = 0; i < n; ++i)
        namen.append(u"t"_qs + QString::number(i) + u".mp3"_qs);
    return namen;
}

// Adds one row from typed parameters. A plain {0} or {} in a call becomes a QList<int> here and
// the repeat mode an int, as the columns need; Qt Test does not convert a value to its column's
// type. The order must match the addColumn calls in springen_data.
void springenZeile(const char* name, int n, const QList<int>& folge, bool zufall, Wiederholen modus, bool vor,
                   bool selbst, bool spielend, const QList<int>& erwartet, bool spieltDanach,
                   const QList<int>& verlaufDanach)
{
    QTest::newRow(name) << n << folge << zufall << int(modus) << vor << selbst << spielend << erwartet
                        << spieltDanach << verlaufDanach;
}
} // namespace

// One step of the queue from a state made by playing `folge` in turn (which builds the history), while
// playing or stopped. `erwartet` holds the titles the step may land on (one, or the shuffle bag); an
// empty one means the queue stops on its first title.
void TestSpieler::springen_data()
{
    QTest::addColumn<int>("n");
    // Titles played one after the other before the step. The first has no predecessor, so {0, 2}
    // leaves title 2 current and the history {0}; {} leaves the list open with no current title.
    QTest::addColumn<QList<int>>("folge");
    QTest::addColumn<bool>("zufall");
    QTest::addColumn<int>("modus");
    QTest::addColumn<bool>("vor");
    QTest::addColumn<bool>("selbst");
    QTest::addColumn<bool>("spielend");
    QTest::addColumn<QList<int>>("erwartet");
    QTest::addColumn<bool>("spieltDanach");
    // The history after the step. It gains the title that was left, if the step changed the title:
    // from {0}, going on to 1 gives {0}, while {0, 2} followed by a step back to 1 in list order
    // gives {0, 2}.
    QTest::addColumn<QList<int>>("verlaufDanach");

    using W = Wiederholen;
    const bool v = true, z = false;       // forward, back
    const bool auto_ = true, hand = false; // automatic advance, user's command

    // In order, forward.
    springenZeile("order: user next while stopped stays stopped", 4, {0}, false, W::aus, v, hand, false, {1}, false, {0});
    springenZeile("order: user next while playing plays", 4, {0}, false, W::aus, v, hand, true, {1}, true, {0});
    springenZeile("order: automatic advance", 4, {0}, false, W::aus, v, auto_, true, {1}, true, {0});
    // Title 3 is the last of four. The automatic step finds no next one and stops on title 0 with
    // the history emptied.
    springenZeile("order: last title ends, repeat off, stops", 4, {3}, false, W::aus, v, auto_, true, {}, false, {});
    // Repeat one ends the list just as repeat off does: in list order springe() does not repeat
    // the title, and for the automatic step only repeat all wraps.
    springenZeile("order: last title ends, repeat one, stops", 4, {3}, false, W::eins, v, auto_, true, {}, false, {});
    springenZeile("order: last title ends, repeat all, wraps", 4, {3}, false, W::alle, v, auto_, true, {0}, true, {3});
    // The user's command wraps whatever the repeat mode is: after 3 comes 0 even with repeat off.
    // Stopping at the end belongs to the automatic step alone.
    springenZeile("order: user next on the last title wraps", 4, {3}, false, W::aus, v, hand, true, {0}, true, {3});
    springenZeile("order: user next with no title starts at the first", 4, {}, false, W::aus, v, hand, false, {0}, false, {});
    springenZeile("order: single title ends, repeat off, stops", 1, {0}, false, W::aus, v, auto_, true, {}, false, {});
    // With one title, the next is the same one. It is loaded again, and as the title did not
    // change, the history gets no entry.
    springenZeile("order: user next on a single title reloads it", 1, {0}, false, W::aus, v, hand, true, {0}, true, {});

    // In order, back.
    springenZeile("order: back from the middle", 4, {0, 2}, false, W::aus, z, hand, false, {1}, false, {0, 2});
    // Playing 3 and then 1 leaves the history {3}. In list order back means one position less, 0,
    // not the 3 that was heard before; the title left is added, giving {3, 1}.
    springenZeile("order: back ignores the history", 4, {3, 1}, false, W::aus, z, hand, true, {0}, true, {3, 1});
    springenZeile("order: back on the first title, repeat off, restarts it", 4, {0}, false, W::aus, z, hand, true, {0}, true, {});
    springenZeile("order: back on the first title, repeat one, restarts it", 4, {0}, false, W::eins, z, hand, true, {0}, true, {});
    // Only repeat all wraps backwards, from 0 to 3. With repeat off or one, the two rows above
    // stay on the first title, without a history entry.
    springenZeile("order: back on the first title, repeat all, goes to the last", 4, {0}, false, W::alle, z, hand, true, {3}, true, {0});
    // There was no current title to leave, so the history stays empty.
    springenZeile("order: back with no title, repeat off", 4, {}, false, W::aus, z, hand, false, {0}, false, {});
    springenZeile("order: back with no title, repeat all", 4, {}, false, W::alle, z, hand, false, {3}, false, {});

    // Shuffled, forward.
    springenZeile("shuffle: user next fills the bag without the current title", 4, {1}, true, W::aus, v, hand, false, {0, 2, 3}, false, {1});
    springenZeile("shuffle: user next with no title draws from all", 4, {}, true, W::aus, v, hand, false, {0, 1, 2, 3}, false, {});
    // The bag is empty and the history holds one title, fewer than the n - 1 = 3 that end a pass,
    // so the bag is filled again with all but the current title 2. Title 1 is in it although it
    // was just played: titles picked by hand before a bag exists do not keep it out.
    springenZeile("shuffle: automatic, short history, refills", 4, {1, 2}, true, W::aus, v, auto_, true, {0, 1, 3}, true, {1, 2});
    // Playing 0 to 3 leaves three titles in the history, which is n - 1: with the current one, the
    // whole list has been heard. With an empty bag and repeat off, the automatic step then stops.
    springenZeile("shuffle: automatic, repeat off, history n-1, stops", 4, {0, 1, 2, 3}, true, W::aus, v, auto_, true, {}, false, {});
    springenZeile("shuffle: automatic, repeat off, two titles, stops", 2, {0, 1}, true, W::aus, v, auto_, true, {}, false, {});
    springenZeile("shuffle: automatic, repeat all, long history, refills", 4, {0, 1, 2, 3}, true, W::alle, v, auto_, true, {0, 1, 2}, true, {0, 1, 2, 3});
    // In shuffle, repeat one goes on with a new bag like repeat all, while in list order it stops
    // at the end.
    springenZeile("shuffle: automatic, repeat one, long history, refills", 4, {0, 1, 2, 3}, true, W::eins, v, auto_, true, {0, 1, 2}, true, {0, 1, 2, 3});
    springenZeile("shuffle: user next, repeat off, long history, refills", 4, {0, 1, 2, 3}, true, W::aus, v, hand, false, {0, 1, 2}, false, {0, 1, 2, 3});
    // For one title n - 1 is 0, so even an empty history counts as a whole pass.
    springenZeile("shuffle: single title ends, repeat off, stops", 1, {0}, true, W::aus, v, auto_, true, {}, false, {});
    // The bag without the current title would be empty here; the step falls back on that one title
    // instead of stopping.
    springenZeile("shuffle: single title ends, repeat all, plays again", 1, {0}, true, W::alle, v, auto_, true, {0}, true, {});
    springenZeile("shuffle: user next on a single paused title reloads it", 1, {0}, true, W::aus, v, hand, false, {0}, false, {});

    // Shuffled, back.
    springenZeile("shuffle: back walks the history", 4, {0, 3, 1}, true, W::aus, z, hand, false, {3}, false, {0});
    // Playing 0, 3, 1 leaves the history {0, 3}. Back takes 3 off its end and leaves {0}; the
    // title left, 1, is not added, or the next step back would return to it.
    springenZeile("shuffle: back while playing keeps playing", 4, {0, 3, 1}, true, W::aus, z, hand, true, {3}, true, {0});
    // With a single title played the history is empty, so back goes one position down from 2 to 1
    // as in list order, and then it does record the 2.
    springenZeile("shuffle: back with no history goes by the list", 4, {2}, true, W::aus, z, hand, false, {1}, false, {2});
}

// Builds the state of the row, takes one step with springe() and checks it at once, without
// letting the event loop run. The checks split in two: a row with an empty erwartet must have
// stopped on the first title, any other must have landed on one of the listed titles and be
// loading it.
void TestSpieler::springen()
{
    QFETCH(int, n);
    QFETCH(QList<int>, folge);
    QFETCH(bool, zufall);
    QFETCH(int, modus);
    QFETCH(bool, vor);
    QFETCH(bool, selbst);
    QFETCH(bool, spielend);
    QFETCH(QList<int>, erwartet);
    QFETCH(bool, spieltDanach);
    QFETCH(QList<int>, verlaufDanach);

    // Empty files: every check below is made before a load could get anywhere.
    Baum baum;
    const QStringList namen = nummeriert(n);
    const QStringList pfade = legeTitel(baum, namen);
    SpielerAnlage a;
    Spieler& s = a.s();
    // A fixed seed makes a failing row repeatable. The checks accept each title of the bag, so
    // they do not depend on this seed.
    s.setzeZufallsquelle(1);
    // Shuffle is set before the titles are played, so that they count towards the pass. Switched
    // on afterwards, they would not, as zufallMittendrinEingeschaltet shows, and the rows that
    // stop on a long history would go on instead.
    s.setzeZufall(zufall);
    s.setzeWiederholen(Wiederholen(modus));
    s.oeffne(liste(u"A"_qs, pfade));
    for (int i : folge)
        s.spiele(i);
    // Playing a title starts it, so the rows for a stopped player need halt() here. It keeps the
    // current title and the history.
    if (!spielend)
        s.halt();
    QCOMPARE(s.spielt(), spielend);
    const QList<int> restVorher = s.rest();
    // spiele() has stored a title already. With the key removed, the check at the end can only
    // pass if the step itself stores the title, even where it lands on the same one again.
    Einstellungen::entferne(Schluessel::titel);

    // Created after the preparation, which sends the same signal, so that only the step's own
    // messages count.
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::spielerNeu);
    s.springe(vor, selbst);

    QVERIFY(s.index().has_value());
    const int k = *s.index();
    QVERIFY2(neu.count() >= 1, "every step tells that what plays changed");
    QVERIFY(!s.meldung());
    if (erwartet.isEmpty()) {
        // Stop: on the first title, stopped, showing it; history emptied, bag untouched.
        QCOMPARE(k, 0);
        QVERIFY(!s.spielt());
        QVERIFY(!s.laedt());
        QCOMPARE(s.position(), 0.0);
        QVERIFY(s.verlauf().isEmpty());
        // In the stopping rows the step draws nothing, so the bag must be just as it was before.
        QCOMPARE(s.rest(), restVorher);
        QCOMPARE(s.titel(), SpielerAnlage::nameTitel(pfade.at(0)));
        QCOMPARE(s.medien().element(), nullptr);
        return;
    }
    QVERIFY2(erwartet.contains(k), qPrintable(u"landed on "_qs + QString::number(k)));
    QCOMPARE(s.aktuell(), std::optional<QString>(pfade.at(k)));
    QCOMPARE(s.spielt(), spieltDanach);
    QVERIFY2(s.laedt(), "the new current title is being loaded");
    QCOMPARE(s.verlauf(), verlaufDanach);
    // After a draw from a refilled bag, the other candidates are left: {0, 2, 3} with 2 drawn
    // leaves {0, 3}. In list order erwartet has one title, so this asks for an empty bag.
    QCOMPARE(s.rest(), ohne(erwartet, k));
    QCOMPARE(s.titel(), SpielerAnlage::nameTitel(pfade.at(k)));
    // The settings hold the title's file name, not its whole path.
    QCOMPARE(Einstellungen::wert(Schluessel::titel).toString(), namen.at(k));
}

// User steps through a shuffled list: each title comes once per pass, and a new pass never starts with
// the title that ended the last one.
void TestSpieler::zufallLeertDenBeutelErstNachJedemTitel()
{
    // Five titles and thirty seeds, so that a repeat which only shows up for some orders is found.
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"a.mp3"_qs, u"b.mp3"_qs, u"c.mp3"_qs, u"d.mp3"_qs, u"e.mp3"_qs});
    const Ordner o = liste(u"A"_qs, pfade);
    SpielerAnlage a;
    Spieler& s = a.s();
    s.setzeZufall(true);
    for (quint32 saat = 1; saat <= 30; ++saat) {
        s.setzeZufallsquelle(saat);
        // Giving the list along starts a new queue even when it is the same list. From the second
        // seed on, the bag still holds three titles of the round before, and the next check shows
        // that they are gone.
        s.spiele(0, o);
        QVERIFY(s.rest().isEmpty());
        QList<int> gezogen;
        // Title 0 is current, so the first step fills the bag with 1 to 4 and draws one. The sizes
        // left after the four draws are 3, 2, 1 and 0.
        for (int schritt = 0; schritt < 4; ++schritt) {
            s.vor();
            // A missing index becomes -1, which then fails the comparison with {1, 2, 3, 4}.
            gezogen.append(s.index().value_or(-1));
            QCOMPARE(s.rest().size(), 3 - schritt);
        }
        QList<int> sortiert = gezogen;
        std::sort(sortiert.begin(), sortiert.end());
        QCOMPARE(sortiert, (QList<int>{1, 2, 3, 4}));
        // The fifth step finds the bag empty and fills it with the four titles that are not
        // current. One is drawn, so three remain; title 0 may come again now, but not the one just
        // heard.
        s.vor();
        QVERIFY2(s.index() != gezogen.last(), qPrintable(text(gezogen)));
        QCOMPARE(s.rest().size(), 3);
    }
}

// The random source decides the order: the same seed gives the same order, and every title can be the
// first one drawn.
void TestSpieler::zufallsquelle()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"a.mp3"_qs, u"b.mp3"_qs, u"c.mp3"_qs, u"d.mp3"_qs, u"e.mp3"_qs});
    const Ordner o = liste(u"A"_qs, pfade);
    // Plays title 0 and notes the next four, which is one whole bag. The seed is set first and the
    // list is given along, so nothing from an earlier call on the same player can change the
    // order.
    auto reihe = [&o](Spieler& s, quint32 saat) {
        s.setzeZufallsquelle(saat);
        s.setzeZufall(true);
        s.spiele(0, o);
        QList<int> r;
        for (int i = 0; i < 4; ++i) {
            s.vor();
            r.append(s.index().value_or(-1));
        }
        return r;
    };
    // Two players with the same seeds must agree. The second comparison, with seed 7, runs on
    // players that have already drawn, so it also shows that setting a seed starts the sequence
    // afresh.
    SpielerAnlage erste;
    SpielerAnlage zweite;
    QCOMPARE(reihe(erste.s(), 42), reihe(zweite.s(), 42));
    QCOMPARE(reihe(erste.s(), 7), reihe(zweite.s(), 7));

    // Counts for each title how often it was drawn first. Title 0 cannot be among them, since it
    // is the current one when the bag is filled.
    QHash<int, int> zuerst;
    QSet<QString> reihen;
    for (quint32 saat = 1; saat <= 300; ++saat) {
        const QList<int> r = reihe(erste.s(), saat);
        ++zuerst[r.first()];
        reihen.insert(text(r));
    }
    // 75 of 300 expected for each; a skewed or short range of choices falls far below.
    for (int i = 1; i <= 4; ++i)
        QVERIFY2(zuerst.value(i) >= 40, qPrintable(QString::number(i) + u": "_qs + QString::number(zuerst.value(i))));
    // The first draw alone could be even while the later ones follow a pattern. Counting the
    // different orders covers the whole draw; the four titles have 4 * 3 * 2 * 1 = 24.
    QVERIFY2(reihen.size() >= 20, qPrintable(QString::number(reihen.size()))); // of 24 orders
}

void TestSpieler::zufallUmschalten_data()
{
    QTest::addColumn<bool>("neu");
    QTest::newRow("switched off") << false;
    QTest::newRow("switched on again") << true;
}

// Toggling shuffle (even to the same value) empties the bag but keeps the history, and stores the flag.
void TestSpieler::zufallUmschalten()
{
    QFETCH(bool, neu);
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"a.mp3"_qs, u"b.mp3"_qs, u"c.mp3"_qs, u"d.mp3"_qs, u"e.mp3"_qs});
    SpielerAnlage a;
    Spieler& s = a.s();
    s.setzeZufall(true);
    s.spiele(0, liste(u"A"_qs, pfade));
    s.spiele(2);
    // Playing 0 and then 2 leaves the history {0}. This step adds the 2 and draws from a bag of
    // {0, 1, 3, 4}, which leaves three titles in the bag and two in the history.
    s.vor();
    QCOMPARE(s.rest().size(), 3);
    const QList<int> verlauf = s.verlauf();
    QCOMPARE(verlauf.size(), 2);
    // Removed so that the stored flag below must come from the call under test, also in the row
    // that sets the value it already has.
    Einstellungen::entferne(Schluessel::zufall);

    s.setzeZufall(neu);
    QCOMPARE(s.zufall(), neu);
    // The bag belongs to a pass, and each assignment starts a new one. The history stays, so going
    // back still leads through the titles heard before.
    QVERIFY(s.rest().isEmpty());
    QCOMPARE(s.verlauf(), verlauf);
    QVERIFY(Einstellungen::hat(Schluessel::zufall));
    QCOMPARE(Einstellungen::wert(Schluessel::zufall).toBool(), neu);
}

void TestSpieler::zufallMittendrinEingeschaltet_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("inFolge"); // titles that end in order before shuffle is switched on

    QTest::newRow("on the first title") << 4 << 0;
    QTest::newRow("part-way") << 4 << 2;
    QTest::newRow("on the last title") << 4 << 3;
    // Six automatic steps on four titles go round once and end on 6 % 4 = 2, with more entries in
    // the history than the list has titles.
    QTest::newRow("after more titles than the list has, with repeat all") << 4 << 6;
    QTest::newRow("two titles, on the second") << 2 << 1;
}

// Shuffle switched on while a list plays in order (repeat off): a shuffle pass starts there. The
// automatic advance plays every other title once, then stops; what played in order before does not
// count towards the pass.
void TestSpieler::zufallMittendrinEingeschaltet()
{
    QFETCH(int, n);
    QFETCH(int, inFolge);

    Baum baum;
    const QStringList pfade = legeTitel(baum, nummeriert(n));
    SpielerAnlage a;
    Spieler& s = a.s();
    s.setzeZufallsquelle(3);
    // With repeat off, the automatic step would stop at the end of the list, so the row that goes
    // past it needs repeat all while it plays in order.
    s.setzeWiederholen(inFolge >= n ? Wiederholen::alle : Wiederholen::aus);
    s.spiele(0, liste(u"A"_qs, pfade));
    for (int i = 0; i < inFolge; ++i)
        s.springe(true, true);
    // The pass after the switch must be able to end, and with repeat all it would go on without
    // one.
    s.setzeWiederholen(Wiederholen::aus);
    const int dort = *s.index();
    QCOMPARE(dort, inFolge % n);

    // In the row "on the last title" the history already holds three entries, n - 1 for four
    // titles. If they counted, the next step would stop at once, as it does in springen when the
    // titles were played with shuffle on.
    s.setzeZufall(true);
    QList<int> gespielt{dort};
    // The current title counts as the first of the pass, so n - 1 steps must each bring a title
    // not heard since the switch.
    for (int schritt = 1; schritt < n; ++schritt) {
        s.springe(true, true);
        QVERIFY2(s.spielt(), qPrintable(u"stopped after "_qs + text(gespielt)));
        QVERIFY2(!gespielt.contains(*s.index()), qPrintable(text(gespielt) + u" then "_qs + QString::number(*s.index())));
        gespielt.append(*s.index());
    }
    // One step more ends the pass: the player stops and shows the first title, as at the end of a
    // list in order.
    s.springe(true, true);
    QVERIFY2(!s.spielt(), qPrintable(u"a whole pass played: "_qs + text(gespielt)));
    QCOMPARE(s.index(), 0);
}

// A position outside the list switches to the list (and stores it) but starts nothing.
void TestSpieler::spieleAusserhalbDerListe()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"a.mp3"_qs, u"b.mp3"_qs, u"c.mp3"_qs});
    SpielerAnlage a;
    Spieler& s = a.s();
    // Well past the end, the first position past the end (the list has 3 titles) and one before
    // the start.
    for (int i : {5, 3, -1}) {
        // Each round has its own list id, L5, L3 and L-1, so the stored id cannot be left over
        // from the round before.
        const Ordner o = liste(u"L"_qs + QString::number(i), pfade);
        s.spiele(i, o);
        QCOMPARE(s.ordner(), std::optional<Ordner>(o));
        QCOMPARE(Einstellungen::wert(Schluessel::ordner).toString(), o.id);
        QVERIFY(!s.index());
        QVERIFY(!s.aktuell());
        QVERIFY(!s.spielt());
        QVERIFY(!s.laedt());
        // No title was played, so none may be stored. The key is absent to begin with because
        // init() clears the settings.
        QVERIFY(!Einstellungen::hat(Schluessel::titel));
    }
}

// Picking the current title again restarts it from the beginning without a history entry.
void TestSpieler::spieleDenselbenTitelNochmal()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"a.mp3"_qs, u"b.mp3"_qs, u"c.mp3"_qs});
    SpielerAnlage a;
    Spieler& s = a.s();
    s.spiele(0, liste(u"A"_qs, pfade));
    s.spiele(2);
    // Stopped first, so that the check for playing below shows that picking the title starts it
    // again.
    s.halt();
    QCOMPARE(s.verlauf(), QList<int>{0});
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::spielerNeu);
    // Without a list the queue stays, and with it the history. Title 2 is already current, so it
    // is not added as a title that was left.
    s.spiele(2);
    QCOMPARE(s.index(), 2);
    QCOMPARE(s.verlauf(), QList<int>{0});
    QVERIFY(s.laedt());
    QVERIFY(s.spielt());
    QCOMPARE(s.position(), 0.0);
    QVERIFY(neu.count() >= 1);
}

// A title picked by hand is taken out of the shuffle bag, so the pass does not play it again.
void TestSpieler::spieleNimmtTitelAusDemBeutel()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"a.mp3"_qs, u"b.mp3"_qs, u"c.mp3"_qs, u"d.mp3"_qs, u"e.mp3"_qs});
    SpielerAnlage a;
    Spieler& s = a.s();
    s.setzeZufallsquelle(5);
    s.setzeZufall(true);
    s.spiele(0, liste(u"A"_qs, pfade));
    s.vor();
    const QList<int> beutel = s.rest();
    QCOMPARE(beutel.size(), 3);
    // The second of the three titles left, so that taking out a fixed end of the bag instead of
    // the picked title would show.
    s.spiele(beutel.at(1));
    QCOMPARE(s.index(), beutel.at(1));
    QCOMPARE(s.rest(), ohne(beutel, beutel.at(1)));

    // A new list given with the title starts a new queue.
    s.spiele(1, liste(u"B"_qs, pfade));
    // List B has the same paths as A. The bag is emptied all the same, because a list given with
    // the title replaces the queue.
    QVERIFY(s.rest().isEmpty());
    QCOMPARE(Einstellungen::wert(Schluessel::ordner).toString(), u"B"_qs);
}

void TestSpieler::verlaufHoechstens_data()
{
    QTest::addColumn<QString>("weg");
    QTest::newRow("titles picked by hand") << u"spiele"_qs;
    QTest::newRow("next-title commands") << u"vor"_qs;
    QTest::newRow("automatic advance with repeat all") << u"selbst"_qs;
}

// The history keeps the newest 200 entries, whichever way titles change.
void TestSpieler::verlaufHoechstens()
{
    QFETCH(QString, weg);
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"a.mp3"_qs, u"b.mp3"_qs, u"c.mp3"_qs});
    SpielerAnlage a;
    Spieler& s = a.s();
    // Lets the automatic step go round the three titles without end; with repeat off it would stop
    // on the third and empty the history.
    s.setzeWiederholen(Wiederholen::alle);
    s.spiele(0, liste(u"A"_qs, pfade));
    QList<int> erwartet;
    for (int schritt = 0; schritt < 260; ++schritt) {
        const int vorher = *s.index();
        // Switches between 0 and 1, because picking the current title again would add nothing to
        // the history.
        if (weg == u"spiele"_qs)
            s.spiele(vorher == 0 ? 1 : 0);
        else if (weg == u"vor"_qs)
            s.vor();
        else
            s.springe(true, true);
        // Records the title that was left, as the history does, not the one arrived at.
        erwartet.append(vorher);
    }
    QCOMPARE(s.verlauf().size(), Spieler::verlaufHoechstens);
    // Of 260 entries the newest 200 must be left, in their order: the expected list from position
    // 260 - 200 = 60 on.
    QCOMPARE(s.verlauf(), erwartet.mid(erwartet.size() - Spieler::verlaufHoechstens));
}

// The current title is c, at position 2 of {a, b, c, d}, in each row. The column index says where
// it must be in the list opened next.
void TestSpieler::oeffne_data()
{
    QTest::addColumn<QString>("welche");
    QTest::addColumn<int>("index");    // -1: none
    QTest::addColumn<bool>("spielt");
    QTest::addColumn<bool>("neueWarteschlange");

    QTest::newRow("the same list again changes nothing") << u"gleich"_qs << 2 << true << false;
    // The new list is {c, x, a}: c is found by its path, at position 0, and goes on playing
    // although the list has another id.
    QTest::newRow("another list holding the title keeps it playing") << u"mitTitel"_qs << 0 << true << true;
    QTest::newRow("another list without the title stops") << u"ohneTitel"_qs << -1 << false << true;
    // The id stays A, but x now stands first, so c moves from 2 to 3. The same id with other
    // titles counts as a new queue: positions in the old history and bag would point at the wrong
    // titles.
    QTest::newRow("the same list read again with a title more") << u"mehr"_qs << 3 << true << true;
}

// Builds a queue with a current title, a history and a bag, opens a second list and checks what is
// kept. The title on display stays in all cases; the queue is kept only if the list is equal in
// every part.
void TestSpieler::oeffne()
{
    QFETCH(QString, welche);
    QFETCH(int, index);
    QFETCH(bool, spielt);
    QFETCH(bool, neueWarteschlange);

    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"a.mp3"_qs, u"b.mp3"_qs, u"c.mp3"_qs, u"d.mp3"_qs, u"x.mp3"_qs});
    const Ordner o = liste(u"A"_qs, pfade.mid(0, 4));
    Ordner andere;
    if (welche == u"gleich"_qs)
        andere = o;
    else if (welche == u"mitTitel"_qs)
        andere = Ordner{OrdnerId::alle, u"Alle Titel"_qs, {pfade.at(2), pfade.at(4), pfade.at(0)}};
    else if (welche == u"ohneTitel"_qs)
        andere = liste(u"B"_qs, {pfade.at(4), pfade.at(0)});
    else
        andere = liste(u"A"_qs, {pfade.at(4), pfade.at(0), pfade.at(1), pfade.at(2), pfade.at(3)});

    SpielerAnlage a;
    Spieler& s = a.s();
    s.setzeZufall(true);
    s.oeffne(o);
    QCOMPARE(Einstellungen::wert(Schluessel::ordner).toString(), u"A"_qs);
    // Opening a list alone chooses no title.
    QVERIFY(!s.index());
    s.spiele(0);
    s.spiele(2);
    // The history is {0} when this step starts. It adds the 2, fills the bag with {0, 1, 3} and
    // draws one, and zurueck() then takes the 2 off again: c is current, the history is {0} and
    // two titles are in the bag. This holds whatever is drawn, so no seed is set.
    s.vor();
    s.zurueck(); // back on c, with a history and a bag
    QCOMPARE(s.index(), 2);
    const QList<int> verlauf = s.verlauf();
    const QList<int> rest = s.rest();
    QVERIFY(!verlauf.isEmpty());
    QVERIFY(!rest.isEmpty());
    const QString titel = s.titel();
    // Opening the first list stored its id. With the key gone, its presence below tells whether
    // the second call wrote anything.
    Einstellungen::entferne(Schluessel::ordner);

    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::spielerNeu);
    s.oeffne(andere);
    QCOMPARE(s.ordner(), std::optional<Ordner>(andere));
    QCOMPARE(s.index(), index < 0 ? std::nullopt : std::optional<int>(index));
    QCOMPARE(s.spielt(), spielt);
    QCOMPARE(s.titel(), titel); // stopping keeps what the display shows
    // The unchanged list must leave no trace at all: no message, no write, the same history and
    // bag.
    if (!neueWarteschlange) {
        QCOMPARE(s.verlauf(), verlauf);
        QCOMPARE(s.rest(), rest);
        QCOMPARE(neu.count(), 0);
        QVERIFY(!Einstellungen::hat(Schluessel::ordner));
        return;
    }
    QVERIFY(s.verlauf().isEmpty());
    QVERIFY(s.rest().isEmpty());
    // Exactly one message, although the list, the position and perhaps the playing state change
    // together.
    QCOMPARE(neu.count(), 1);
    QCOMPARE(Einstellungen::wert(Schluessel::ordner).toString(), andere.id);
    if (!spielt) {
        QVERIFY(!s.laedt());
        QCOMPARE(s.medien().element(), nullptr);
    }
}

void TestSpieler::meldetSpielerNeu_data()
{
    QTest::addColumn<QString>("aktion");
    QTest::addColumn<bool>("meldet");
    QTest::newRow("shuffle switched") << u"zufall"_qs << false;
    QTest::newRow("repeat switched") << u"wiederholen"_qs << false;
    QTest::newRow("volume") << u"lautstaerke"_qs << false;
    // halt() stops quietly, while pause() tells of it. Code that calls halt() must send the
    // message itself where one is needed.
    QTest::newRow("halt") << u"halt"_qs << false;
    QTest::newRow("pause") << u"pause"_qs << true;
    QTest::newRow("resume") << u"weiter"_qs << true;
    QTest::newRow("load") << u"lade"_qs << true;
    QTest::newRow("open a list") << u"oeffne"_qs << true;
    QTest::newRow("next title") << u"vor"_qs << true;
    QTest::newRow("the end of the list stops") << u"ende"_qs << true;
}

// Who tells the car display that what plays changed, and who does not.
void TestSpieler::meldetSpielerNeu()
{
    QFETCH(QString, aktion);
    QFETCH(bool, meldet);
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"a.mp3"_qs, u"b.mp3"_qs, u"c.mp3"_qs});
    SpielerAnlage a;
    Spieler& s = a.s();
    // Title 2 is the last one, so that the automatic step of the row "ende" finds the end of the
    // list with repeat off and stops. The signals of this call come before the spy exists and are
    // not counted.
    s.spiele(2, liste(u"A"_qs, pfade));

    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::spielerNeu);
    if (aktion == u"zufall"_qs)
        s.setzeZufall(true);
    else if (aktion == u"wiederholen"_qs)
        s.setzeWiederholen(Wiederholen::eins);
    else if (aktion == u"lautstaerke"_qs)
        s.setzeLautstaerke(0.5);
    else if (aktion == u"halt"_qs)
        s.halt();
    else if (aktion == u"pause"_qs)
        s.pause();
    else if (aktion == u"weiter"_qs)
        s.weiter();
    else if (aktion == u"lade"_qs)
        s.lade(false);
    else if (aktion == u"oeffne"_qs)
        s.oeffne(liste(u"B"_qs, pfade.mid(0, 1)));
    else if (aktion == u"vor"_qs)
        s.vor();
    else
        s.springe(true, true);
    // Only whether a message came is checked, not how many.
    QCOMPARE(neu.count() > 0, meldet);
}

void TestSpieler::einstellungenBeimStart_data()
{
    QTest::addColumn<QVariant>("zufall");      // invalid: nothing stored
    QTest::addColumn<QVariant>("wiederholen"); // invalid: nothing stored
    QTest::addColumn<bool>("erwartetZufall");
    QTest::addColumn<int>("erwartetModus");

    QTest::newRow("nothing stored") << QVariant() << QVariant() << false << int(Wiederholen::aus);
    QTest::newRow("shuffle, repeat all") << QVariant(true) << QVariant(1) << true << int(Wiederholen::alle);
    QTest::newRow("repeat one") << QVariant(false) << QVariant(2) << false << int(Wiederholen::eins);
    QTest::newRow("repeat off") << QVariant(true) << QVariant(0) << true << int(Wiederholen::aus);
    QTest::newRow("unknown repeat number") << QVariant() << QVariant(3) << false << int(Wiederholen::aus);
    QTest::newRow("negative repeat number") << QVariant() << QVariant(-1) << false << int(Wiederholen::aus);
    // An ini file holds text, so values from an earlier run may come back as strings and must be
    // understood like the numbers.
    QTest::newRow("repeat as text of a file from an earlier run") << QVariant(u"true"_qs) << QVariant(u"2"_qs) << true
                                                                   << int(Wiederholen::eins);
    // Hand-edited numbers that no integer holds.
    QTest::newRow("repeat 1e300") << QVariant() << QVariant(1e300) << false << int(Wiederholen::aus);
    // The text "inf" can be read as a floating-point number, but as no repeat mode, so it must end
    // as repeat off.
    QTest::newRow("repeat inf") << QVariant() << QVariant(u"inf"_qs) << false << int(Wiederholen::aus);
    // A fraction must not be rounded or cut to a valid mode: 1.5 is neither 1 nor 2 and gives
    // repeat off.
    QTest::newRow("repeat 1.5") << QVariant() << QVariant(1.5) << false << int(Wiederholen::aus);
}

// Shuffle and repeat come back from the settings, and the values taken are stored back.
void TestSpieler::einstellungenBeimStart()
{
    QFETCH(QVariant, zufall);
    QFETCH(QVariant, wiederholen);
    QFETCH(bool, erwartetZufall);
    QFETCH(int, erwartetModus);
    // An invalid QVariant in the row stands for "nothing stored", so the key is then left absent
    // and not set to an empty value.
    if (zufall.isValid())
        Einstellungen::setze(Schluessel::zufall, zufall);
    if (wiederholen.isValid())
        Einstellungen::setze(Schluessel::wiederholen, wiederholen);

    // The false leaves einrichten() to the test, as in lautstaerkeWiederherstellen, which calls it
    // itself. It is not called here: shuffle and repeat must already be restored when the player
    // has been built.
    SpielerAnlage a(SpielerAnlage::taktlos, {}, false);
    QCOMPARE(a.s().zufall(), erwartetZufall);
    QCOMPARE(int(a.s().wiederholen()), erwartetModus);
    QCOMPARE(Einstellungen::wert(Schluessel::zufall).toBool(), erwartetZufall);
    // A refused number must not stay in the settings: a stored 3 has to read 0 afterwards.
    QCOMPARE(Einstellungen::wert(Schluessel::wiederholen).toInt(), erwartetModus);
}

// Restoring what the settings file holds writes nothing to it: no write of an unchanged file (two
// syncs to disk) on the way to the first frame of every start.
void TestSpieler::einstellungenBeimStartOhneSchreiben()
{
    // Both values differ from the defaults, shuffle off and repeat off, so the checks further down
    // show that they really were restored.
    Einstellungen::setze(Schluessel::zufall, true);
    Einstellungen::setze(Schluessel::wiederholen, int(Wiederholen::eins));
    // The file must be on disk, with nothing left to write, before its inode is noted.
    Einstellungen::sichern();
    // A settings file is written anew under another name and then renamed: a write changes its inode.
    const QByteArray pfad = QFile::encodeName(Einstellungen::dateipfad());
    struct stat vorher {};
    QCOMPARE(::stat(pfad.constData(), &vorher), 0);

    SpielerAnlage a(SpielerAnlage::taktlos, {}, false);
    QVERIFY(a.s().zufall());
    QCOMPARE(a.s().wiederholen(), Wiederholen::eins);
    QTest::qWait(50); // the settings write their changes from the event loop
    // Forces out whatever the start may have left waiting. If the restore had marked something as
    // changed, the file would be replaced here at the latest.
    Einstellungen::sichern();
    struct stat nachher {};
    QCOMPARE(::stat(pfad.constData(), &nachher), 0);
    QCOMPARE(nachher.st_ino, vorher.st_ino);

    // A change is written.
    a.s().setzeZufall(false);
    Einstellungen::sichern();
    QCOMPARE(::stat(pfad.constData(), &nachher), 0);
    // The counter-check: a real change does give another inode, so the equal inodes above mean
    // that nothing was written. The new file is made while the old one still exists, so the two
    // cannot share a number.
    QVERIFY(nachher.st_ino != vorher.st_ino);
    QCOMPARE(QSettings(Einstellungen::dateipfad(), QSettings::IniFormat).value(Schluessel::zufall).toBool(), false);
}

// Checks that the setters store what they are given, also when nothing changes, and how
// wiederholenAus turns a stored number back into a mode.
void TestSpieler::einstellungenSchreiben()
{
    SpielerAnlage a;
    Spieler& s = a.s();
    // The repeat key steps aus → alle → eins → aus; each step is stored.
    for (const Wiederholen w : {Wiederholen::alle, Wiederholen::eins, Wiederholen::aus}) {
        s.setzeWiederholen(w);
        QCOMPARE(s.wiederholen(), w);
        QCOMPARE(Einstellungen::wert(Schluessel::wiederholen).toInt(), int(w));
    }
    // Assigning the value it already has is stored too.
    Einstellungen::entferne(Schluessel::wiederholen);
    Einstellungen::entferne(Schluessel::zufall);
    s.setzeWiederholen(Wiederholen::aus);
    s.setzeZufall(false);
    QCOMPARE(Einstellungen::wert(Schluessel::wiederholen).toInt(), 0);
    // An absent key would read as false too, so its presence is checked and not its value.
    QVERIFY(Einstellungen::hat(Schluessel::zufall));
    s.setzeZufall(true);
    QCOMPARE(Einstellungen::wert(Schluessel::zufall).toBool(), true);

    // The numbers are part of the settings file: aus is 0, alle 1 and eins 2. Giving the modes
    // other numbers would change the meaning of files already stored. Numbers outside 0 to 2 give
    // an empty optional, which leaves the choice of a default to the caller.
    QCOMPARE(wiederholenAus(0), Wiederholen::aus);
    QCOMPARE(wiederholenAus(1), Wiederholen::alle);
    QCOMPARE(wiederholenAus(2), Wiederholen::eins);
    QVERIFY(!wiederholenAus(3));
    QVERIFY(!wiederholenAus(-1));
}

// ---------------------------------------------------------------------------------------------------
// Library changes and launch

void TestSpieler::startWiederherstellen_data()
{
    QTest::addColumn<QString>("ordner");    // stored list id; "-": nothing stored
    QTest::addColumn<QString>("titel");     // stored file name; "-": nothing stored
    QTest::addColumn<QString>("autostart"); // "-": not set
    QTest::addColumn<bool>("leer");         // the music folder is empty
    QTest::addColumn<QString>("erwarteteListe"); // "-": none
    QTest::addColumn<QString>("erwarteterTitel"); // file name; "-": none
    QTest::addColumn<bool>("spielt");

    QTest::newRow("list and title") << u"B"_qs << u"b2.mp3"_qs << u"-"_qs << false << u"B"_qs << u"b2.mp3"_qs << false;
    QTest::newRow("the title is gone") << u"B"_qs << u"weg.mp3"_qs << u"-"_qs << false << u"B"_qs << u"-"_qs << false;
    QTest::newRow("no title stored") << u"B"_qs << u"-"_qs << u"-"_qs << false << u"B"_qs << u"-"_qs << false;
    // List C does not exist, so the first list opens, the one with the id "*". The stored title is
    // then looked for there by its file name and found.
    QTest::newRow("the list is gone: the first list") << u"C"_qs << u"b2.mp3"_qs << u"-"_qs << false << u"*"_qs
                                                      << u"b2.mp3"_qs << false;
    QTest::newRow("nothing stored") << u"-"_qs << u"-"_qs << u"-"_qs << false << u"*"_qs << u"-"_qs << false;
    QTest::newRow("a file name must match exactly") << u"B"_qs << u"B2.mp3"_qs << u"-"_qs << false << u"B"_qs
                                                    << u"-"_qs << false;
    QTest::newRow("empty library") << u"B"_qs << u"b2.mp3"_qs << u"-"_qs << true << u"-"_qs << u"-"_qs << false;
    QTest::newRow("autostart on the stored title") << u"A"_qs << u"a2.mp3"_qs << u"1"_qs << false << u"A"_qs
                                                   << u"a2.mp3"_qs << true;
    // With no title to go on with, autostart begins at the first title of the stored list.
    QTest::newRow("autostart without a stored title") << u"A"_qs << u"-"_qs << u"1"_qs << false << u"A"_qs
                                                      << u"a1.mp3"_qs << true;
    // The value "true" does not count as set: list and title are restored, but nothing plays.
    QTest::newRow("autostart only with exactly 1") << u"A"_qs << u"a2.mp3"_qs << u"true"_qs << false << u"A"_qs
                                                   << u"a2.mp3"_qs << false;
    QTest::newRow("autostart with an empty library") << u"A"_qs << u"a2.mp3"_qs << u"1"_qs << true << u"-"_qs
                                                     << u"-"_qs << false;
}

// The first library read after launch opens the stored list with the stored title current, stopped.
void TestSpieler::startWiederherstellen()
{
    QFETCH(QString, ordner);
    QFETCH(QString, titel);
    QFETCH(QString, autostart);
    QFETCH(bool, leer);
    QFETCH(QString, erwarteteListe);
    QFETCH(QString, erwarteterTitel);
    QFETCH(bool, spielt);

    Baum baum;
    // The root's own title makes a list whose id is empty, like an absent stored id.
    if (!leer)
        legeTitel(baum, {u"w.mp3"_qs, u"A/a1.mp3"_qs, u"A/a2.mp3"_qs, u"B/b1.mp3"_qs, u"B/b2.mp3"_qs},
                  testinhalt(u"sinus-3s.mp3"_qs));
    // The columns use "-" for "nothing stored", because an empty text is itself a possible list
    // id.
    if (ordner != u"-"_qs)
        Einstellungen::setze(Schluessel::ordner, ordner);
    if (titel != u"-"_qs)
        Einstellungen::setze(Schluessel::titel, titel);
    if (autostart != u"-"_qs)
        qputenv("KLANGOR_AUTOSTART", autostart.toUtf8());

    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    // Made before the library is read, so that the message of the first read cannot be missed.
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::spielerNeu);
    starteBibliothek(a.bibliothek, baum.wurzel());
    // The message must come for an empty library too, or the wait here would time out.
    QTRY_VERIFY(neu.count() >= 1);

    if (erwarteteListe == u"-"_qs) {
        QVERIFY(!s.ordner());
    } else {
        QVERIFY(s.ordner());
        QCOMPARE(s.ordner()->id, erwarteteListe);
        // Compares the whole list, titles included, with the one in the library, not just the id.
        QCOMPARE(s.ordner(), listeMitId(a.bibliothek, erwarteteListe));
    }
    if (erwarteterTitel == u"-"_qs) {
        QVERIFY(!s.index());
        QCOMPARE(s.titel(), QString());
    } else {
        QCOMPARE(dateiname(s.aktuell()), erwarteterTitel);
        // Checked only when stopped. Then nothing has been loaded, and the display can only show
        // the name taken from the file.
        if (!spielt)
            QCOMPARE(s.titel(), SpielerAnlage::nameTitel(*s.aktuell()));
    }
    QCOMPARE(s.spielt(), spielt);
    if (!spielt) {
        // The restored title is only current: it is neither loading nor in the engine until
        // something asks for it to be played.
        QVERIFY(!s.laedt());
        QCOMPARE(s.medien().element(), nullptr);
    }
    // A fallback list is shown, not remembered in place of the stored one.
    if (ordner != u"-"_qs)
        QCOMPARE(Einstellungen::wert(Schluessel::ordner).toString(), ordner);
}

void TestSpieler::neuEinlesen_data()
{
    QTest::addColumn<QString>("aenderung");
    QTest::addColumn<QString>("erwarteteListe");
    QTest::addColumn<int>("index"); // -1: none
    QTest::addColumn<bool>("spielt");
    QTest::addColumn<QString>("ordnerDanach");

    QTest::newRow("the playing title's file removed") << u"titelWeg"_qs << u"A"_qs << -1 << false << u"A"_qs;
    // The new file a0.mp3 sorts before the others, so the playing a2.mp3 moves from position 1 to
    // 2. The player must follow the title and not keep the position.
    QTest::newRow("a title added before it") << u"davor"_qs << u"A"_qs << 2 << true << u"A"_qs;
    QTest::newRow("another title removed") << u"andererWeg"_qs << u"A"_qs << 1 << true << u"A"_qs;
    // List A is gone and the settings name C by then, so C opens, without a current title.
    QTest::newRow("the list removed: the stored list") << u"listeWegGemerkt"_qs << u"C"_qs << -1 << false << u"C"_qs;
    // The settings still name A, which no longer exists. The first list is shown, and the stored
    // id stays A, so the list can come back in a later read.
    QTest::newRow("the list removed: the first list") << u"listeWeg"_qs << u"*"_qs << -1 << false << u"A"_qs;
}

// A re-read keeps the current title where it still exists, and otherwise stops.
void TestSpieler::neuEinlesen()
{
    QFETCH(QString, aenderung);
    QFETCH(QString, erwarteteListe);
    QFETCH(int, index);
    QFETCH(bool, spielt);
    QFETCH(QString, ordnerDanach);

    const QByteArray ton = testinhalt(u"sinus-3s.mp3"_qs);
    Baum baum;
    legeTitel(baum, {u"A/a1.mp3"_qs, u"A/a2.mp3"_qs, u"A/a3.mp3"_qs, u"B/b1.mp3"_qs, u"C/c1.mp3"_qs}, ton);
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    starteBibliothek(a.bibliothek, baum.wurzel());
    QTRY_VERIFY(s.ordner().has_value());
    const auto listeA = listeMitId(a.bibliothek, u"A"_qs);
    QVERIFY(listeA);
    // Giving the list along also stores its id A, which the last column of most rows expects to
    // find unchanged.
    s.spiele(1, *listeA);
    QTRY_VERIFY(!s.laedt() && s.medien().element());
    QVERIFY(s.spielt());
    // The item in the engine is kept for comparison: if it is still the same one after the
    // re-read, the title was not loaded again.
    const ElementZeiger element = s.medien().element();

    if (aenderung == u"titelWeg"_qs) {
        QVERIFY(QFile::remove(baum.pfad(u"A/a2.mp3"_qs)));
    } else if (aenderung == u"davor"_qs) {
        baum.lege(u"A/a0.mp3"_qs, ton);
    } else if (aenderung == u"andererWeg"_qs) {
        QVERIFY(QFile::remove(baum.pfad(u"A/a3.mp3"_qs)));
    } else {
        QVERIFY(QDir(baum.pfad(u"A"_qs)).removeRecursively());
        if (aenderung == u"listeWegGemerkt"_qs)
            Einstellungen::setze(Schluessel::ordner, u"C"_qs);
    }
    // Created after the first read, so the count of 1 belongs to the re-read alone.
    QSignalSpy gelesen(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    a.bibliothek.neuEinlesen();
    QTRY_COMPARE(gelesen.count(), 1);
    QVERIFY(listeMitId(a.bibliothek, erwarteteListe));
    // Waits until the player has taken over the list as it was read anew, so the checks below do
    // not look at the old one.
    QTRY_VERIFY(s.ordner() == listeMitId(a.bibliothek, erwarteteListe));

    QCOMPARE(s.index(), index < 0 ? std::nullopt : std::optional<int>(index));
    QCOMPARE(s.spielt(), spielt);
    if (spielt) {
        // Still the same item in the engine: nothing was reloaded.
        QCOMPARE(s.medien().element(), element);
        QVERIFY(s.medien().spielt());
        QVERIFY(!s.laedt());
        QCOMPARE(dateiname(s.aktuell()), u"a2.mp3"_qs);
    } else {
        QVERIFY(!s.laedt());
        QCOMPARE(s.medien().element(), nullptr);
        // The display is emptied here. That differs from opening another list by hand, where
        // oeffne() stops but keeps the title shown.
        QCOMPARE(s.titel(), QString());
    }
    QCOMPARE(Einstellungen::wert(Schluessel::ordner).toString(), ordnerDanach);
}

void TestSpieler::verkuerzteListeMitZufall_data()
{
    QTest::addColumn<bool>("selbst");
    QTest::addColumn<int>("modus");
    QTest::addColumn<QList<int>>("erwartet"); // empty: stops

    QTest::newRow("user next draws a title that is still there") << false << int(Wiederholen::aus) << QList<int>{1, 2};
    // More titles are in the history than the n - 1 = 2 that make a pass of the shortened list, so
    // with the bag empty the automatic step stops.
    QTest::newRow("automatic, repeat off, stops") << true << int(Wiederholen::aus) << QList<int>{};
    QTest::newRow("automatic, repeat all, refills") << true << int(Wiederholen::alle) << QList<int>{1, 2};
}

// After a re-read shortened the list, the shuffle bag may hold positions past its end. A forward step
// never lands on one: it drops them, and with the bag then empty the usual refill rule decides.
void TestSpieler::verkuerzteListeMitZufall()
{
    QFETCH(bool, selbst);
    QFETCH(int, modus);
    QFETCH(QList<int>, erwartet);

    Baum baum;
    legeTitel(baum, {u"A/a.mp3"_qs, u"A/b.mp3"_qs, u"A/c.mp3"_qs, u"A/d.mp3"_qs, u"A/e.mp3"_qs});
    SpielerAnlage a;
    Spieler& s = a.s();
    starteBibliothek(a.bibliothek, baum.wurzel());
    QTRY_VERIFY(s.ordner().has_value());
    s.setzeZufallsquelle(7);
    s.setzeZufall(true);
    s.setzeWiederholen(Wiederholen(modus));
    // Leave only d and e (3 and 4) in the bag, with a current again.
    s.spiele(0, *listeMitId(a.bibliothek, u"A"_qs));
    // Fills the bag with {1, 2, 3, 4} and draws one of them. The next two picks take out 1 and 2,
    // so whichever was drawn, 3 or 4 or both are left.
    s.vor();
    s.spiele(1);
    s.spiele(2);
    // Back to title 0, which survives the shortening, so the player still has a current title
    // after the re-read.
    s.spiele(0);
    s.halt();
    // Checks the preparation itself: the bag must not be empty and must hold only positions that
    // the list will soon no longer have.
    const QList<int> beutel = s.rest();
    QVERIFY2(!beutel.isEmpty() && std::all_of(beutel.begin(), beutel.end(), [](int i) { return i >= 3; }),
             qPrintable(text(beutel)));

    QVERIFY(QFile::remove(baum.pfad(u"A/d.mp3"_qs)));
    QVERIFY(QFile::remove(baum.pfad(u"A/e.mp3"_qs)));
    a.bibliothek.neuEinlesen();
    QTRY_COMPARE(s.ordner()->titel.size(), 3);
    QCOMPARE(s.index(), 0);
    QCOMPARE(s.rest(), beutel); // a re-read leaves the bag alone

    s.springe(true, selbst);
    QVERIFY(s.index().has_value());
    if (erwartet.isEmpty()) {
        QCOMPARE(s.index(), 0);
        QVERIFY(!s.spielt());
        QVERIFY(!s.laedt());
        QVERIFY(s.verlauf().isEmpty());
        return;
    }
    QVERIFY2(erwartet.contains(*s.index()), qPrintable(QString::number(*s.index())));
    QVERIFY(s.aktuell().has_value());
    QVERIFY(s.laedt());
    // The bag was filled anew from the three titles left, without the current 0. Of {1, 2} one is
    // drawn and the other remains; 3 and 4 must be gone.
    QCOMPARE(s.rest(), ohne(erwartet, *s.index()));
}

void TestSpieler::verkuerzteListeZurueck_data()
{
    QTest::addColumn<int>("modus");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("verlauf");
    // The entry 4 is dropped, and back on the first title with repeat off starts it again. The
    // title does not change, so the history ends up empty.
    QTest::newRow("repeat off: the first title again") << int(Wiederholen::aus) << 0 << QList<int>{};
    // After the entry 4 is dropped, repeat all wraps from 0 to 2, the last of the three titles
    // left, and the 0 is recorded as left.
    QTest::newRow("repeat all: the last title") << int(Wiederholen::alle) << 2 << QList<int>{0};
}

// Going back in shuffle passes over a history entry past the list's new end and goes by the list.
void TestSpieler::verkuerzteListeZurueck()
{
    QFETCH(int, modus);
    QFETCH(int, index);
    QFETCH(QList<int>, verlauf);

    Baum baum;
    legeTitel(baum, {u"A/a.mp3"_qs, u"A/b.mp3"_qs, u"A/c.mp3"_qs, u"A/d.mp3"_qs, u"A/e.mp3"_qs});
    SpielerAnlage a;
    Spieler& s = a.s();
    starteBibliothek(a.bibliothek, baum.wurzel());
    QTRY_VERIFY(s.ordner().has_value());
    s.setzeZufall(true);
    s.setzeWiederholen(Wiederholen(modus));
    s.spiele(4, *listeMitId(a.bibliothek, u"A"_qs));
    s.spiele(0);
    s.halt();
    QCOMPARE(s.verlauf(), QList<int>{4});

    QVERIFY(QFile::remove(baum.pfad(u"A/d.mp3"_qs)));
    QVERIFY(QFile::remove(baum.pfad(u"A/e.mp3"_qs)));
    a.bibliothek.neuEinlesen();
    QTRY_COMPARE(s.ordner()->titel.size(), 3);
    // A re-read does not touch the history, so the entry past the end is still there when
    // zurueck() meets it.
    QCOMPARE(s.verlauf(), QList<int>{4});

    s.zurueck();
    QCOMPARE(s.index(), index);
    QCOMPARE(s.verlauf(), verlauf);
    QVERIFY(s.laedt());
}

// ---------------------------------------------------------------------------------------------------
// Transport

void TestSpieler::pauseUndWeiter()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"lang.mp3"_qs}, testinhalt(u"sinus-3s.mp3"_qs));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    s.spiele(0, liste(u"A"_qs, pfade));
    // Loading runs beside the test. Before the item is in the engine, pause and resume would act
    // on a title that is still loading, which is another case.
    QTRY_VERIFY(!s.laedt() && s.medien().element());
    // The time observer follows the engine while it plays.
    QTRY_VERIFY_WITH_TIMEOUT(s.position() > 0.4, 3000);
    const ElementZeiger element = s.medien().element();

    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::spielerNeu);
    s.pause();
    QVERIFY(!s.spielt());
    QVERIFY(!s.medien().spielt());
    QCOMPARE(neu.count(), 1);
    // The engine carries out the pause a little later than the call returns, so the time is read
    // only after it has come to rest.
    QTest::qWait(300); // the engine takes the pause
    const double angehalten = s.medien().zeit();

    // Cleared so that the single message counted below is the one of weiter().
    neu.clear();
    s.weiter();
    QVERIFY(s.spielt());
    QVERIFY(s.medien().spielt());
    QCOMPARE(neu.count(), 1);
    QVERIFY(!s.laedt());
    QCOMPARE(s.medien().element(), element); // resumed, not loaded again
    QTRY_VERIFY(s.position() > angehalten + 0.2);
}

void TestSpieler::weiterOhneGeladenenTitel_data()
{
    QTest::addColumn<QString>("zustand");
    QTest::addColumn<int>("index"); // -1: none
    QTest::addColumn<bool>("laedt");

    QTest::newRow("no list") << u"keineListe"_qs << -1 << false;
    QTest::newRow("an empty list") << u"leereListe"_qs << -1 << false;
    QTest::newRow("a list with no current title") << u"keinTitel"_qs << 0 << true;
    // After the end of a list the player stands on the first title with nothing loaded, so the
    // play key must load it rather than resume.
    QTest::newRow("stopped at the end of the list") << u"gestoppt"_qs << 0 << true;
}

// The play key with nothing in the engine loads the current title, or the first one.
void TestSpieler::weiterOhneGeladenenTitel()
{
    QFETCH(QString, zustand);
    QFETCH(int, index);
    QFETCH(bool, laedt);

    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"a.mp3"_qs, u"b.mp3"_qs, u"c.mp3"_qs});
    SpielerAnlage a;
    Spieler& s = a.s();
    // The row "keineListe" matches no branch on purpose: the player then has not been given any
    // list.
    if (zustand == u"leereListe"_qs) {
        s.oeffne(liste(u"A"_qs, {}));
    } else if (zustand == u"keinTitel"_qs) {
        s.oeffne(liste(u"A"_qs, pfade));
    } else if (zustand == u"gestoppt"_qs) {
        s.spiele(2, liste(u"A"_qs, pfade));
        // Title 2 is the last one and repeat is off, so this automatic step stops the player on
        // title 0.
        s.springe(true, true);
        QVERIFY(!s.spielt());
        QCOMPARE(s.index(), 0);
    }
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::spielerNeu);
    s.weiter();
    QCOMPARE(s.index(), index < 0 ? std::nullopt : std::optional<int>(index));
    QCOMPARE(s.laedt(), laedt);
    QCOMPARE(s.spielt(), laedt);
    // Where there is nothing to play, the key must not report a change either.
    QCOMPARE(neu.count() > 0, laedt);
}

// With shuffle on, the play key on a list without a current title starts on a random title.
void TestSpieler::weiterWaehltZufaelligenErstenTitel()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"a.mp3"_qs, u"b.mp3"_qs, u"c.mp3"_qs, u"d.mp3"_qs});
    const Ordner o = liste(u"A"_qs, pfade);
    const Ordner leer = liste(u"B"_qs, {});
    SpielerAnlage a;
    Spieler& s = a.s();
    s.setzeZufall(true);
    QSet<int> erste;
    for (quint32 saat = 1; saat <= 60; ++saat) {
        // Opening the same list again changes nothing and would keep the current title of the
        // round before. The empty list in between takes it away, so each round starts without one.
        s.oeffne(leer);
        s.oeffne(o);
        QVERIFY(!s.index());
        s.setzeZufallsquelle(saat);
        s.weiter();
        QVERIFY(s.index().has_value());
        QVERIFY(*s.index() >= 0 && *s.index() < 4);
        QVERIFY(s.laedt());
        erste.insert(*s.index());
    }
    // All four titles must turn up among the 60 seeds. With an even draw, the chance that a given
    // title stays out is about 3 in 100 million.
    QCOMPARE(erste.size(), 4);
}

// Seeking needs a duration: with none (nothing loaded, or still loading) it does nothing.
void TestSpieler::spuleOhneDauer()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"lang.mp3"_qs}, testinhalt(u"sinus-3s.mp3"_qs));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    QSignalSpy position(&s, &Spieler::positionChanged);
    // First case: no title at all. The duration is 0, and dividing by it must not reach the share
    // either, which stays 0.
    s.spule(0.5);
    QCOMPARE(s.position(), 0.0);
    QCOMPARE(s.anteil(), 0.0);

    s.spiele(0, liste(u"A"_qs, pfade));
    // Second case: the title has been asked for, but the event loop has not run since, so its
    // duration is not known yet.
    QCOMPARE(s.dauer(), 0.0);
    s.spule(0.5);
    QCOMPARE(s.position(), 0.0);
    QCOMPARE(s.medien().zeit(), 0.0);
    // The spy has been listening since before the first jump, so neither of the two jumps, nor the
    // start of the title, may have reported a position.
    QCOMPARE(position.count(), 0);
}

void TestSpieler::spuleUndAnteil()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"zehn.wav"_qs}, stilleWav(10));
    SpielerAnlage a;
    Spieler& s = a.s();
    s.oeffne(liste(u"A"_qs, pfade));
    // The user's next on a stopped player with no current title goes to the first title, loads it
    // and stays stopped, which leaves the position still for the checks.
    s.springe(true, false); // loads without playing
    QTRY_COMPARE(s.dauer(), 10.0);
    QVERIFY(!s.spielt());
    QCOMPARE(s.anteil(), 0.0);

    s.spule(0.25);
    // The position is the share times the duration, 0.25 * 10 s = 2.5 s, and is set at once,
    // without waiting for the engine.
    QCOMPARE(s.position(), 2.5);
    QCOMPARE(s.anteil(), 0.25);
    QCOMPARE(s.medien().zeit(), 2.5);
    // The engine lands there, and the time observer keeps reporting it.
    QTest::qWait(700);
    QVERIFY2(std::abs(s.position() - 2.5) < 0.01, qPrintable(QString::number(s.position())));

    // No clamping of the jump; the share is capped at the whole.
    s.spule(1.5);
    // 1.5 * 10 s = 15 s lies past the end and is taken as it is. Only the share derived from it is
    // limited, from 1.5 to 1.
    QCOMPARE(s.position(), 15.0);
    QCOMPARE(s.anteil(), 1.0);
}

void TestSpieler::zurueckAmAnfang_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<bool>("neuBeginnen");
    // The limit itself does not count as past it: exactly 4.0 s still goes to the previous title.
    QTest::newRow("at 4.0 s: the previous title") << 4.0 << false;
    QTest::newRow("at 4.1 s: the same title from the start") << 4.1 << true;
}

// The previous-title command restarts the title only when more than 4 seconds of it have played.
void TestSpieler::zurueckAmAnfang()
{
    QFETCH(double, position);
    QFETCH(bool, neuBeginnen);

    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"eins.wav"_qs, u"zwei.wav"_qs}, stilleWav(10));
    SpielerAnlage a;
    Spieler& s = a.s();
    s.oeffne(liste(u"A"_qs, pfade));
    // The first step goes from no title to title 0, the second from there to title 1, so the
    // history is {0}.
    s.springe(true, false);
    s.springe(true, false); // on the second title, loaded without playing
    QCOMPARE(s.index(), 1);
    // The jump below divides by the duration, so that must be known first.
    QTRY_VERIFY(!s.laedt() && s.dauer() == 10.0);
    const ElementZeiger element = s.medien().element();
    QVERIFY(element);

    // Placed by seeking, and asked at once, before the time observer reports anything else.
    s.spule(position / s.dauer());
    // The expected value is worked out through the same division and multiplication as in the
    // jump, so that both sides carry the same rounding.
    QCOMPARE(s.position(), position / s.dauer() * s.dauer());
    QCOMPARE(s.position() > Spieler::zurueckAnfangAb, neuBeginnen);
    s.zurueck();
    // Starting again is only a jump to 0 within the loaded item: no loading and no history entry.
    // Going back is a change of title in list order, so it loads title 0 and adds the 1 to the
    // history.
    if (neuBeginnen) {
        QCOMPARE(s.index(), 1);
        QCOMPARE(s.position(), 0.0);
        QCOMPARE(s.medien().zeit(), 0.0);
        QCOMPARE(s.medien().element(), element);
        QVERIFY(!s.laedt());
        QCOMPARE(s.verlauf(), QList<int>{0});
    } else {
        QCOMPARE(s.index(), 0);
        QVERIFY(s.laedt());
        QCOMPARE(s.verlauf(), (QList<int>{0, 1}));
    }
}

void TestSpieler::unterbrechung_data()
{
    QTest::addColumn<bool>("spielend");
    QTest::addColumn<int>("begonnen"); // "began" reports before the "ended" one
    QTest::addColumn<int>("optionen");
    QTest::addColumn<bool>("spieltDanach");

    QTest::newRow("began while playing, ended with resume") << true << 1 << int(AudioSitzung::fortsetzen) << true;
    QTest::newRow("began while playing, ended without resume") << true << 1 << 0 << false;
    QTest::newRow("began while paused, ended with resume") << false << 1 << int(AudioSitzung::fortsetzen) << false;
    // The second report finds the player already paused by the first, so the note that it was
    // playing is lost and the end does not resume it.
    QTest::newRow("began twice while playing") << true << 2 << int(AudioSitzung::fortsetzen) << false;
    QTest::newRow("ended with resume, nothing began") << false << 0 << int(AudioSitzung::fortsetzen) << false;
}

// Sends the reports as the system would and checks the player and its engine after each one. The
// item in the engine must stay the same throughout: an interruption pauses the title and does not
// unload it.
void TestSpieler::unterbrechung()
{
    QFETCH(bool, spielend);
    QFETCH(int, begonnen);
    QFETCH(int, optionen);
    QFETCH(bool, spieltDanach);

    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"lang.mp3"_qs}, testinhalt(u"sinus-3s.mp3"_qs));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    s.spiele(0, liste(u"A"_qs, pfade));
    QTRY_VERIFY(!s.laedt() && s.medien().element());
    if (!spielend)
        s.pause();
    const ElementZeiger element = s.medien().element();

    for (int i = 0; i < begonnen; ++i) {
        AudioSitzung::shared().melde(AudioSitzung::begann);
        // Lets the event loop run once, so that a report delivered through it has arrived before
        // the checks.
        QCoreApplication::processEvents();
        QVERIFY(!s.spielt());
        QVERIFY(!s.medien().spielt());
    }
    AudioSitzung::shared().melde(AudioSitzung::endete, optionen);
    QCoreApplication::processEvents();
    QCOMPARE(s.spielt(), spieltDanach);
    QCOMPARE(s.medien().spielt(), spieltDanach);
    QCOMPARE(s.medien().element(), element);
    QVERIFY(!s.laedt());
}

// ---------------------------------------------------------------------------------------------------
// Volume

void TestSpieler::lautstaerkeWiederherstellen_data()
{
    QTest::addColumn<QVariant>("gespeichert"); // invalid: nothing stored
    QTest::addColumn<double>("erwartet");
    QTest::addColumn<QVariant>("danach");      // what the settings hold afterwards; invalid: nothing

    // The default is not written, so the key stays absent until the volume is set.
    QTest::newRow("nothing stored: full, nothing written") << QVariant() << 1.0 << QVariant();
    QTest::newRow("within range") << QVariant(0.35) << 0.35 << QVariant(0.35);
    QTest::newRow("above one: clamped and written back") << QVariant(1.7) << 1.0 << QVariant(1.0);
    QTest::newRow("below zero: clamped and written back") << QVariant(-0.2) << 0.0 << QVariant(0.0);
    QTest::newRow("as text of a file from an earlier run") << QVariant(u"0.35"_qs) << 0.35 << QVariant(0.35);
    // Text that is no number is not replaced, unlike a number out of range, which is stored back
    // clamped.
    QTest::newRow("not a number: full, left alone") << QVariant(u"laut"_qs) << 1.0 << QVariant(u"laut"_qs);
}

void TestSpieler::lautstaerkeWiederherstellen()
{
    QFETCH(QVariant, gespeichert);
    QFETCH(double, erwartet);
    QFETCH(QVariant, danach);
    if (gespeichert.isValid())
        Einstellungen::setze(Schluessel::lautstaerke, gespeichert);

    SpielerAnlage a(SpielerAnlage::taktlos, {}, false);
    Spieler& s = a.s();
    // The volume is full until einrichten() runs. Shuffle and repeat, by contrast, are already
    // restored when the player has been built.
    QCOMPARE(s.lautstaerke(), 1.0);
    s.einrichten();
    QCOMPARE(s.lautstaerke(), erwartet);
    QVERIFY2(!s.lautZeigen(), "no volume overlay at launch");
    // Three cases of what the settings hold: no key, the untouched text, or a number.
    if (!danach.isValid())
        QVERIFY(!Einstellungen::hat(Schluessel::lautstaerke));
    else if (danach.typeId() == QMetaType::QString)
        QCOMPARE(Einstellungen::wert(Schluessel::lautstaerke).toString(), danach.toString());
    else
        QCOMPARE(Einstellungen::wert(Schluessel::lautstaerke).toDouble(), danach.toDouble());

    // Only the first set-up does anything.
    s.setzeLautstaerke(0.5);
    s.einrichten();
    QCOMPARE(s.lautstaerke(), 0.5);
}

// The overlay shows from the first change until 1.5 s after the last one; an assignment of the same
// value counts as a change, and the restore's own timer does not cut a later change short.
void TestSpieler::lautAnzeige()
{
    Einstellungen::setze(Schluessel::lautstaerke, 0.6);
    SpielerAnlage a(SpielerAnlage::taktlos, {}, false);
    Spieler& s = a.s();
    s.einrichten();
    QVERIFY(!s.lautZeigen());
    // Made after the set-up, so it counts only changes of the overlay that come from the volume
    // calls below.
    QSignalSpy zeigen(&s, &Spieler::lautZeigenChanged);

    QTest::qWait(200);
    s.setzeLautstaerke(0.2);
    QVERIFY(s.lautZeigen());
    QTest::qWait(500);
    s.setzeLautstaerke(0.3);
    QTest::qWait(500);
    // The third assignment repeats the value 0.3 at about 1.2 s. It must start the 1.5 s again, so
    // the overlay has to last until about 2.7 s.
    s.setzeLautstaerke(0.3); // 1.2 s after set-up; the restore's timer runs out at 1.5 s
    QElapsedTimer seitLetzter;
    seitLetzter.start();
    QCOMPARE(Einstellungen::wert(Schluessel::lautstaerke).toDouble(), 0.3);

    QTest::qWait(1300);
    // About 2.5 s after set-up. Had the repeated value not counted, the timer of the change at 0.7
    // s would have hidden the overlay at 2.2 s.
    QVERIFY2(s.lautZeigen(), "still shown 1.3 s after the last change");
    QTRY_VERIFY_WITH_TIMEOUT(!s.lautZeigen(), 1000);
    // Leaves 50 ms below the 1.5 s, as a timer may fire slightly early.
    QVERIFY2(seitLetzter.elapsed() >= 1450, qPrintable(QString::number(seitLetzter.elapsed())));
    // The overlay must not flicker: the second and third change extend it without hiding and
    // showing it again.
    QCOMPARE(zeigen.count(), 2); // shown once, hidden once
}

void TestSpieler::lautstaerkeImKlang_data()
{
    QTest::addColumn<bool>("stumm");
    QTest::addColumn<double>("gespeichert"); // < 0: nothing stored
    QTest::addColumn<double>("knopf");       // < 0: the knob is not turned
    QTest::addColumn<double>("erwartet");    // share of the full amplitude
    QTest::addColumn<bool>("beimStart");     // handed over at launch: it sounds before the player is set up

    QTest::newRow("full volume") << false << -1.0 << -1.0 << 1.0 << false;
    QTest::newRow("knob at half") << false << -1.0 << 0.5 << 0.5 << false;
    QTest::newRow("knob at zero") << false << -1.0 << 0.0 << 0.0 << false;
    QTest::newRow("restored quarter") << false << 0.25 << -1.0 << 0.25 << false;
    QTest::newRow("muted, knob turned") << true << -1.0 << 0.8 << 0.0 << false;
    QTest::newRow("muted, restored quarter") << true << 0.25 << -1.0 << 0.0 << false;
    QTest::newRow("handed over at launch, full volume") << false << -1.0 << -1.0 << 1.0 << true;
    QTest::newRow("handed over at launch, restored quarter") << false << 0.25 << -1.0 << 0.25 << true;
    QTest::newRow("handed over at launch, muted") << true << 0.25 << -1.0 << 0.0 << true;
}

// What the engine outputs, recorded by its file output: the volume scales the samples, and a muted
// player stays silent whatever the knob says (while the knob still changes, stores and shows).
void TestSpieler::lautstaerkeImKlang()
{
    QFETCH(bool, stumm);
    QFETCH(double, gespeichert);
    QFETCH(double, knopf);
    QFETCH(double, erwartet);
    QFETCH(bool, beimStart);

    QTemporaryDir ort;
    const QString vorher = QDir::currentPath();
    QVERIFY(QDir::setCurrent(ort.path()));
    // Returns to the old folder on every way out, also when a check fails and returns early. It is
    // declared after the temporary folder and so runs before that is removed.
    const auto aufraeumen = qScopeGuard([&vorher] { QDir::setCurrent(vorher); });
    const QString aufnahme = ort.path() + u"/audiodump.wav"_qs;
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"ton.mp3"_qs}, testinhalt(u"sinus-1s.mp3"_qs));
    MedienSpieler::Optionen datei;
    datei.ausgaben = u"pcm"_qs;

    // Full scale for comparison: the engine alone, at its own full volume.
    {
        // The inner block ends the engine's life before the recording is read; only then is its
        // output file complete.
        MedienSpieler m(datei);
        QSignalSpy ende(&m, &MedienSpieler::zuEnde);
        m.ersetze(std::make_shared<const Element>(Asset(pfade.at(0))));
        m.spiele();
        QTRY_COMPARE_WITH_TIMEOUT(ende.count(), 1, 5000);
    }
    const auto voll = spitze(aufnahme);
    // The later results are compared with this peak, so it must exist and be clearly above
    // silence.
    QVERIFY(voll && *voll > 0.01);
    // With the file removed, the second reading cannot pick up the comparison recording by
    // mistake.
    QVERIFY(QFile::remove(aufnahme));

    if (stumm)
        qputenv("KLANGOR_STUMM", "1");
    if (gespeichert >= 0)
        Einstellungen::setze(Schluessel::lautstaerke, gespeichert);
    if (beimStart) {
        // The optional carries the volume at which the file is to sound, and it is passed on
        // together with the path before any player exists. The player built below must then take
        // up this start.
        const std::optional<double> sofort = Spieler::sofortBeimStart(pfade.at(0));
        QVERIFY(sofort);
        MedienSpieler::oeffneBeimStart(pfade.at(0), sofort);
    }
    {
        // The callback puts the file output into the player's surroundings before the player is
        // built, so its engine starts with that output.
        SpielerAnlage a(SpielerAnlage::taktlos, [&datei](Spieler::Umgebung& u) { u.ausgabe = datei; });
        Spieler& s = a.s();
        QCOMPARE(s.stumm(), stumm);
        if (knopf >= 0) {
            s.setzeLautstaerke(knopf);
            // Also holds for the muted row: the knob's value is kept, shown and stored, and only
            // the sound stays off.
            QCOMPARE(s.lautstaerke(), knopf);
            QVERIFY(s.lautZeigen());
            QCOMPARE(Einstellungen::wert(Schluessel::lautstaerke).toDouble(), knopf);
        }
        QSignalSpy ende(&s.medien(), &MedienSpieler::zuEnde);
        s.spiele(0, liste(u"A"_qs, pfade));
        QTRY_COMPARE_WITH_TIMEOUT(ende.count(), 1, 5000);
    } // the engine closes its output file as it goes
    const auto gemessen = spitze(aufnahme);
    // There must be samples even when muted. A muted player still writes silence, for which
    // spitze() gives 0.0; an empty result would mean that nothing was recorded.
    QVERIFY(gemessen);
    // Silence must be exact, any other volume within 2 % of the full peak. With a full peak of
    // 0.8, the quarter must lie within 0.016 of 0.2.
    if (erwartet == 0.0)
        QCOMPARE(*gemessen, 0.0);
    else
        QVERIFY2(std::abs(*gemessen - erwartet * *voll) <= 0.02 * *voll,
                 qPrintable(QString::number(*gemessen / *voll)));
}

void TestSpieler::sofortBeimStart_data()
{
    QTest::addColumn<bool>("autostart");
    QTest::addColumn<QString>("titel");   // the title stored by the last run; empty: none
    QTest::addColumn<QVariant>("position"); // where it stood; invalid: nothing stored
    QTest::addColumn<bool>("sofort");

    QTest::newRow("nothing stored") << false << QString() << QVariant() << true;
    // The stored position belongs to the stored title. As that is another file, it says nothing
    // about this one, which starts from its beginning.
    QTest::newRow("another title went on somewhere") << false << u"anders.mp3"_qs << QVariant(90.0) << true;
    QTest::newRow("this title, from its start") << false << u"ton.mp3"_qs << QVariant() << true;
    // A stored place only 3 s in does not count as one to go on from, so the file still starts at
    // once.
    QTest::newRow("this title, near its start") << false << u"ton.mp3"_qs << QVariant(3.0) << true;
    QTest::newRow("this title, well inside: it goes on there") << false << u"ton.mp3"_qs << QVariant(90.0) << false;
    // Autostart plays the stored list by itself, so the early start must leave the choice to it.
    QTest::newRow("autostart chooses its own") << true << QString() << QVariant() << false;
}

// A file handed over at launch sounds at once only where the player would simply start it from its
// beginning.
void TestSpieler::sofortBeimStart()
{
    QFETCH(bool, autostart);
    QFETCH(QString, titel);
    QFETCH(QVariant, position);
    QFETCH(bool, sofort);
    if (autostart)
        qputenv("KLANGOR_AUTOSTART", "1");
    if (!titel.isEmpty())
        Einstellungen::setzeName(Schluessel::titel, titel);
    if (position.isValid())
        Einstellungen::setze(Schluessel::position, position);
    Einstellungen::setze(Schluessel::lautstaerke, 0.4);
    // The path does not exist, so the decision rests on the settings and the environment, with the
    // path's file name compared to the stored title. The result holds the volume to start with,
    // here 0.4, or nothing if the file must wait for the player.
    const std::optional<double> wert = Spieler::sofortBeimStart(u"/irgendwo/Musik/ton.mp3"_qs);
    QCOMPARE(wert.has_value(), sofort);
    if (sofort)
        QCOMPARE(*wert, 0.4);
}

// These tests need no windows, so a QCoreApplication is enough. The moc file is included after
// this because the class with Q_OBJECT is defined in this source file and its generated code needs
// the full definition.
KLANGOR_TEST_MAIN(QCoreApplication, TestSpieler)
#include "tst_spieler.moc"
