// The tag cache's answers and reads: at once from the cache or the name, real tags read in the
// background, newest request first and at most four at a time, merged in batches, saved once after
// a burst of changes.

#include "gemeinsam/TagsAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "titel/Tags.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <memory>

using Werte = Tags::Werte;
using namespace TagsAnlage;

class TestTags : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ausDemNamen_data();
    void ausDemNamen();

    void fuerAntwortetSofort();
    void neuesteZuerstHoechstensVier();
    void wiederGefragtGehtVor();
    void ergebnisseInBuendeln();
    void ohneErgebnisKeinZweiterVersuch();
    void leerenWaehrendGelesenWird();
    void leerenVergisstFertigeLesungen();
    void dreiTexteWerdenNeuGelesen();

    void setze();
    void zweiAenderungenEinSchreiben();

private:
    // Makes `tags` read through the test's reader.
    Schleuse& steuere(Tags& tags)
    {
        tags.setzeLeser([s = m_schleuse](const QString& pfad) { return s->lies(pfad); });
        return *m_schleuse;
    }

    std::shared_ptr<Schleuse> m_schleuse;
};

void TestTags::initTestCase()
{
    // Reads are limited by Tags, not by the pool: give the pool room for more than four blocked reads
    // on any machine, so that the limit under test is the only one.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(QThreadPool::globalInstance()->maxThreadCount(), 8));
}

void TestTags::init()
{
    m_schleuse = std::make_shared<Schleuse>();
    const QString datei = Tags::datei();
    if (QFileInfo(datei).isDir())
        QDir(datei).removeRecursively();
    QFile::remove(datei);
}

void TestTags::cleanup()
{
    // No read may stay blocked beyond its test.
    m_schleuse->oeffne();
    QThreadPool::globalInstance()->waitForDone();
}

void TestTags::ausDemNamen_data()
{
    QTest::addColumn<QString>("pfad");
    QTest::addColumn<QString>("interpret");
    QTest::addColumn<QString>("titel");
    QTest::newRow("artist and title") << u"/m/Artist - Song.mp3"_qs << u"Artist"_qs << u"Song"_qs;
    QTest::newRow("title only") << u"/m/Song.mp3"_qs << QString() << u"Song"_qs;
    QTest::newRow("_PN dropped") << u"/m/Song_PN.mp3"_qs << QString() << u"Song"_qs;
    QTest::newRow("_PN dropped before splitting") << u"/m/A - B_PN.mp3"_qs << u"A"_qs << u"B"_qs;
    QTest::newRow("_PN only at the end") << u"/m/Song_PN live.mp3"_qs << QString() << u"Song_PN live"_qs;
    QTest::newRow("_pn stays") << u"/m/Song_pn.mp3"_qs << QString() << u"Song_pn"_qs;
    QTest::newRow("only _PN") << u"/m/_PN.mp3"_qs << QString() << QString();
    QTest::newRow("first separator splits") << u"/m/A - B - C.mp3"_qs << u"A"_qs << u"B - C"_qs;
    QTest::newRow("hyphen without spaces") << u"/m/ -Song.mp3"_qs << QString() << u" -Song"_qs;
    QTest::newRow("spaces and tabs trimmed")
        << u"/m/\t Artist \t -  Song\t.mp3"_qs << u"Artist"_qs << u"Song"_qs;
    QTest::newRow("tabs do not separate") << u"/m/A\t-\tB.mp3"_qs << QString() << u"A\t-\tB"_qs;
    QTest::newRow("empty artist part") << u"/m/ - Song.mp3"_qs << QString() << u"Song"_qs;
    QTest::newRow("empty title part") << u"/m/Artist - .mp3"_qs << u"Artist"_qs << QString();
    QTest::newRow("no extension") << u"/m/Artist - Song"_qs << u"Artist"_qs << u"Song"_qs;
    QTest::newRow("dots in the name")
        << u"/m/Mr. X - Hello.World.mp3"_qs << u"Mr. X"_qs << u"Hello.World"_qs;
    QTest::newRow("dot in the folder only") << u"/m/v1.2/Song"_qs << QString() << u"Song"_qs;
    QTest::newRow("leading dot") << u"/m/.Song"_qs << QString() << u".Song"_qs;
    QTest::newRow("non-ASCII") << u"/m/Die Ärzte - Schrei nach Liebe.mp3"_qs << u"Die Ärzte"_qs
                               << u"Schrei nach Liebe"_qs;
    QTest::newRow("no folder") << u"Artist - Song.mp3"_qs << u"Artist"_qs << u"Song"_qs;
    // A byte of the name that is no UTF-8 (Latin-1 "é") shows as the replacement character.
    QTest::newRow("a name that is no UTF-8") << QString(u"/m/Caf"_qs + QChar(0xDCE9) + u" - L"_qs + QChar(0xDCE4) + u"d.mp3"_qs)
                                             << u"Caf\uFFFD"_qs << u"L\uFFFDd"_qs;
}

