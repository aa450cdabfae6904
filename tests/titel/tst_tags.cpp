#include "gemeinsam/Baum.h"
#include "gemeinsam/Id3.h"
#include "gemeinsam/FalscherDateiZustand.h"
#include "gemeinsam/TagsNachQt.h"
#include "gemeinsam/TestUmgebung.h"
#include "gemeinsam/VollePlatte.h"

#include "plattform/Textgrenze.h"
#include "titel/Tags.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSignalSpy>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

using Werte = Tags::Werte;

namespace {

// The audio files made by tests/daten/erzeugen.sh.
QString daten(const QString& name)
{
    return QStringLiteral(KLANGOR_TESTDATEN "/") + name;
}

QByteArray inhalt(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void schreibe(const QString& pfad, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(pfad).path());
    QFile f(pfad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// An MP3 with these text frames, on the audio of the untagged fixture.
QByteArray mitId3(const QList<std::pair<QByteArray, QString>>& rahmen)
{
    return mitId3(rahmen, inhalt(daten(u"ohne-tags.mp3"_qs)));
}

// "Z" under a stack of acute accents, as a hostile tag carries it.
QString zalgo(int marken)
{
    return u"Z"_qs + QString(marken, QChar(0x0301));
}

// A tag reader the test steers: it records each read as it starts and holds it until the test lets
// that path (or every path) through. It answers antwort(path) unless told otherwise.
class Schleuse
{
public:
    static QStringList antwort(const QString& pfad)
    {
        const QString name = pfad.section(u'/', -1);
        return {u"I "_qs + name, u"T "_qs + name};
    }

    std::optional<QStringList> lies(const QString& pfad)
    {
        QMutexLocker sperre(&m_mutex);
        m_gestartet.append(pfad);
        m_hoechstens = std::max(m_hoechstens, ++m_jetzt);
        while (!m_offen && !m_frei.contains(pfad))
            m_bedingung.wait(&m_mutex);
        --m_jetzt;
        if (const auto it = m_antworten.constFind(pfad); it != m_antworten.cend())
            return *it;
        return antwort(pfad);
    }

    void gib(const QString& pfad)
    {
        QMutexLocker sperre(&m_mutex);
        m_frei.insert(pfad);
        m_bedingung.wakeAll();
    }
    void oeffne()
    {
        QMutexLocker sperre(&m_mutex);
        m_offen = true;
        m_bedingung.wakeAll();
    }
    void antworte(const QString& pfad, const std::optional<QStringList>& a)
    {
        QMutexLocker sperre(&m_mutex);
        m_antworten.insert(pfad, a);
    }
    QStringList gestartet() const
    {
        QMutexLocker sperre(&m_mutex);
        return m_gestartet;
    }
    int hoechstens() const
    {
        QMutexLocker sperre(&m_mutex);
        return m_hoechstens;
    }

private:
    mutable QMutex m_mutex;
    QWaitCondition m_bedingung;
    QStringList m_gestartet;
    QSet<QString> m_frei;
    QHash<QString, std::optional<QStringList>> m_antworten;
    bool m_offen = false;
    int m_jetzt = 0;
    int m_hoechstens = 0;
};

QStringList pfadeBis(int anzahl)
{
    QStringList p;
    for (int i = 0; i < anzahl; ++i)
        p.append(u"/musik/Liste/Titel %1.mp3"_qs.arg(i, 2, 10, QLatin1Char('0')));
    return p;
}

QStringList sortiert(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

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
    void ergebnisseInBuendeln();
    void ohneErgebnisKeinZweiterVersuch();
    void leerenWaehrendGelesenWird();
    void leerenVergisstFertigeLesungen();
    void dreiTexteWerdenNeuGelesen();

    void setze();
    void zweiAenderungenEinSchreiben();

    void dateiLesen_data();
    void dateiLesen();
    void keineDatei();
    void besondereDatei_data();
    void besondereDatei();
    void vollePlatte();
    void rundreise();
    void alsJsonWieQt();
    void grosseDatei();

    void textgrenze_data();
    void textgrenze();
    void liesEchteTags_data();
    void liesEchteTags();
    void liesNichtAufDemGeraet();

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

void TestTags::dateiLesen_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Werte>("erwartet");
    QTest::addColumn<bool>("wieQt"); // Qt's reader gives the same map
    const QString m = u"/m/a.mp3"_qs;
    const QStringList at{u"A"_qs, u"T"_qs};

    QTest::newRow("compact, slashes escaped") << QByteArray(R"({"\/m\/a.mp3":["A","T"]})") << Werte{{m, at}} << true;
    QTest::newRow("plain slashes, white space")
        << QByteArray("\r\n{ \"/m/a.mp3\" :\t[ \"A\" ,\n \"T\" ] }\n ") << Werte{{m, at}} << true;
    QTest::newRow("empty object") << QByteArray("{}") << Werte{} << true;
    QTest::newRow("escapes")
        << QByteArray(R"({"\/m\/\u00c4\"q\".mp3":["\\\b\f\n\r\t","\ud83c\udfb5\u00E9\u0000"]})")
        << Werte{{u"/m/Ä\"q\".mp3"_qs, {u"\\\b\f\n\r\t"_qs, u"🎵é"_qs + QChar(0)}}} << true;
    QTest::newRow("raw UTF-8") << QByteArray("{\"/m/\xc3\x84rzte.mp3\":[\"\xc3\x84\",\"\xf0\x9f\x8e\xb5\"]}")
                               << Werte{{u"/m/Ärzte.mp3"_qs, {u"Ä"_qs, u"🎵"_qs}}} << true;
    QTest::newRow("texts held to the limits")
        << (R"({"\/m\/a.mp3":[")" + zalgo(1000).toUtf8() + R"(",")" + QByteArray(1000, 'x') + R"("]})")
        << Werte{{m, {zalgo(Textgrenze::marken), QString(Textgrenze::laenge - 1, u'x') + QChar(0x2026)}}} << false;
    QTest::newRow("lone surrogate kept") << QByteArray(R"({"a":["\ud800","\udc00x"]})")
                                         << Werte{{u"a"_qs, {QString(QChar(0xD800)), QChar(0xDC00) + u"x"_qs}}}
                                         << true;
    // Qt's reader drops it.
    QTest::newRow("raw U+FEFF at the start of a string kept")
        << QByteArray("{\"a\":[\"\xef\xbb\xbf\xef\xbb\xbfx\",\"\\n\xef\xbb\xbf\"]}")
        << Werte{{u"a"_qs, {u"\uFEFF\uFEFFx"_qs, u"\n\uFEFF"_qs}}} << false;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{\"a\":[]}") << Werte{{u"a"_qs, {}}} << true;
    QTest::newRow("other lengths kept")
        << QByteArray(R"({"a":[],"b":["x"],"c":["x","y","z"],"":["",""]})")
        << Werte{{u"a"_qs, {}}, {u"b"_qs, {u"x"_qs}}, {u"c"_qs, {u"x"_qs, u"y"_qs, u"z"_qs}}, {QString(), {QString(), QString()}}}
        << true;
    QTest::newRow("repeated name: the last counts")
        << QByteArray(R"({"a":["1","1"],"a":["2","2"]})") << Werte{{u"a"_qs, {u"2"_qs, u"2"_qs}}} << true;

    const QList<std::pair<const char*, QByteArray>> kaputt{
        {"empty file", ""},
        {"white space only", " \n"},
        {"truncated in a string", R"({"a":["x","y)"},
        {"truncated after an array", R"({"a":["x","y"])"},
        {"truncated in an escape", R"({"a":["x\u00)"},
        {"array at the top", R"(["a","b"])"},
        {"string at the top", R"("a")"},
        {"null at the top", "null"},
        {"string value", R"({"a":"x"})"},
        {"object value", R"({"a":{"b":"c"}})"},
        {"null value", R"({"a":null})"},
        {"number in the array", R"({"a":["x",1]})"},
        {"null in the array", R"({"a":["x",null]})"},
        {"array in the array", R"({"a":[["x"]]})"},
        {"one bad value among good ones", R"({"a":["x","y"],"b":"z"})"},
        {"trailing comma in the object", R"({"a":["x","y"],})"},
        {"trailing comma in the array", R"({"a":["x","y",]})"},
        {"missing comma", R"({"a":["x" "y"]})"},
        {"garbage after the object", R"({"a":["x","y"]}x)"},
        {"two objects", "{}{}"},
        {"NUL after the object", QByteArray("{}\0", 3)},
        {"form feed as white space", "{\f}"},
        {"raw control character", "{\"a\":[\"x\x01\"]}"},
        {"unknown escape", R"({"a":["\x"]})"},
        {"short \\u escape", R"({"a":["\u12"]})"},
        {"bad hex digit", R"({"a":["\u12g4"]})"},
        {"single quotes", "{'a':['x','y']}"},
        {"name without quotes", R"({a:["x","y"]})"},
        {"invalid byte", "{\"a\":[\"\xff\"]}"},
        {"overlong form", "{\"a\":[\"\xc0\x80\"]}"},
        {"encoded surrogate", "{\"a\":[\"\xed\xa0\x80\"]}"},
        {"above U+10FFFF", "{\"a\":[\"\xf4\x90\x80\x80\"]}"},
        {"sequence cut by the quote", "{\"a\":[\"\xe2\x82\"]}"},
        {"sequence cut by the end", "{\"a\":[\"\xe2\x82"},
        {"lead byte at the end", "{\"a\":[\"\xe2"},
        {"four-byte lead at the end", "{\"a\":[\"\xf0\x9f"},
        {"deep nesting", QByteArray(100000, '[')},
    };
    for (const auto& [name, json] : kaputt)
        QTest::newRow(name) << json << Werte{} << false;
}

void TestTags::dateiLesen()
{
    QFETCH(QByteArray, json);
    QFETCH(Werte, erwartet);
    QFETCH(bool, wieQt);
    schreibe(Tags::datei(), json);
    Tags tags;
    QCOMPARE(tags.werte(), erwartet);
    if (wieQt)
        QCOMPARE(tagsNachQt(json), std::optional(erwartet));
}

void TestTags::keineDatei()
{
    {
        Tags tags;
        QVERIFY(tags.werte().isEmpty());
    }
    // Unreadable: a folder in the file's place. Saving over it fails quietly.
    QVERIFY(QDir().mkpath(Tags::datei()));
    Tags tags;
    QVERIFY(tags.werte().isEmpty());
    tags.setze(u"/m/a.mp3"_qs, u"A"_qs, u"T"_qs);
    QTest::qWait(Tags::sicherungsVerzugMs + 300); // nothing to wait for: the save must fail quietly
    QVERIFY(QFileInfo(Tags::datei()).isDir());
}

void TestTags::besondereDatei_data()
{
    QTest::addColumn<QString>("art");
    QTest::newRow("FIFO") << u"fifo"_qs;
    QTest::newRow("link to /dev/zero") << u"null"_qs;
    QTest::newRow("larger than a cache") << u"gross"_qs;
}

// A FIFO in the cache's place would hang the start, /dev/zero would be read until memory runs out:
// each counts as no cache, and the next save puts a regular file there.
void TestTags::besondereDatei()
{
    QFETCH(QString, art);
    const QString datei = Tags::datei();
    QVERIFY(QDir().mkpath(QFileInfo(datei).path()));
    if (art == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(datei).constData(), 0600), 0);
    else if (art == u"null")
        QVERIFY(QFile::link(u"/dev/zero"_qs, datei));
    else {
        // A valid cache in front, then more than a cache may hold (sparse: it takes no disk space).
        schreibe(datei, R"({"\/m\/a.mp3":["A","T"]})");
        QFile f(datei);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(Tags::dateiHoechstens + 1));
    }
    Tags tags;
    QVERIFY(tags.werte().isEmpty());
    // Saving over a link to a device is left to the state-file test, with a harmless stand-in: a
    // write through it would replace the device for the whole machine.
    if (art == u"null")
        return;
    tags.setze(u"/m/b.mp3"_qs, u"B"_qs, u"U"_qs);
    tags.sichereAusstehendes();
    QVERIFY(QFileInfo(datei).isFile() && !QFileInfo(datei).isSymLink());
    QCOMPARE(Tags().werte(), (Werte{{u"/m/b.mp3"_qs, {u"B"_qs, u"U"_qs}}}));
}

