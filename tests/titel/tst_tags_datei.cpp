// The tag cache's file "tags.json" (read as a whole, written compact and atomically, whatever stands
// in its place) and the tags read from real files: trimmed, held to the text limits, with the name
// as fallback.

#include "gemeinsam/Baum.h"
#include "gemeinsam/FalscherDateiZustand.h"
#include "gemeinsam/Id3.h"
#include "gemeinsam/TagsAnlage.h"
#include "gemeinsam/TagsNachQt.h"
#include "gemeinsam/TestUmgebung.h"
#include "gemeinsam/VollePlatte.h"

#include "plattform/Textgrenze.h"
#include "titel/Tags.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

using Werte = Tags::Werte;
using namespace TagsAnlage;

namespace {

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

} // namespace

class TestTagsDatei : public QObject
{
    Q_OBJECT

private slots:
    void init();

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
};

void TestTagsDatei::init()
{
    const QString datei = Tags::datei();
    if (QFileInfo(datei).isDir())
        QDir(datei).removeRecursively();
    QFile::remove(datei);
}

void TestTagsDatei::dateiLesen_data()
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

void TestTagsDatei::dateiLesen()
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

void TestTagsDatei::keineDatei()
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

void TestTagsDatei::besondereDatei_data()
{
    QTest::addColumn<QString>("art");
    QTest::newRow("FIFO") << u"fifo"_qs;
    QTest::newRow("link to /dev/zero") << u"null"_qs;
    QTest::newRow("larger than a cache") << u"gross"_qs;
}

// A FIFO in the cache's place would hang the start, /dev/zero would be read until memory runs out:
// each counts as no cache, and the next save puts a regular file there.
void TestTagsDatei::besondereDatei()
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
void TestTagsDatei::vollePlatte()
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

void TestTagsDatei::rundreise()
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

void TestTagsDatei::alsJsonWieQt()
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

void TestTagsDatei::grosseDatei()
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

void TestTagsDatei::textgrenze_data()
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
void TestTagsDatei::textgrenze()
{
    QFETCH(QString, text);
    QFETCH(QString, erwartet);
    QCOMPARE(Textgrenze::kappe(text), erwartet);
    QCOMPARE(Textgrenze::kappe(QStringView(text)), erwartet);
    QVERIFY(Textgrenze::innerhalb(erwartet));
}

void TestTagsDatei::liesEchteTags_data()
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
void TestTagsDatei::liesEchteTags()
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

void TestTagsDatei::liesNichtAufDemGeraet()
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

KLANGOR_TEST_MAIN(QCoreApplication, TestTagsDatei)
#include "tst_tags_datei.moc"