void TestTags::ausDemNamen()
{
    QFETCH(QString, pfad);
    QFETCH(QString, interpret);
    QFETCH(QString, titel);
    const Tags::Paar paar = Tags::ausDemNamen(pfad);
    QCOMPARE(paar.interpret, interpret);
    QCOMPARE(paar.titel, titel);
}

void TestTags::fuerAntwortetSofort()
{
    Tags tags;
    Schleuse& schleuse = steuere(tags);
    schleuse.oeffne();
    QSignalSpy geaendert(&tags, &Tags::werteChanged);
    const QString p = u"/musik/Artist - Song.mp3"_qs;

    Tags::Paar paar = tags.fuer(p);
    QCOMPARE(paar.interpret, u"Artist"_qs);
    QCOMPARE(paar.titel, u"Song"_qs);
    tags.fuer(p);
    tags.fuer(p);
    // Asked for once, and nothing started within the calls.
    QCOMPARE(tags.wartend(), QStringList{p});
    QCOMPARE(tags.laeuft(), 0);
    QVERIFY(schleuse.gestartet().isEmpty());

    QTRY_COMPARE(geaendert.count(), 1);
    QCOMPARE(schleuse.gestartet(), QStringList{p});
    QCOMPARE(tags.laeuft(), 0);
    paar = tags.fuer(p);
    QCOMPARE(paar.interpret, Schleuse::antwort(p).at(0));
    QCOMPARE(paar.titel, Schleuse::antwort(p).at(1));
    // A cached answer asks for nothing.
    QVERIFY(tags.wartend().isEmpty());
    QTest::qWait(50);
    QCOMPARE(schleuse.gestartet().size(), 1);
    QCOMPARE(geaendert.count(), 1);
}

void TestTags::neuesteZuerstHoechstensVier()
{
    Tags tags;
    Schleuse& schleuse = steuere(tags);
    const QStringList pfade = pfadeBis(20);
    for (const QString& p : pfade)
        tags.fuer(p);

    // The last four requested start first, and no more.
    QTRY_COMPARE(schleuse.gestartet().size(), 4);
    QCOMPARE(sortiert(schleuse.gestartet()), pfade.mid(16));
    QCOMPARE(tags.laeuft(), 4);
    QCOMPARE(tags.wartend(), pfade.first(16));

    // Each finished read makes room for the newest request still waiting.
    for (int i = 0; i < 16; ++i) {
        schleuse.gib(schleuse.gestartet().at(i));
        QTRY_COMPARE(schleuse.gestartet().size(), 5 + i);
        QCOMPARE(schleuse.gestartet().last(), pfade.at(15 - i));
        QVERIFY(tags.laeuft() <= Tags::gleichzeitig);
    }
    schleuse.oeffne();
    QTRY_COMPARE(tags.werte().size(), 20);
    QCOMPARE(tags.laeuft(), 0);
    QCOMPARE(schleuse.hoechstens(), 4);
    QCOMPARE(schleuse.gestartet().size(), 20);
}

// A title still shown is asked for again at every paint of its row. While it waits, that puts it in
// front of everything requested since: a flood of newer requests (a long list scrolled through, a
// desktop client asking for thousands of titles) must not keep the rows in view on their file names.
void TestTags::wiederGefragtGehtVor()
{
    Tags tags;
    Schleuse& schleuse = steuere(tags);
    const QString gezeigt = u"/musik/Eins/Gezeigt.mp3"_qs;
    tags.fuer(gezeigt);
    const QStringList flut = pfadeBis(3000);
    for (const QString& p : flut)
        tags.fuer(p);
    QTRY_COMPARE(schleuse.gestartet().size(), 4);
    QVERIFY(!schleuse.gestartet().contains(gezeigt));

    // Asking again changes nothing but the order: it is still one request, with the name as answer.
    QCOMPARE(tags.fuer(gezeigt).titel, u"Gezeigt"_qs);
    QCOMPARE(tags.wartend().size(), 1 + 3000 - 4);
    QCOMPARE(tags.wartend().last(), gezeigt);

    // The next read to start is the title shown.
    schleuse.gib(schleuse.gestartet().first());
    QTRY_COMPARE(schleuse.gestartet().size(), 5);
    QCOMPARE(schleuse.gestartet().last(), gezeigt);
    // Results are merged by the dozen: reads end one by one until the title's tags show, while
    // nearly all of the flood still waits.
    const QString erwartet = Schleuse::antwort(gezeigt).at(1);
    for (int i = 1; i < 100 && tags.fuer(gezeigt).titel != erwartet; ++i) {
        QTRY_VERIFY(schleuse.gestartet().size() > i);
        schleuse.gib(schleuse.gestartet().at(i));
        QTest::qWait(1);
    }
    QTRY_COMPARE(tags.fuer(gezeigt).titel, erwartet);
    QVERIFY(tags.wartend().size() > 2800);
    QCOMPARE(std::count(schleuse.gestartet().cbegin(), schleuse.gestartet().cend(), gezeigt), 1);
}