// On a full disk the save fails and the old cache stays as it was (it used to become 0 bytes); the
// unsaved change is written by the next save that has room.
void TestTags::vollePlatte()
{
    Tags tags;
    tags.setze(u"/m/a.mp3"_qs, u"A"_qs, u"T"_qs);
    tags.sichereAusstehendes();
    const QByteArray alt = inhalt(Tags::datei());
    QVERIFY(alt.contains("a.mp3"));

    tags.setze(u"/m/b.mp3"_qs, u"B"_qs, u"U"_qs);
    {
        VollePlatte voll;
        tags.sichereAusstehendes();
    }
    QCOMPARE(inhalt(Tags::datei()), alt);
    tags.sichereAusstehendes();
    QCOMPARE(Tags().werte().size(), 2);
}

void TestTags::rundreise()
{
    const Werte werte{
        {u"/home/anna/Musik/Die Ärzte/Schrei nach Liebe.mp3"_qs, {u"Die Ärzte"_qs, u"Schrei nach Liebe – Live"_qs}},
        {u"/m/\"Zitat\" \\ Rück/strich.mp3"_qs, {u"Tab\there"_qs, u"Zeile\numbruch"_qs}},
        {u"/m/🎵 Noten.flac"_qs, {QString(), QString()}},
        {u"/m/steuer\x01\x1f\x7f.mp3"_qs, {u"/"_qs, u"//"_qs}},
        {u"/m/halb"_qs + QChar(0xD800) + u".mp3"_qs, {QChar(0xDC00) + u"x"_qs, QChar(0xFEFF) + u"y"_qs}},
    };
    Tags tags;
    for (auto it = werte.cbegin(); it != werte.cend(); ++it)
        tags.setze(it.key(), it.value().at(0), it.value().at(1));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Tags::datei()), 15000);

    const QByteArray bytes = inhalt(Tags::datei());
    // Compact, and every slash escaped.
    QVERIFY(!bytes.contains('\n') && !bytes.contains("\": ") && !bytes.contains(", "));
    QVERIFY(bytes.contains("\"\\/home\\/anna\\/Musik\\/Die "));
    QCOMPARE(bytes.count('/'), bytes.count("\\/"));
    // Qt reads the file as the same map, and so does the next instance.
    QCOMPARE(tagsNachQt(bytes), std::optional(werte));
    Tags zweite;
    QCOMPARE(zweite.werte(), werte);

    // Emptying the cache writes an empty object.
    zweite.leeren();
    QTRY_COMPARE_WITH_TIMEOUT(inhalt(Tags::datei()), QByteArray("{}"), 15000);
}

