// Lyrics: reading LRC text (stamps, offset, several stamps on a line, tags, word stamps, encodings,
// garbage), the line current at a time, where a title's lyrics come from (an .lrc file beside it in
// any case of its extension, the tags of each format), and the cache kept for the current title
// and the next.

#include "gemeinsam/Baum.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "plattform/Dateinamen.h"
#include "plattform/Einstellungen.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/Spieler.h"
#include "titel/Liedtexte.h"

#include <QSignalSpy>
#include <QtTest>

#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <sys/stat.h>

namespace {

// The lines as "ms text", for comparing.
QStringList alsText(const Liedtext& l)
{
    // Lines of untimed lyrics carry the time 0 and show as "0 text". An empty line keeps the blank
    // after its number, as in "4000 ", and the expected lists have to contain it.
    QStringList z;
    for (const Liedtext::Zeile& zeile : l.zeilen)
        z.append(QString::number(zeile.ms) + u' ' + zeile.text);
    return z;
}

// The encoding is named because TagLib takes a std::string for Latin-1 by default, which would
// turn each umlaut into two characters.
TagLib::String tl(const QString& s)
{
    return TagLib::String(s.toStdString(), TagLib::String::UTF8);
}

// Writes tags into a copy of a fixture (the test's own file, never the fixture).
void schreibeEigenschaft(const QString& datei, const char* schluessel, const QString& wert)
{
    // TagLib chooses the format's own tag through the generic property map, so the same call
    // serves FLAC and MP4 fixtures.
    TagLib::FileRef ref(QFile::encodeName(datei).constData());
    // A failing QVERIFY returns from this helper only. The test is marked as failed, but its
    // caller goes on with the file as it is.
    QVERIFY(!ref.isNull());
    // setProperties takes the complete set, so the existing properties are read first and a single
    // key replaced. Passing a new map would drop the title and the other tags.
    TagLib::PropertyMap p = ref.file()->properties();
    p.replace(schluessel, TagLib::StringList(tl(wert)));
    ref.file()->setProperties(p);
    // Until save the change exists in memory alone.
    QVERIFY(ref.save());
}

} // namespace

class TestLiedtext : public QObject
{
    Q_OBJECT

private slots:
    void lesen_data();
    void lesen();
    void bytes_data();
    void bytes();
    void langeZeilen();
    void zeileBei_data();
    void zeileBei();
    void quellen_data();
    void quellen();
    void fifoMitLrcNamen();
    void nameOhneUtf8_data();
    void nameOhneUtf8();
    void zwischenspeicher();
    void abschalten();
    void spielerZeigtUndVeroeffentlicht();
};