void TestTags::ergebnisseInBuendeln()
{
    Tags tags;
    Schleuse& schleuse = steuere(tags);
    QSignalSpy geaendert(&tags, &Tags::werteChanged);
    const QStringList pfade = pfadeBis(14);
    for (const QString& p : pfade)
        tags.fuer(p);

    // Results wait in `neu` until twelve are there; the last two are merged when the last read ends.
    for (int fertig = 1; fertig <= 14; ++fertig) {
        QTRY_VERIFY(schleuse.gestartet().size() >= fertig);
        schleuse.gib(schleuse.gestartet().at(fertig - 1));
        QTRY_COMPARE(tags.neu().size() + tags.werte().size(), fertig);
        // The merge itself happens on the event loop; a merge too early would show as one too many
        // at a later step.
        const int erwartet = fertig < 12 ? 0 : fertig < 14 ? 1 : 2;
        QTRY_COMPARE(geaendert.count(), erwartet);
        QCOMPARE(tags.werte().size(), fertig < 12 ? 0 : fertig < 14 ? 12 : 14);
    }
    QTest::qWait(50);
    QCOMPARE(geaendert.count(), 2);
    QVERIFY(tags.neu().isEmpty());
    for (const QString& p : pfade)
        QCOMPARE(tags.werte().value(p), Schleuse::antwort(p));
}

void TestTags::ohneErgebnisKeinZweiterVersuch()
{
    Tags tags;
    Schleuse& schleuse = steuere(tags);
    schleuse.oeffne();
    const QString p = u"/musik/Wolke - Fern.mp3"_qs;
    schleuse.antworte(p, std::nullopt);
    QSignalSpy geaendert(&tags, &Tags::werteChanged);

    tags.fuer(p);
    QTRY_VERIFY(tags.wartend().isEmpty() && tags.laeuft() == 0);
    QCOMPARE(schleuse.gestartet().size(), 1);
    QVERIFY(tags.neu().isEmpty());
    QVERIFY(tags.werte().isEmpty());
    QCOMPARE(geaendert.count(), 0);

    // The name stays the answer, and the file is not asked for again.
    const Tags::Paar paar = tags.fuer(p);
    QCOMPARE(paar.interpret, u"Wolke"_qs);
    QCOMPARE(paar.titel, u"Fern"_qs);
    QVERIFY(tags.wartend().isEmpty());
    QVERIFY(tags.angefragt().contains(p));

    // Until the cache is emptied.
    tags.leeren();
    tags.fuer(p);
    QCOMPARE(tags.wartend(), QStringList{p});
    QTRY_COMPARE(schleuse.gestartet().size(), 2);
}

void TestTags::leerenWaehrendGelesenWird()
{
    Tags tags;
    Schleuse& schleuse = steuere(tags);
    tags.setze(u"/musik/alt.mp3"_qs, u"A"_qs, u"B"_qs);
    const QString p = u"/musik/neu.mp3"_qs;
    tags.fuer(p);
    QTRY_COMPARE(schleuse.gestartet().size(), 1);

    QSignalSpy geaendert(&tags, &Tags::werteChanged);
    tags.leeren();
    QCOMPARE(geaendert.count(), 1);
    QVERIFY(tags.werte().isEmpty());
    QVERIFY(tags.angefragt().isEmpty());
    QCOMPARE(tags.laeuft(), 1);
    tags.leeren(); // already empty: no change
    QCOMPARE(geaendert.count(), 1);

    // The read under way still finishes and is merged.
    schleuse.gib(p);
    QTRY_COMPARE(tags.werte(), (Werte{{p, Schleuse::antwort(p)}}));
    QCOMPARE(tags.laeuft(), 0);
}