void TestTags::alsJsonWieQt()
{
    QString alles;
    for (char16_t u = 0; u < 0x80; ++u)
        alles += QChar(u);
    alles += u"ÄéЖ€中🎵"_qs + QChar(0xD800) + u"x"_qs + QChar(0xDC00) + QChar(0xDBFF) + QChar(0xFEFF)
             + QChar(0xFFFF) + QChar(0xD83C); // the last one a high surrogate at the very end
    const Werte werte{{alles, {alles, QString(), u"/"_qs}}};
    QJsonObject o;
    o.insert(alles, QJsonArray{alles, QString(), u"/"_qs});
    QByteArray qt = QJsonDocument(o).toJson(QJsonDocument::Compact);
    qt.replace("/", "\\/");
    qt.replace("\xef\xbb\xbf", "\\ufeff");

    QCOMPARE(Tags::alsJson(werte), qt);
    QCOMPARE(Tags::ausJson(qt), std::optional(werte));
    QCOMPARE(Tags::alsJson({}), QByteArray("{}"));
}

void TestTags::grosseDatei()
{
    // About 53 MB: 300,000 entries with long paths and non-ASCII names.
    QByteArray json;
    json.reserve(52'000'000);
    json += '{';
    const int anzahl = 300'000;
    for (int i = 0; i < anzahl; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray k = QByteArray::number(i % 500);
        if (i > 0)
            json += ',';
        json += R"("\/home\/anna\/Musik\/Sammlung )" + k + R"(\/)" + n
                + " K\xc3\xbcnstler - Ein ziemlich langer Titel mit Nummer " + n + R"(.mp3":["K\u00fcnstler )" + k
                + R"(","Ein ziemlich langer Titel mit Nummer )" + n + "\"]";
    }
    json += '}';
    QVERIFY(json.size() > 50'000'000);
    schreibe(Tags::datei(), json);
    {
        Tags tags;
        QCOMPARE(tags.werte().size(), anzahl);
        const Tags::Paar paar = tags.fuer(u"/home/anna/Musik/Sammlung 234/123734 Künstler - Ein ziemlich langer "
                                          u"Titel mit Nummer 123734.mp3"_qs);
        QCOMPARE(paar.interpret, u"Künstler 234"_qs);
        QCOMPARE(paar.titel, u"Ein ziemlich langer Titel mit Nummer 123734"_qs);
        QVERIFY(tags.wartend().isEmpty());
    }

    // The same file cut short by one byte, and one of nothing but opening brackets, give an empty cache.
    json.chop(1);
    schreibe(Tags::datei(), json);
    QVERIFY(Tags().werte().isEmpty());
    json.fill('[');
    schreibe(Tags::datei(), json);
    QVERIFY(Tags().werte().isEmpty());
}