void TestLiedtext::lesen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("synchron");
    QTest::addColumn<QStringList>("zeilen");

    QTest::newRow("hundertstel") << u"[00:01.50]Eins\n[00:03.20]Zwei"_qs << true << QStringList{u"1500 Eins"_qs, u"3200 Zwei"_qs};
    QTest::newRow("ganze Sekunden") << u"[01:02]Eins"_qs << true << QStringList{u"62000 Eins"_qs};
    // A colon before the fraction is read like a point: second 2 and 25 hundredths make 2250 ms,
    // not two minutes and 25 seconds.
    QTest::newRow("Doppelpunkt vor dem Bruch") << u"[00:02:25]Eins"_qs << true << QStringList{u"2250 Eins"_qs};
    // The number of digits sets the scale of the fraction: ".234" is 234 ms, while ".5" is five
    // tenths and so 500 ms.
    QTest::newRow("Millisekunden und Zehntel") << u"[00:01.234]A\n[00:02.5]B"_qs << true
                                               << QStringList{u"1234 A"_qs, u"2500 B"_qs};
    QTest::newRow("Minuten über 99") << u"[120:00.00]Spät"_qs << true << QStringList{u"7200000 Spät"_qs};
    // A line with two stamps becomes two lines with the same text, and the sorting puts the verse
    // at 20 s between them.
    QTest::newRow("mehrere Stempel") << u"[00:10.00][00:30.00]Refrain\n[00:20.00]Strophe"_qs << true
                                     << QStringList{u"10000 Refrain"_qs, u"20000 Strophe"_qs, u"30000 Refrain"_qs};
    QTest::newRow("ungeordnet") << u"[00:09.00]C\n[00:01.00]A\n[00:05.00]B"_qs << true
                                << QStringList{u"1000 A"_qs, u"5000 B"_qs, u"9000 C"_qs};
    // Sorting has to be stable, since two lines with one time are often a text and its
    // translation. An unstable sort could swap them.
    QTest::newRow("gleiche Zeit behält Reihenfolge") << u"[00:05.00]Erst\n[00:05.00]Dann"_qs << true
                                                     << QStringList{u"5000 Erst"_qs, u"5000 Dann"_qs};
    // The length tag holds something that looks like a time, yet it is a tag by its name and
    // yields no line.
    QTest::newRow("Metadaten weggelassen") << u"[ar:Die Band]\n[ti:Das Lied]\n[length: 03:20]\n[00:01.00]Text"_qs << true
                                           << QStringList{u"1000 Text"_qs};
    // The offset is subtracted: 2000 - 500 = 1500 ms. With -1500 in the next row it becomes 2000 +
    // 1500 = 3500 ms.
    QTest::newRow("positiver Versatz früher") << u"[offset:+500]\n[00:02.00]A"_qs << true << QStringList{u"1500 A"_qs};
    QTest::newRow("negativer Versatz später") << u"[offset:-1500]\n[00:02.00]A"_qs << true << QStringList{u"3500 A"_qs};
    // The offset applies to the whole text, also to lines above it, so it can be applied only
    // after reading to the end. 200 - 800 would be -600 ms and is raised to 0.
    QTest::newRow("Versatz nicht vor den Anfang") << u"[00:00.20]A\n[offset:800]"_qs << true << QStringList{u"0 A"_qs};
    QTest::newRow("kaputter Versatz") << u"[offset:abc]\n[00:02.00]A"_qs << true << QStringList{u"2000 A"_qs};
    // Word stamps are cut out and the blanks around them stay as they are, so the words remain
    // separated by one blank each.
    QTest::newRow("Wortstempel") << u"[00:01.00]<00:01.00>Ein <00:01.40>Wort <00:01.90>nach"_qs << true
                                 << QStringList{u"1000 Ein Wort nach"_qs};
    // A stamp without text is an entry of its own: it ends the line before at 4 s. Dropped, A
    // would stay current until 6 s.
    QTest::newRow("leere Zeile bleibt") << u"[00:01.00]A\n[00:04.00]\n[00:06.00]B"_qs << true
                                        << QStringList{u"1000 A"_qs, u"4000 "_qs, u"6000 B"_qs};
    QTest::newRow("Zeilenenden CRLF und CR") << u"[00:01.00]A\r\n[00:02.00]B\r[00:03.00]C"_qs << true
                                             << QStringList{u"1000 A"_qs, u"2000 B"_qs, u"3000 C"_qs};
    // 75 seconds make no valid stamp, so the bracket stays in the text, and with no other stamp
    // the lyrics are untimed.
    QTest::newRow("keine Zeit: Sekunden über 59") << u"[00:75.00]A"_qs << false << QStringList{u"0 [00:75.00]A"_qs};
    // Blank lines at both ends go, the one between verses stays. "[Refrain]" has no colon, so it
    // is text and not a tag.
    QTest::newRow("ohne Stempel") << u"\n\nErste Zeile\n[Refrain]\n\nZweite Zeile\n\n"_qs << false
                                  << QStringList{u"0 Erste Zeile"_qs, u"0 [Refrain]"_qs, u"0 "_qs, u"0 Zweite Zeile"_qs};
    // One valid stamp makes the whole text timed, and lines without a time are then left out,
    // having no place in the order.
    QTest::newRow("Zeilen ohne Stempel neben gestempelten") << u"Kopf\n[00:01.00]A"_qs << true << QStringList{u"1000 A"_qs};
    QTest::newRow("leer") << QString() << false << QStringList{};
    QTest::newRow("nur Tags") << u"[ar:X]\n[ti:Y]"_qs << false << QStringList{};
    QTest::newRow("offene Klammer") << u"[00:01.00"_qs << false << QStringList{u"0 [00:01.00"_qs};
}