// A read that ended just before leeren() while its pool thread went on with the next request is
// forgotten like everything else; only the reads still under way are merged afterwards.
void TestTags::leerenVergisstFertigeLesungen()
{
    Tags tags;
    Schleuse& schleuse = steuere(tags);
    const QString f2 = u"/musik/f2.mp3"_qs, f1 = u"/musik/f1.mp3"_qs;
    const QStringList unterwegs = {u"/musik/s1.mp3"_qs, u"/musik/s2.mp3"_qs, u"/musik/s3.mp3"_qs};
    for (const QString& p : QStringList{f2} + unterwegs + QStringList{f1})
        tags.fuer(p);
    QTRY_COMPARE(schleuse.gestartet().size(), 4);
    QCOMPARE(sortiert(schleuse.gestartet()), sortiert(unterwegs + QStringList{f1}));

    schleuse.gib(f1); // its thread goes on with f2
    QTRY_COMPARE(schleuse.gestartet().size(), 5);
    QCOMPARE(schleuse.gestartet().last(), f2);
    tags.leeren();
    QVERIFY(tags.neu().isEmpty());

    schleuse.oeffne();
    QTRY_COMPARE(tags.laeuft(), 0);
    QTRY_COMPARE(tags.werte().size(), 4);
    QVERIFY(!tags.werte().contains(f1));
    for (const QString& p : unterwegs + QStringList{f2})
        QVERIFY2(tags.werte().contains(p), qPrintable(p));
}

void TestTags::dreiTexteWerdenNeuGelesen()
{
    const QString p = u"/musik/A - B.mp3"_qs;
    schreibe(Tags::datei(), R"({"\/musik\/A - B.mp3":["x","y","z"],"\/musik\/C.mp3":["c"]})");
    Tags tags;
    QCOMPARE(tags.werte().value(p), (QStringList{u"x"_qs, u"y"_qs, u"z"_qs}));
    QCOMPARE(tags.werte().value(u"/musik/C.mp3"_qs), QStringList{u"c"_qs});

    Schleuse& schleuse = steuere(tags);
    schleuse.oeffne();
    const Tags::Paar paar = tags.fuer(p);
    QCOMPARE(paar.interpret, u"A"_qs);
    QCOMPARE(paar.titel, u"B"_qs);
    QCOMPARE(tags.wartend(), QStringList{p});
    QTRY_COMPARE(tags.werte().value(p), Schleuse::antwort(p));
}

void TestTags::setze()
{
    Tags tags;
    Schleuse& schleuse = steuere(tags);
    QSignalSpy geaendert(&tags, &Tags::werteChanged);
    const QString p = u"/musik/Name - Datei.mp3"_qs;

    tags.setze(p, u"Interpret"_qs, u"Titel"_qs);
    QCOMPARE(geaendert.count(), 1);
    QCOMPARE(tags.sichern(), 1);
    const Tags::Paar paar = tags.fuer(p);
    QCOMPARE(paar.interpret, u"Interpret"_qs);
    QCOMPARE(paar.titel, u"Titel"_qs);
    QVERIFY(tags.wartend().isEmpty());

    // The same pair again changes nothing and schedules no save.
    tags.setze(p, u"Interpret"_qs, u"Titel"_qs);
    QCOMPARE(geaendert.count(), 1);
    QCOMPARE(tags.sichern(), 1);
    tags.setze(p, QString(), u"Titel"_qs);
    QCOMPARE(geaendert.count(), 2);
    QCOMPARE(tags.werte().value(p), (QStringList{QString(), u"Titel"_qs}));

    // A read that finishes later wins.
    const QString q = u"/musik/gelesen.mp3"_qs;
    tags.fuer(q);
    QTRY_COMPARE(schleuse.gestartet(), QStringList{q});
    tags.setze(q, u"Von"_qs, u"Anderswo"_qs);
    QCOMPARE(tags.werte().value(q), (QStringList{u"Von"_qs, u"Anderswo"_qs}));
    schleuse.gib(q);
    QTRY_COMPARE(tags.werte().value(q), Schleuse::antwort(q));
}

void TestTags::zweiAenderungenEinSchreiben()
{
    const QString datei = Tags::datei();
    Tags tags;
    tags.setze(u"/musik/eins.mp3"_qs, u"A1"_qs, u"T1"_qs);
    // The second change has to come clearly after the first and within its 2 s: a real wait.
    QTest::qWait(1000);
    QVERIFY(!QFileInfo::exists(datei));
    tags.setze(u"/musik/zwei.mp3"_qs, u"A2"_qs, u"T2"_qs);
    QElapsedTimer seitZweiter;
    seitZweiter.start();

    // A save on behalf of the first change would come about 1 s from now.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(datei), 15000);
    const qint64 ms = seitZweiter.elapsed();
    QVERIFY2(ms >= Tags::sicherungsVerzugMs - 50, qPrintable(QString::number(ms)));
    QVERIFY2(ms < Tags::sicherungsVerzugMs + 5000, qPrintable(QString::number(ms)));
    const Werte erwartet{{u"/musik/eins.mp3"_qs, {u"A1"_qs, u"T1"_qs}},
                         {u"/musik/zwei.mp3"_qs, {u"A2"_qs, u"T2"_qs}}};
    QCOMPARE(Tags::ausJson(inhalt(datei)), std::optional(erwartet));
    QCOMPARE(tags.sichern(), 2);
}

KLANGOR_TEST_MAIN(QCoreApplication, TestTags)
#include "tst_tags.moc"