void TestTags::textgrenze_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("erwartet");
    const QString a499(499, u'a');
    const QString vietnamesisch = u"Tiếng Việt có dấu: Người Hà Nội"_qs;
    QTest::newRow("plain") << u"Schrei nach Liebe – Live"_qs << u"Schrei nach Liebe – Live"_qs;
    QTest::newRow("marks a script needs") << vietnamesisch << vietnamesisch;
    QTest::newRow("exactly at the length") << QString(500, u'a') << QString(500, u'a');
    QTest::newRow("too long") << QString(100'000, u'a') << QString(499, u'a') + u"…"_qs;
    QTest::newRow("a stack of accents") << zalgo(200'000) << zalgo(Textgrenze::marken);
    QTest::newRow("stacks on every letter") << (zalgo(40) + zalgo(40)) << (zalgo(30) + zalgo(30));
    QTest::newRow("never between a letter and its accent")
        << (a499 + u"éxyz"_qs) << (a499 + u"…"_qs);
    QTest::newRow("never inside a surrogate pair") << (a499 + u"🎵xyz"_qs) << (a499 + u"…"_qs);
    QTest::newRow("a lone surrogate stays") << (u"a"_qs + QChar(0xD800) + u"b"_qs) << (u"a"_qs + QChar(0xD800) + u"b"_qs);
}

// Tag texts are held to a length and to short runs of combining marks, so that no tag can stall
// the window's text layout.
void TestTags::textgrenze()
{
    QFETCH(QString, text);
    QFETCH(QString, erwartet);
    QCOMPARE(Textgrenze::kappe(text), erwartet);
    QCOMPARE(Textgrenze::kappe(QStringView(text)), erwartet);
    QVERIFY(Textgrenze::innerhalb(erwartet));
}

void TestTags::liesEchteTags_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("datei");
    QTest::addColumn<QStringList>("erwartet"); // empty: no result

    auto fixture = [](const char* n) { return inhalt(daten(QString::fromUtf8(n))); };
    QTest::newRow("title and artist") << u"x.mp3"_qs << fixture("id3v2-mit-bild.mp3")
                                      << QStringList{u"Der Interpret"_qs, u"Der Titel"_qs};
    QTest::newRow("artist before title") << u"x.mp3"_qs << fixture("interpret-vor-titel.mp3")
                                         << QStringList{u"Erst der Interpret"_qs, u"Dann der Titel"_qs};
    QTest::newRow("title only: no artist from the name")
        << u"Name - Anders.mp3"_qs << fixture("nur-titel.mp3") << QStringList{QString(), u"Nur ein Titel"_qs};
    QTest::newRow("artist only: title from the name")
        << u"Name - Aus dem Namen.mp3"_qs << fixture("nur-interpret.mp3")
        << QStringList{u"Nur ein Interpret"_qs, u"Aus dem Namen"_qs};
    QTest::newRow("no tags: the name") << u"Artist - Song_PN.mp3"_qs << fixture("ohne-tags.mp3")
                                       << QStringList{u"Artist"_qs, u"Song"_qs};
    QTest::newRow("ID3v1") << u"x.mp3"_qs << fixture("id3v1.mp3")
                           << QStringList{u"Alter Interpret"_qs, u"Alter Titel"_qs};
    QTest::newRow("non-ASCII") << u"x.mp3"_qs << fixture("umlaute.mp3")
                               << QStringList{u"Die Ärzte"_qs, u"Schrei nach Liebe – Live"_qs};
    QTest::newRow("spaces and tabs trimmed")
        << u"x.mp3"_qs << mitId3({{"TIT2", u" \tSong\t "_qs}, {"TPE1", u"\t Band "_qs}})
        << QStringList{u"Band"_qs, u"Song"_qs};
    QTest::newRow("blank title: title from the name")
        << u"Name - Aus dem Namen.mp3"_qs << mitId3({{"TIT2", u" \t "_qs}, {"TPE1", u"Band"_qs}})
        << QStringList{u"Band"_qs, u"Aus dem Namen"_qs};
    QTest::newRow("blank artist: artist from the name")
        << u"Name - Aus dem Namen.mp3"_qs << mitId3({{"TPE1", u"  "_qs}})
        << QStringList{u"Name"_qs, u"Aus dem Namen"_qs};
    QTest::newRow("blank artist beside a title stays empty")
        << u"Name - Anders.mp3"_qs << mitId3({{"TIT2", u"Song"_qs}, {"TPE1", u"  "_qs}})
        << QStringList{QString(), u"Song"_qs};
    QTest::newRow("a later frame replaces an earlier one")
        << u"x.mp3"_qs << mitId3({{"TIT2", u"Erst"_qs}, {"TPE1", u"A"_qs}, {"TIT2", u"Zuletzt"_qs}})
        << QStringList{u"A"_qs, u"Zuletzt"_qs};
    QTest::newRow("a name that is no UTF-8: read by its bytes")
        << QString(u"Caf"_qs + QChar(0xDCE9) + u".mp3"_qs) << fixture("id3v2-mit-bild.mp3")
        << QStringList{u"Der Interpret"_qs, u"Der Titel"_qs};
    QTest::newRow("a 400 KB title of one letter and 200,000 accents")
        << u"x.mp3"_qs << mitId3({{"TIT2", zalgo(200'000)}, {"TPE1", QString(50'000, u'B')}})
        << QStringList{QString(Textgrenze::laenge - 1, u'B') + u"…"_qs, zalgo(Textgrenze::marken)};
    QTest::newRow("empty file") << u"Artist - Song.mp3"_qs << fixture("leer.mp3") << QStringList{};
    QTest::newRow("noise") << u"Artist - Song.mp3"_qs << fixture("muell.mp3") << QStringList{};
}