void TestLiedtext::lesen()
{
    QFETCH(QString, text);
    QFETCH(bool, synchron);
    QFETCH(QStringList, zeilen);
    const Liedtext l = Liedtext::ausText(text);
    QCOMPARE(l.synchron, synchron);
    QCOMPARE(alsText(l), zeilen);
}

void TestLiedtext::bytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("zeilen");

    // The literal is split before the "e" because a hex escape takes all hex digits that follow:
    // "\x9fe" would be one escape too large for a char.
    QTest::newRow("UTF-8") << QByteArray("[00:01.00]Gr\xc3\xbc\xc3\x9f""e") << QStringList{u"1000 Grüße"_qs};
    QTest::newRow("UTF-8 mit BOM") << QByteArray("\xef\xbb\xbf[00:01.00]\xc3\x84rger")
                                   << QStringList{u"1000 Ärger"_qs};
    // These bytes are not valid UTF-8, so the reader falls back to Latin-1, where 0xfc and 0xdf
    // are the same two letters.
    QTest::newRow("Latin-1") << QByteArray("[00:01.00]Gr\xfc\xdf""e") << QStringList{u"1000 Grüße"_qs};
    // The length is given because the text contains zero bytes, at which the constructor would
    // otherwise stop. It counts two bytes of BOM and eight characters of two bytes. The literals
    // are split so that "\0" and a following digit do not merge into one octal escape.
    QTest::newRow("UTF-16 LE mit BOM") << QByteArray("\xff\xfe[\0""0\0""0\0:\0""0\0""1\0]\0\xc4\0", 18)
                                       << QStringList{u"1000 Ä"_qs};
    QByteArray muell(4096, '\0');
    // 7919 is odd, so the remainders run through all 256 byte values before they repeat. The data
    // is the same on each run and contains zero bytes.
    for (int i = 0; i < muell.size(); ++i)
        muell[i] = char((i * 7919 + 13) % 256);
    QTest::newRow("Binärmüll") << muell << QStringList{};
    // A valid timed line followed by a single zero byte: the whole input is refused, not just the
    // part behind it.
    QByteArray mitNull("[00:01.00]A\n");
    mitNull.append('\0');
    QTest::newRow("mit NUL") << mitNull << QStringList{};
    QByteArray gross;
    // The loop ends with the first size above the limit. The content is valid LRC throughout, so
    // the size alone explains the empty result.
    while (gross.size() <= Liedtext::hoechstensBytes)
        gross += "[00:01.00]Eine Zeile von vielen\n";
    QTest::newRow("über 1 MB") << gross << QStringList{};
}

void TestLiedtext::bytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, zeilen);
    QCOMPARE(alsText(Liedtext::ausBytes(bytes)), zeilen);
}

// A single line of brackets is read in one pass, as large as a lyrics file may be and larger (a
// tag's text): looking for the end of a word stamp from every '<' took minutes.
void TestLiedtext::langeZeilen()
{
    // With the closing bracket the first two inputs are one byte below the limit, so ausBytes
    // reads them instead of refusing them for their size.
    const qsizetype n = Liedtext::hoechstensBytes - 2;
    for (const QByteArray& zeile : QList<QByteArray>{QByteArray(n, '<') + '>', QByteArray(n, '[') + ']', "[00:01.00]" + QByteArray(n / 2, '<')}) {
        const Liedtext l = Liedtext::ausBytes(zeile);
        QCOMPARE(l.zeilen.size(), 1);
        // Brackets that form no stamp have to survive as text; a reader that dropped them would be
        // fast too, and wrong.
        QVERIFY(l.zeilen.constFirst().text.size() >= n / 2);
    }
    // ausText gets about four times the number of characters that ausBytes accepts as bytes and
    // still returns the line, so the size limit belongs to ausBytes.
    const Liedtext l = Liedtext::ausText(QString(4 * n, u'<') + u'>');
    QCOMPARE(l.zeilen.size(), 1);
}

void TestLiedtext::zeileBei_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("zeile");
    QTest::addColumn<qint64>("naechste");

    // Lines at 1 s, 5 s, 5 s, 9 s; the last one long past any title's end.
    QTest::newRow("vor der ersten") << qint64(0) << -1 << qint64(1000);
    // A line is current from its own millisecond on, and stays so until the one before the next
    // line's, as the row at 4999 shows.
    QTest::newRow("genau am Anfang") << qint64(1000) << 0 << qint64(5000);
    QTest::newRow("dazwischen") << qint64(4999) << 0 << qint64(5000);
    // Sorted, the lines are A, B, C, D with the indexes 0 to 3. At 5000 ms both B and C have begun
    // and the later index, 2, wins; the next change is D at 9000.
    QTest::newRow("zwei zur selben Zeit: die letzte") << qint64(5000) << 2 << qint64(9000);
    QTest::newRow("letzte") << qint64(9000) << 3 << qint64(-1);
    // The 1 is not the time that is tested: zeileBei puts 2^50 ms in its place when it sees this
    // row's name. Renaming the row here alone would test 1 ms and fail.
    QTest::newRow("weit dahinter") << qint64(1) << 3 << qint64(-1);
    QTest::newRow("negativ") << qint64(-5) << -1 << qint64(1000);
}

void TestLiedtext::zeileBei()
{
    QFETCH(qint64, ms);
    QFETCH(int, zeile);
    QFETCH(qint64, naechste);
    const Liedtext l = Liedtext::ausText(u"[00:09.00]D\n[00:01.00]A\n[00:05.00]B\n[00:05.00]C"_qs);
    const qint64 t = QByteArray(QTest::currentDataTag()) == "weit dahinter" ? qint64(1) << 50 : ms;
    QCOMPARE(l.zeileBei(t), zeile);
    // naechsteNach takes an index, not a time. -1, before the first line, gives the first line's
    // time, and the last index gives -1 for no further change.
    QCOMPARE(l.naechsteNach(zeile), naechste);
    // Lyrics without times have no current line.
    QCOMPARE(Liedtext::ausText(u"A\nB"_qs).zeileBei(ms), -1);
}