// Reads the tags of real audio files (the fixtures in tests/daten, made by erzeugen.sh, and tags made
// here), through the media layer.
void TestTags::liesEchteTags()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, datei);
    QFETCH(QStringList, erwartet);
    QVERIFY2(QFileInfo::exists(daten(u"ohne-tags.mp3"_qs)), qPrintable(daten(QString())));
    Baum baum;
    baum.lege(name, datei);
    const auto gelesen = Tags::lies(baum.pfad(name));
    QCOMPARE(gelesen, erwartet.isEmpty() ? std::nullopt : std::optional(erwartet));
}

void TestTags::liesNichtAufDemGeraet()
{
    Baum baum;
    const QString pfad = baum.pfad(u"Wolke - Fern.mp3"_qs);
    baum.lege(u"Wolke - Fern.mp3"_qs, inhalt(daten(u"id3v2-mit-bild.mp3"_qs)));
    QCOMPARE(Tags::lies(pfad), std::optional(QStringList{u"Der Interpret"_qs, u"Der Titel"_qs}));
    QCOMPARE(Tags::lies(baum.pfad(u"fehlt.mp3"_qs)), std::nullopt);

    // The same file as a cloud item whose data is elsewhere is not read, and not downloaded either.
    FalscherDateiZustand wolke;
    wolke.wolke(pfad, {.ladestand = DateiZustand::Ladestand::nichtGeladen});
    QCOMPARE(Tags::lies(pfad), std::nullopt);

    // Through the cache: the name stays, and the file is not asked for again.
    Tags tags;
    QSignalSpy geaendert(&tags, &Tags::werteChanged);
    Tags::Paar paar = tags.fuer(pfad);
    QTRY_VERIFY(tags.wartend().isEmpty() && tags.laeuft() == 0);
    paar = tags.fuer(pfad);
    QCOMPARE(paar.interpret, u"Wolke"_qs);
    QCOMPARE(paar.titel, u"Fern"_qs);
    QVERIFY(tags.wartend().isEmpty());
    QCOMPARE(geaendert.count(), 0);
    QVERIFY(wolke.angefordert().isEmpty());

    // Once the data is here, emptying the cache lets the next request read it.
    wolke.wolke(pfad, {.ladestand = DateiZustand::Ladestand::geladen});
    tags.leeren();
    tags.fuer(pfad);
    QTRY_COMPARE(tags.werte().value(pfad), (QStringList{u"Der Interpret"_qs, u"Der Titel"_qs}));
}

KLANGOR_TEST_MAIN(QCoreApplication, TestTags)
#include "tst_tags.moc"