void TestLiedtext::quellen_data()
{
    // The column "fall" names what quellen lays beside the title or writes into it, so a new value
    // needs a branch there as well. "erste" is the text of the first line, empty if no lyrics are
    // expected.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("fall");
    QTest::addColumn<bool>("synchron");
    QTest::addColumn<QString>("erste");

    QTest::newRow("lrc daneben") << u"sinus-1s.mp3"_qs << u"lrc"_qs << true << u"Aus der Datei"_qs;
    QTest::newRow("LRC in Großbuchstaben") << u"sinus-1s.mp3"_qs << u"LRC"_qs << true << u"Aus der Datei"_qs;
    QTest::newRow("Lrc gemischt") << u"tags.flac"_qs << u"Lrc"_qs << true << u"Aus der Datei"_qs;
    QTest::newRow("lrc vor den Tags") << u"sinus-1s.mp3"_qs << u"lrc+uslt"_qs << true << u"Aus der Datei"_qs;
    // A file beside the title that yields no lines does not end the search; the tags are asked
    // next.
    QTest::newRow("kaputte lrc: die Tags") << u"sinus-1s.mp3"_qs << u"muell+uslt"_qs << false << u"Ungetaktet"_qs;
    QTest::newRow("zu große lrc: keine") << u"sinus-1s.mp3"_qs << u"gross"_qs << false << QString();
    QTest::newRow("ID3v2 SYLT") << u"sinus-1s.mp3"_qs << u"sylt"_qs << true << u"Getaktet"_qs;
    QTest::newRow("ID3v2 USLT") << u"sinus-1s.mp3"_qs << u"uslt"_qs << false << u"Ungetaktet"_qs;
    QTest::newRow("USLT mit LRC-Stempeln") << u"sinus-1s.mp3"_qs << u"uslt-lrc"_qs << true << u"Gestempelt"_qs;
    // Beyond the first plane: TagLib hands the text over as UTF-16 units, a pair stays one character.
    QTest::newRow("USLT mit Zeichen jenseits von U+FFFF") << u"sinus-1s.mp3"_qs << u"uslt-ferne"_qs << false
                                                          << u"Herz \U0001F49B und \U0001D11E"_qs;
    QTest::newRow("APEv2 auf MP3") << u"ohne-tags.mp3"_qs << u"ape"_qs << false << u"Aus APE"_qs;
    QTest::newRow("Vorbis LYRICS") << u"tags.flac"_qs << u"LYRICS"_qs << false << u"Eigenschaft"_qs;
    QTest::newRow("Vorbis UNSYNCEDLYRICS") << u"tags.flac"_qs << u"UNSYNCEDLYRICS"_qs << false << u"Eigenschaft"_qs;
    QTest::newRow("MP4 ©lyr") << u"tags.m4a"_qs << u"LYRICS"_qs << false << u"Eigenschaft"_qs;
    QTest::newRow("keine") << u"tags.m4a"_qs << u"nichts"_qs << false << QString();
    QTest::newRow("kaputte Audiodatei") << u"muell.mp3"_qs << u"nichts"_qs << false << QString();
}

void TestLiedtext::quellen()
{
    QFETCH(QString, fixture);
    QFETCH(QString, fall);
    QFETCH(bool, synchron);
    QFETCH(QString, erste);

    Baum baum;
    const QString endung = fixture.section(u'.', -1);
    // The title is a copy in the temporary tree, so the tags written below do not touch the
    // fixture. It keeps the fixture's extension.
    const QString titel = baum.pfad(u"Liste/Das Lied."_qs + endung);
    baum.lege(u"Liste/Das Lied."_qs + endung, testinhalt(fixture));
    const QString lrc = u"[ar:Jemand]\n[00:00.50]Aus der Datei\n[00:02.00]Zweite"_qs;
    if (fall == u"lrc" || fall == u"lrc+uslt")
        baum.lege(u"Liste/Das Lied.lrc"_qs, lrc.toUtf8());
    // The case name itself serves as the extension, so "LRC" and "Lrc" are written exactly in that
    // spelling.
    if (fall == u"LRC" || fall == u"Lrc")
        baum.lege(u"Liste/Das Lied."_qs + fall, lrc.toUtf8());
    if (fall == u"muell+uslt")
        baum.lege(u"Liste/Das Lied.lrc"_qs, QByteArray(64, '\x01'));
    // One byte over the limit, so a comparison off by one would show.
    if (fall == u"gross")
        baum.lege(u"Liste/Das Lied.lrc"_qs, QByteArray(Liedtext::hoechstensBytes + 1, 'a'));
    // Another title's .lrc in the same folder is not this one's.
    baum.lege(u"Liste/Das Lied 2.lrc"_qs, QByteArray("[00:01.00]Falsch"));

    // endsWith covers "uslt" alone and behind "lrc+" or "muell+". The other two USLT cases end
    // differently and have to be named.
    if (fall.endsWith(u"uslt") || fall == u"sylt" || fall == u"uslt-lrc" || fall == u"uslt-ferne") {
        TagLib::MPEG::File mp3(QFile::encodeName(titel).constData());
        // With true the tag is created if the file has none; otherwise the pointer could be null.
        TagLib::ID3v2::Tag* tag = mp3.ID3v2Tag(true);
        if (fall == u"sylt") {
            auto* s = new TagLib::ID3v2::SynchronizedLyricsFrame(TagLib::String::UTF8);
            s->setTimestampFormat(TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds);
            TagLib::ID3v2::SynchronizedLyricsFrame::SynchedTextList zeilen;
            // The later line is appended first. The expected first line is the one at 700 ms, so
            // the reader has to sort frames by time as well.
            zeilen.append({2500, tl(u"Später"_qs)});
            zeilen.append({700, tl(u"Getaktet"_qs)});
            s->setSynchedText(zeilen);
            // The tag takes ownership of the frame, which is why it is made with new and not
            // deleted here.
            tag->addFrame(s);
        } else {
            auto* u = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
            u->setText(tl(fall == u"uslt-lrc"     ? u"[00:01.00]Gestempelt\n[00:02.00]Noch"_qs
                          : fall == u"uslt-ferne" ? u"Herz \U0001F49B und \U0001D11E\nZweite"_qs
                                                  : u"Ungetaktet\nZweite Zeile"_qs));
            tag->addFrame(u);
        }
        // Only the ID3v2 tag is written, and StripNone leaves other tags in the file as they are.
        QVERIFY(mp3.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone));
    } else if (fall == u"ape") {
        TagLib::MPEG::File mp3(QFile::encodeName(titel).constData());
        mp3.APETag(true)->addValue("Lyrics", tl(u"Aus APE"_qs));
        QVERIFY(mp3.save(TagLib::MPEG::File::APE, TagLib::File::StripNone));
    } else if (fall == u"LYRICS" || fall == u"UNSYNCEDLYRICS") {
        schreibeEigenschaft(titel, fall == u"LYRICS" ? "LYRICS" : "UNSYNCEDLYRICS", u"Eigenschaft\nNoch eine"_qs);
    }

    // The TagLib objects above live in their own branches, so the file is saved and closed before
    // it is read here.
    const Liedtext l = Liedtexte::lies(titel);
    QCOMPARE(l.synchron, synchron);
    // constFirst needs a non-empty list, so lyrics without lines are turned into an empty text
    // first.
    QCOMPARE(l.leer() ? QString() : l.zeilen.constFirst().text, erste);
}

void TestLiedtext::fifoMitLrcNamen()
{
    // A FIFO where the .lrc would be is passed by at once (nobody ever writes into it).
    Baum baum;
    baum.lege(u"Das Lied.mp3"_qs, testinhalt(u"sinus-1s.mp3"_qs));
    // Opening a FIFO for reading normally blocks until someone opens it for writing. A reader that
    // did not look at the file's type first would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(baum.pfad(u"Das Lied.lrc"_qs)).constData(), 0600), 0);
    QVERIFY(Liedtexte::lies(baum.pfad(u"Das Lied.mp3"_qs)).leer());
    // A FIFO named like the title itself neither.
    QCOMPARE(::mkfifo(QFile::encodeName(baum.pfad(u"Rohr.mp3"_qs)).constData(), 0600), 0);
    QVERIFY(Liedtexte::lies(baum.pfad(u"Rohr.mp3"_qs)).leer());
}

void TestLiedtext::nameOhneUtf8_data()
{
    QTest::addColumn<QByteArray>("endung");
    QTest::newRow("lrc") << QByteArray(".lrc");
    QTest::newRow("LRC") << QByteArray(".LRC");
}

// A title whose name is no UTF-8 (Latin-1 from an old disk) finds its .lrc by the name's bytes.
void TestLiedtext::nameOhneUtf8()
{
    QFETCH(QByteArray, endung);
    Baum baum;
    // The byte 0xf6 alone is no valid UTF-8, so the usual decoding would lose it. ausBytes makes a
    // QString from which the same name on disk can be found again.
    const QString stamm = Dateinamen::ausBytes("Sch\xf6nes Lied");
    baum.lege(stamm + u".mp3", testinhalt(u"sinus-1s.mp3"_qs));
    baum.lege(stamm + Dateinamen::ausBytes(endung), QByteArray("[00:00.10]Gefunden"));
    // A neighbour whose name differs only in that byte is not it.
    baum.lege(u"Sch\u00f6nes Lied.lrc"_qs, QByteArray("[00:00.10]Falsch"));
    // The text tells the two files apart: "Falsch" would mean that the name was matched by its
    // letters and not by its bytes.
    const Liedtext l = Liedtexte::lies(baum.pfad(stamm + u".mp3"));
    QCOMPARE(alsText(l), QStringList{u"100 Gefunden"_qs});
}

void TestLiedtext::zwischenspeicher()
{
    Baum baum;
    QStringList titel;
    // Three titles, one more than the cache keeps.
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("Titel %1").arg(i);
        baum.lege(name + u".mp3", testinhalt(u"sinus-1s.mp3"_qs));
        baum.lege(name + u".lrc", QStringLiteral("[00:00.10]Zeile %1").arg(i).toUtf8());
        titel.append(baum.pfad(name + u".mp3"));
    }
    Liedtexte texte;
    // The spy has to exist before the first request, or the signal of that reading could be
    // missed.
    QSignalSpy gelesen(&texte, &Liedtexte::gelesen);
    // Asks once, waits for the signal naming this title if there is no answer yet, and asks again.
    // A timeout is ignored on purpose: the second request then yields the line "(nicht gelesen)",
    // and the comparison fails with a readable text instead of on an empty optional.
    auto hole = [&](const QString& t) {
        if (!texte.fuer(t))
            (void)QTest::qWaitFor([&] { return gelesen.contains(QVariantList{t}); });
        return texte.fuer(t).value_or(Liedtext{{{0, u"(nicht gelesen)"_qs}}, false});
    };
    QCOMPARE(hole(titel[0]).zeilen.constFirst().text, u"Zeile 0"_qs);
    QCOMPARE(hole(titel[1]).zeilen.constFirst().text, u"Zeile 1"_qs);
    // The current and the next are kept; a third one pushes out the one asked for longest ago.
    QVERIFY(texte.fuer(titel[0]));
    QCOMPARE(hole(titel[2]).zeilen.constFirst().text, u"Zeile 2"_qs);
    // Title 0 was asked for again before title 2 came, so title 1 is the one that has to go.
    // Pushing out by order of reading would drop title 0 instead.
    QVERIFY(texte.fuer(titel[0]));
    QVERIFY(!texte.fuer(titel[1]));
    // Emptied by a new reading of the library: a changed file is read again.
    baum.lege(u"Titel 0.lrc"_qs, QByteArray("[00:00.10]Neu"));
    QSignalSpy geaendert(&texte, &Liedtexte::geaendert);
    texte.leeren();
    QCOMPARE(geaendert.size(), 1);
    // The spy still holds title 0 from its first reading. Without clearing, hole would find that
    // entry, return without waiting and miss the new text.
    gelesen.clear();
    QCOMPARE(hole(titel[0]).zeilen.constFirst().text, u"Neu"_qs);
}

void TestLiedtext::abschalten()
{
    Baum baum;
    baum.lege(u"A.mp3"_qs, testinhalt(u"sinus-1s.mp3"_qs));
    baum.lege(u"A.lrc"_qs, QByteArray("[00:00.10]Da"));
    const QString titel = baum.pfad(u"A.mp3"_qs);
    {
        // Unreadable values leave them on; "off" is stored as the settings write a switch.
        Einstellungen::setze(Schluessel::liedtexte, u"vielleicht"_qs);
        // A new object takes the switch from the stored settings, so these temporary ones show
        // what is stored and not what another object remembers.
        QVERIFY(Liedtexte().an());
        Liedtexte texte;
        QSignalSpy geaendert(&texte, &Liedtexte::geaendert);
        texte.setzeAn(false);
        QCOMPARE(geaendert.size(), 1);
        // Switched off, the answer is present but empty, and comes at once. An absent value would
        // mean that the text is still to be read, and a caller would wait for it.
        QCOMPARE(texte.fuer(titel), std::optional<Liedtext>(Liedtext{}));
    }
    QVERIFY(!Liedtexte().an());
    // The stored switch outlives the objects. It is removed so that the following test starts with
    // lyrics on.
    Einstellungen::entferne(Schluessel::liedtexte);
    QVERIFY(Liedtexte().an());
}

// The player takes the current title's lyrics, tells the desktop of them, has the next title's
// ready when it starts, and shows none for a title without (not the one before's) or when they are
// switched off.
void TestLiedtext::spielerZeigtUndVeroeffentlicht()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/a.wav"_qs, u"L/b.wav"_qs, u"L/c.wav"_qs}, stilleWav(30));
    baum.lege(u"L/a.lrc"_qs, QByteArray("[00:01.00]Erste\n[00:02.00]Zweite"));
    baum.lege(u"L/b.LRC"_qs, QByteArray("Ohne Zeit"));
    // Declared before the player's setup, which holds a pointer to it: locals are destroyed in
    // reverse order, so the lyrics outlive the player.
    Liedtexte texte;
    SpielerAnlage a(SpielerAnlage::echtzeit, [&](Spieler::Umgebung& u) { u.liedtexte = &texte; });
    Spieler& s = a.s();
    // With nothing published the default JetztInfo stands in, so the comparison fails or waits
    // instead of reading an empty optional.
    const auto veroeffentlicht = [] { return JetztZentrale::shared().info().value_or(JetztInfo()).liedtext; };

    // Playing starts the reading in the background, so the checks that follow wait for its result
    // with QTRY.
    s.spiele(0, liste(u"L"_qs, pfade));
    QTRY_COMPARE(s.liedtext().zeilen.size(), 2);
    QVERIFY(s.liedtext().synchron);
    // The desktop gets plain text: the stamps are gone and the lines are joined by line breaks.
    QTRY_COMPARE(veroeffentlicht(), u"Erste\nZweite"_qs);
    // The next one's are read while this one plays, and are there at once.
    QTRY_VERIFY(texte.fuer(pfade[1]).has_value());
    // The checks on the player after this do not wait: b's text has to be there when vor()
    // returns, which is why the line above makes sure it has been read.
    s.vor();
    QCOMPARE(s.liedtext().klartext(), u"Ohne Zeit"_qs);
    QVERIFY(!s.liedtext().synchron);
    QTRY_COMPARE(veroeffentlicht(), u"Ohne Zeit"_qs);
    // A title without lyrics shows none from the start, also while its folder is read.
    QSignalSpy neu(&s, &Spieler::liedtextChanged);
    s.vor();
    QVERIFY(s.liedtext().leer());
    // The change from b's text to none is told exactly once, already during vor().
    QCOMPARE(neu.size(), 1);
    QTRY_VERIFY(veroeffentlicht().isEmpty());

    s.spiele(0);
    QTRY_COMPARE(s.liedtext().zeilen.size(), 2);
    // The player has to follow the switch while the title plays: its own text is gone at once, the
    // desktop's shortly after.
    texte.setzeAn(false);
    QVERIFY(s.liedtext().leer());
    QTRY_VERIFY(veroeffentlicht().isEmpty());
    texte.setzeAn(true);
    // Switching back on brings the text of the running title without starting it again; it is
    // waited for because it may have to be read anew.
    QTRY_COMPARE(s.liedtext().zeilen.size(), 2);
    s.pause();
}

KLANGOR_TEST_MAIN(QCoreApplication, TestLiedtext)
#include "tst_liedtext.moc"
