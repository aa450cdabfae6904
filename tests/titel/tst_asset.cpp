/*
 * Checks what Asset reports as duration and metadata for audio files. Tables of rows feed the
 * larger tests: ready-made fixtures are compared with values written out here, while tags, boxes
 * and CAF headers that no encoder would write are put together byte by byte and laid into a Baum
 * under a chosen name. Two kinds of "nothing" are kept apart throughout: an empty entry list means
 * a readable file without tags, no list at all means a file that could not be read. Later tests
 * take Asset's own answer for the intact, rightly named file as the reference, so they rely on the
 * fixture table for its correctness.
 */
#include "gemeinsam/Baum.h"
#include "gemeinsam/Eintraege.h"
#include "gemeinsam/TestUmgebung.h"

#include "titel/Asset.h"

#include <QImage>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

// An expected line "titel *" stands for a title with any text.
bool passt(const QStringList& ist, const QStringList& erwartet)
{
    // Comparing sizes first keeps erwartet[i] within bounds in the loop below.
    if (ist.size() != erwartet.size())
        return false;
    for (qsizetype i = 0; i < ist.size(); ++i) {
        const QString& e = erwartet[i];
        // For "titel *" the star is chopped off and a quote added, so the entry must start with
        // `titel "` and end with a quote. "titel ohne Wert" therefore does not match: the pattern
        // asks for a text, not for a missing value.
        const bool gleich = e.endsWith(u" *"_qs) ? ist[i].startsWith(e.chopped(1) + u'"') && ist[i].endsWith(u'"')
                                                 : ist[i] == e;
        if (!gleich)
            return false;
    }
    // Two empty lists match, which is how a row expects a readable file without entries.
    return true;
}

// Picks fixtures by extension, so the cut, empty and noise files are in the list too and callers
// must cope with files that have no duration. bild.png stays out.
QStringList audioFixtures()
{
    return QDir(daten({})).entryList({u"*.mp3"_qs, u"*.m4a"_qs, u"*.flac"_qs, u"*.wav"_qs, u"*.aiff"_qs,
                                      u"*.caf"_qs, u"*.aac"_qs, u"*.ogg"_qs, u"*.oga"_qs, u"*.opus"_qs,
                                      u"*.spx"_qs, u"*.wv"_qs, u"*.mpc"_qs, u"*.ape"_qs, u"*.wma"_qs,
                                      u"*.tta"_qs, u"*.m4b"_qs},
                                     QDir::Files, QDir::Name);
}

// --- ID3v2.4 tags made byte by byte, in front of the audio of ohne-tags.mp3 ----------------------

QByteArray syncsafe(quint32 n)
{
    // Seven bits go into each byte, highest byte first, so no byte has its top bit set. 300
    // becomes 00 00 02 2C: 300 & 0x7f is 0x2C, and 300 >> 7 is 2. Four bytes hold 28 bits, so
    // 0x0fffffff is the largest size that fits; higher bits would be dropped.
    QByteArray r(4, '\0');
    // Filling from the last byte matches the shift, which yields the lowest seven bits first.
    for (int i = 3; i >= 0; --i, n >>= 7)
        r[i] = char(n & 0x7f);
    return r;
}

// `formatFlags`: the frame's second flag byte (0x04: encrypted). `groesse` overrides the stored size.
QByteArray frame(const char* id, const QByteArray& inhalt, char formatFlags = 0, int groesse = -1)
{
    // The header is ten bytes: four of id, four of size, two of flags. `id` must have at least
    // four characters because exactly four are copied. Any negative `groesse` means the true size;
    // 0 would be stored as 0. The sum runs from left to right, so the two flag bytes are appended
    // one by one and not added as numbers.
    return QByteArray(id, 4) + syncsafe(quint32(groesse < 0 ? inhalt.size() : groesse)) + '\0' + formatFlags
           + inhalt;
}

// The values are the encoding bytes that ID3v2.4 puts before a text, so they go into the file as
// they are and must not be renumbered.
enum Kodierung : char { latin1 = 0, utf16 = 1, utf8 = 3 };

// Nothing is converted: `bytes` must already be in encoding `k`. A plain literal ends at its first
// NUL, so a text with a NUL inside needs a QByteArray with an explicit length.
QByteArray textFrame(const char* id, Kodierung k, const QByteArray& bytes)
{
    return frame(id, char(k) + bytes);
}

// Goes through UTF-16 code units, not characters, so a character beyond the basic plane comes out
// as its surrogate pair. "Ä🎹" gives FF FE, C4 00, 3C D8, B9 DF.
QByteArray alsUtf16(const QString& s)
{
    QByteArray r("\xff\xfe", 2); // little-endian byte order mark
    // The high byte is wrapped in a QByteArray because char + char would add two integers and lose
    // a byte.
    for (const QChar c : s)
        r += char(c.unicode() & 0xff) + QByteArray(1, char(c.unicode() >> 8));
    return r;
}

// After the encoding byte come the MIME type with its NUL (9 + 1 bytes, hence the explicit 10),
// the picture type, an empty description that is just its NUL, and the picture. The MIME type says
// PNG even when `bytes` is something else or empty.
QByteArray bildFrame(char bildart, const QByteArray& bytes)
{
    return frame("APIC", QByteArray(1, latin1) + QByteArray("image/png\0", 10) + bildart + '\0' + bytes);
}

// `groesse` overrides the tag size in the header.
QByteArray id3v24(const QByteArray& frames, int groesse = -1)
{
    // The length 6 is needed because the literal contains NULs. The stored size counts the frames
    // only, not the ten bytes of this header.
    return QByteArray("ID3\x04\x00\x00", 6) + syncsafe(quint32(groesse < 0 ? frames.size() : groesse)) + frames;
}

} // namespace

// Lets the optional be a column type in fixtures_data() and be fetched in fixtures(). The macro
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<double>)

class TestAsset : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() first, and no other test if it fails. A slot is paired with its
    // table by name alone, so `x` and `x_data` must be renamed together.
    void initTestCase();
    void fixtures_data();
    void fixtures();
    void gebauteTags_data();
    void gebauteTags();
    void falscheEndung_data();
    void falscheEndung();
    void rauschenMitJederEndung();
    void unmoeglicheGroessen_data();
    void unmoeglicheGroessen();
    void dauerHoechstensEinTag_data();
    void dauerHoechstensEinTag();
    void verweiseUndRohre();
    void abgeschnitteneDateien();
    void gleichzeitig();
};

void TestAsset::initTestCase()
{
    QVERIFY2(QFileInfo::exists(daten(u"bild.png"_qs)), KLANGOR_TESTDATEN);
    // Decoding the picture, not just finding it, catches a damaged file here, before it makes the
    // cover rows fail one after another.
    QCOMPARE(QImage::fromData(inhalt(daten(u"bild.png"_qs))).size(), QSize(16, 16));
}

void TestAsset::fixtures_data()
{
    // QFETCH looks columns up by these names, and each row must stream its values in this order
    // and with exactly these types.
    QTest::addColumn<QString>("datei");
    QTest::addColumn<std::optional<double>>("dauer"); // none: the reader has no duration
    QTest::addColumn<double>("toleranz");
    QTest::addColumn<QStringList>("eintraege");        // as beschreibe(), or "keine Metadaten"

    // Lossy encoders add a few frames of padding; PCM and lossless files are exact.
    const double verlustbehaftet = 0.1;
    const double genau = 0.001;
    // An empty optional is not the same as 0.0: dauerHoechstensEinTag() expects a real 0 for
    // lengths beyond a day.
    const std::optional<double> keine;
    // Stands for a missing list. Rows for readable files without tags use QStringList{} instead.
    const QStringList nichts{u"keine Metadaten"_qs};

    QTest::newRow("MP3: ID3v2 title, artist, cover")
        << u"id3v2-mit-bild.mp3"_qs << std::optional(1.0) << verlustbehaftet
        << QStringList{u"titel \"Der Titel\""_qs, u"interpret \"Der Interpret\""_qs, u"bild bild.png"_qs};
    // Together with the row above this fixes that entries follow the file and are not sorted by
    // key: the lists are compared in order.
    QTest::newRow("MP3: items in frame order, artist first")
        << u"interpret-vor-titel.mp3"_qs << std::optional(1.0) << verlustbehaftet
        << QStringList{u"interpret \"Erst der Interpret\""_qs, u"titel \"Dann der Titel\""_qs};
    QTest::newRow("MP3: title only") << u"nur-titel.mp3"_qs << std::optional(1.0) << verlustbehaftet
                                      << QStringList{u"titel \"Nur ein Titel\""_qs};
    QTest::newRow("MP3: artist only") << u"nur-interpret.mp3"_qs << std::optional(1.0) << verlustbehaftet
                                       << QStringList{u"interpret \"Nur ein Interpret\""_qs};
    QTest::newRow("MP3: no tags, an empty list") << u"ohne-tags.mp3"_qs << std::optional(1.0) << verlustbehaftet
                                                  << QStringList{};
    QTest::newRow("MP3: ID3v1 only")
        << u"id3v1.mp3"_qs << std::optional(1.0) << verlustbehaftet
        << QStringList{u"titel \"Alter Titel\""_qs, u"interpret \"Alter Interpret\""_qs};
    QTest::newRow("MP3: ID3v1 fills in only what ID3v2 lacks")
        << u"id3v2-und-id3v1.mp3"_qs << std::optional(1.0) << verlustbehaftet
        << QStringList{u"titel \"Nur ein Titel\""_qs, u"interpret \"Alter Interpret\""_qs};
    QTest::newRow("MP3: ID3v2.3 in UTF-16, umlauts and a dash")
        << u"umlaute.mp3"_qs << std::optional(1.0) << verlustbehaftet
        << QStringList{u"titel \"Schrei nach Liebe – Live\""_qs, u"interpret \"Die Ärzte\""_qs};
    QTest::newRow("MP3 cut in its audio: the header's duration, the whole tag")
        << u"abgeschnitten.mp3"_qs << std::optional(1.0) << verlustbehaftet
        << QStringList{u"titel \"Der Titel\""_qs, u"interpret \"Der Interpret\""_qs, u"bild bild.png"_qs};
    // Audio and the last frame far beyond the first 64 KiB; the chapters' own titles are not the file's.
    QTest::newRow("MP3: 70 KiB tag of chapters and nested tables of contents")
        << u"kapitel.mp3"_qs << std::optional(1.0) << verlustbehaftet
        << QStringList{u"titel \"Kapitel-Titel\""_qs, u"interpret \"Kapitel-Interpret\""_qs};
    // Unlike the cut in the audio above, a cut inside the tag leaves nothing to report, not even
    // the entries before the cut.
    QTest::newRow("MP3 cut inside its tag") << u"abgeschnitten-im-tag.mp3"_qs << keine << 0.0 << nichts;
    QTest::newRow("MP3 of 0 bytes") << u"leer.mp3"_qs << keine << 0.0 << nichts;
    QTest::newRow("noise named .mp3") << u"muell.mp3"_qs << keine << 0.0 << nichts;

    QTest::newRow("M4A: atoms ©nam, ©ART, covr")
        << u"tags.m4a"_qs << std::optional(1.0) << verlustbehaftet
        << QStringList{u"titel \"Grüße aus Köln\""_qs, u"interpret \"M4A-Interpret\""_qs, u"bild bild.png"_qs};
    QTest::newRow("FLAC: Vorbis comments and picture")
        << u"tags.flac"_qs << std::optional(1.0) << genau
        << QStringList{u"titel \"Flüsse\""_qs, u"interpret \"FLAC-Interpret\""_qs, u"bild bild.png"_qs};
    QTest::newRow("WAV: INFO chunk")
        << u"tags.wav"_qs << std::optional(1.0) << genau
        << QStringList{u"titel \"WAV-Titel\""_qs, u"interpret \"WAV-Interpret\""_qs};
    QTest::newRow("WAV: ID3 chunk first, INFO fills in")
        << u"id3-und-info.wav"_qs << std::optional(1.0) << genau
        << QStringList{u"titel \"ID3-Titel\""_qs, u"interpret \"WAV-Interpret\""_qs};
    QTest::newRow("AIFF: ID3 chunk with cover, before the NAME chunk")
        << u"tags.aiff"_qs << std::optional(1.0) << genau
        << QStringList{u"titel \"AIFF-Titel\""_qs, u"interpret \"AIFF-Interpret\""_qs, u"bild bild.png"_qs};
    QTest::newRow("AIFF: text chunks NAME and AUTH")
        << u"namen.aiff"_qs << std::optional(1.0) << genau
        << QStringList{u"titel \"AIFF-Name\""_qs, u"interpret \"AIFF-Autor\""_qs};
    QTest::newRow("CAF: constant packets, info chunk")
        << u"alaw.caf"_qs << std::optional(1.0) << genau
        << QStringList{u"titel \"CAF-Titel\""_qs, u"interpret \"CAF-Interpret\""_qs};
    // The encoder records two whole packets of 4,096 frames as valid: 8,192 frames at 8 kHz.
    QTest::newRow("CAF: packet table") << u"alac.caf"_qs << std::optional(1.024) << genau << QStringList{};
    // Raw AAC is audio without a length in any header: the playback engine estimates it.
    QTest::newRow("AAC in ADTS frames") << u"adts.aac"_qs << keine << 0.0 << QStringList{};
    // Duration and metadata are separate answers: here the first is missing and the second
    // complete.
    QTest::newRow("AAC in ADTS frames behind an ID3v2 tag")
        << u"adts-mit-id3.aac"_qs << keine << 0.0
        << QStringList{u"titel \"Der Titel\""_qs, u"interpret \"Der Interpret\""_qs, u"bild bild.png"_qs};

    QTest::newRow("playback fixture, 1 s")
        << u"sinus-1s.mp3"_qs << std::optional(1.0) << verlustbehaftet
        << QStringList{u"titel \"Sinus 1 s\""_qs, u"interpret \"Klangor Test\""_qs};
    QTest::newRow("playback fixture, 3 s")
        << u"sinus-3s.mp3"_qs << std::optional(3.0) << verlustbehaftet
        << QStringList{u"titel \"Sinus 3 s\""_qs, u"interpret \"Klangor Test\""_qs};

    QTest::newRow("missing file") << u"gibt-es-nicht.mp3"_qs << keine << 0.0 << nichts;
    // An empty name makes daten() give the fixture folder itself, as in audioFixtures().
    QTest::newRow("a folder") << QString() << keine << 0.0 << nichts;
    QTest::newRow("a picture") << u"bild.png"_qs << keine << 0.0 << nichts;
}

void TestAsset::fixtures()
{
    QFETCH(QString, datei);
    QFETCH(std::optional<double>, dauer);
    QFETCH(double, toleranz);
    QFETCH(QStringList, eintraege);

    const Asset asset(daten(datei));
    const std::optional<double> d = asset.ladeDauer();
    const std::optional<QList<Asset::Eintrag>> m = asset.ladeMetadaten();
    // Comparing presence first makes `*dauer` valid below, since a failed check returns from the
    // test. A printed -1 means that no duration came back.
    QVERIFY2(d.has_value() == dauer.has_value(), qPrintable(QString::number(d.value_or(-1))));
    // Without a duration the tolerance is not used, so its 0.0 in those rows has no effect.
    if (d)
        QVERIFY2(std::abs(*d - *dauer) <= toleranz, qPrintable(QString::number(*d)));
    // Turning a missing list into text keeps it distinct from an empty one in the comparison.
    QCOMPARE(m ? beschreibe(*m) : QStringList{u"keine Metadaten"_qs}, eintraege);
}

void TestAsset::gebauteTags_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<bool>("lesbar");
    QTest::addColumn<QStringList>("eintraege");

    // The same bytes as the fixture picture, so that an entry can be described as "bild bild.png".
    const QByteArray png = inhalt(daten(u"bild.png"_qs));

    // The first frame holds nothing but its encoding byte and still yields an entry; the blanks
    // and tab of the second are not trimmed.
    QTest::newRow("empty and blank values are items")
        << id3v24(textFrame("TIT2", utf8, "") + textFrame("TPE1", utf8, " \t "))
        << true << QStringList{u"titel \"\""_qs, u"interpret \" \t \""_qs};
    QTest::newRow("later frames of a key stay in order")
        << id3v24(textFrame("TIT2", utf8, "Erster") + textFrame("TPE1", utf8, "A") + textFrame("TIT2", utf8, "Zweiter"))
        << true << QStringList{u"titel \"Erster\""_qs, u"interpret \"A\""_qs, u"titel \"Zweiter\""_qs};
    QTest::newRow("characters beyond the basic plane")
        << id3v24(textFrame("TIT2", utf8, u"Gitarre 🎸"_qs.toUtf8()) + textFrame("TPE1", utf16, alsUtf16(u"Ä🎹"_qs)))
        << true << QStringList{u"titel \"Gitarre 🎸\""_qs, u"interpret \"Ä🎹\""_qs};
    QTest::newRow("Latin-1") << id3v24(textFrame("TPE1", latin1, "M\xfcller")) << true
                             << QStringList{u"interpret \"Müller\""_qs};
    // Length 9 is 4 + 1 + 4, so the NUL between the values gets into the frame. The values come
    // back as one entry joined by a slash.
    QTest::newRow("several values in one frame")
        << id3v24(textFrame("TPE1", utf8, QByteArray("Eins\0Zwei", 9))) << true
        << QStringList{u"interpret \"Eins/Zwei\""_qs};
    // What replaces the broken bytes is left open by the star; required is one title with some
    // text.
    QTest::newRow("text that is not UTF-8")
        << id3v24(textFrame("TIT2", utf8, "\xff\xfe\xc3(\xed\xa0\x80z")) << true << QStringList{u"titel *"_qs};
    // "ohne Wert" differs from an empty text: the frame is known to exist but its content cannot
    // be given. The frame after it must still be read.
    QTest::newRow("an encrypted frame is an item without value")
        << id3v24(frame("TIT2", "\x03geheim", 0x04) + textFrame("TPE1", utf8, "Offen")) << true
        << QStringList{u"titel ohne Wert"_qs, u"interpret \"Offen\""_qs};
    // "kein Bild" is nine bytes and comes back with that size, undecoded. A picture frame without
    // data still counts as an entry.
    QTest::newRow("any picture type, any bytes")
        << id3v24(bildFrame(0, png) + bildFrame(3, "kein Bild") + bildFrame(3, {})) << true
        << QStringList{u"bild bild.png"_qs, u"bild 9 Bytes"_qs, u"bild ohne Wert"_qs};
    QTest::newRow("other frames are no items")
        << id3v24(textFrame("TALB", utf8, "Album") + textFrame("TPE2", utf8, "Band") + textFrame("TIT2", utf8, "T"))
        << true << QStringList{u"titel \"T\""_qs};
    // The frame claims 100,000 bytes, stored as 00 06 0D 20, inside a tag of 32 bytes. The artist
    // before it is kept and the audio behind the tag still gives a duration.
    QTest::newRow("a frame larger than its tag ends the tag")
        << id3v24(textFrame("TPE1", utf8, "Vorher") + frame("TIT2", "\x03kurz", 0, 100000)) << true
        << QStringList{u"interpret \"Vorher\""_qs};
    // The size is the largest that the header can store. Since no metadata is expected, the empty
    // list in this row is not compared.
    QTest::newRow("a tag larger than the file") << id3v24(textFrame("TIT2", utf8, "T"), 0x0fffffff) << false
                                                << QStringList{};
}

// Each tag goes in front of an MP3's audio, so only the tag differs from a readable file.
void TestAsset::gebauteTags()
{
    QFETCH(QByteArray, tag);
    QFETCH(bool, lesbar);
    QFETCH(QStringList, eintraege);

    Baum baum;
    baum.lege(u"gebaut.mp3"_qs, tag + inhalt(daten(u"ohne-tags.mp3"_qs)));
    const Asset asset(baum.pfad(u"gebaut.mp3"_qs));
    const std::optional<QList<Asset::Eintrag>> m = asset.ladeMetadaten();
    // Both answers must be present or missing together, so a broken tag may not leave a duration
    // behind.
    QCOMPARE(asset.ladeDauer().has_value(), lesbar);
    QCOMPARE(m.has_value(), lesbar);
    // passt() is used in place of QCOMPARE because of the star; the message therefore prints the
    // actual entries.
    if (m)
        QVERIFY2(passt(beschreibe(*m), eintraege), qPrintable(beschreibe(*m).join(u" | "_qs)));
}

// The table holds no expected values: falscheEndung() takes them from the same file under its own
// name.
void TestAsset::falscheEndung_data()
{
    QTest::addColumn<QString>("datei");
    QTest::addColumn<QString>("name");

    QTest::newRow("FLAC named .mp3") << u"tags.flac"_qs << u"x.mp3"_qs;
    QTest::newRow("M4A named .mp3") << u"tags.m4a"_qs << u"x.mp3"_qs;
    QTest::newRow("MP3 named .flac") << u"id3v2-mit-bild.mp3"_qs << u"x.flac"_qs;
    QTest::newRow("MP3 named .m4a") << u"id3v2-mit-bild.mp3"_qs << u"x.m4a"_qs;
    QTest::newRow("WAV named .aiff") << u"id3-und-info.wav"_qs << u"x.aiff"_qs;
    QTest::newRow("AIFF named .wav") << u"tags.aiff"_qs << u"x.wav"_qs;
    QTest::newRow("CAF named .m4a") << u"alaw.caf"_qs << u"x.m4a"_qs;
    QTest::newRow("FLAC named .caf") << u"tags.flac"_qs << u"x.caf"_qs;
    QTest::newRow("raw AAC named .mp3") << u"adts-mit-id3.aac"_qs << u"x.mp3"_qs;
    QTest::newRow("AIFF with text chunks named .m4a") << u"namen.aiff"_qs << u"x.m4a"_qs;
    QTest::newRow("MP3 without extension") << u"id3v2-mit-bild.mp3"_qs << u"x"_qs;
    QTest::newRow("ID3v1 MP3 named .txt") << u"id3v1.mp3"_qs << u"x.txt"_qs;
    QTest::newRow("Ogg Vorbis named .mp3") << u"tags.ogg"_qs << u"x.mp3"_qs;
    QTest::newRow("Opus named .ogg") << u"tags.opus"_qs << u"x.ogg"_qs;
    QTest::newRow("FLAC in Ogg named .flac") << u"flac.oga"_qs << u"x.flac"_qs;
    QTest::newRow("FLAC named .oga") << u"tags.flac"_qs << u"x.oga"_qs;
    QTest::newRow("WavPack named .mp3") << u"tags.wv"_qs << u"x.mp3"_qs;
    QTest::newRow("Musepack named .wv") << u"tags.mpc"_qs << u"x.wv"_qs;
    QTest::newRow("Monkey's Audio named .mpc") << u"tags.ape"_qs << u"x.mpc"_qs;
    QTest::newRow("WMA named .m4a") << u"tags.wma"_qs << u"x.m4a"_qs;
    // Its ID3v2 tag in front must not make it an MP3.
    QTest::newRow("TTA named .mp3") << u"tags.tta"_qs << u"x.mp3"_qs;
    QTest::newRow("ALAC named .mp3") << u"alac.m4a"_qs << u"x.mp3"_qs;
    QTest::newRow("MP3 named .opus") << u"id3v2-mit-bild.mp3"_qs << u"x.opus"_qs;
    QTest::newRow("MP3 named .wma") << u"id3v2-mit-bild.mp3"_qs << u"x.wma"_qs;
    QTest::newRow("M4A named .wv") << u"tags.m4a"_qs << u"x.wv"_qs;
    QTest::newRow("Speex without extension") << u"tags.spx"_qs << u"x"_qs;
}

// A file is read for what it is, whatever its name says.
void TestAsset::falscheEndung()
{
    QFETCH(QString, datei);
    QFETCH(QString, name);

    Baum baum;
    baum.lege(name, inhalt(daten(datei)));
    const QStringList richtig = ergebnis(daten(datei));
    // Without this check the test would also pass if the file were unreadable under both names.
    // Only metadata is asked for, because raw AAC has no duration even when read correctly.
    QVERIFY(!richtig.contains(u"keine Metadaten"_qs));
    QCOMPARE(ergebnis(baum.pfad(name)), richtig);
}

void TestAsset::rauschenMitJederEndung()
{
    Baum baum;
    const QByteArray rauschen = inhalt(daten(u"muell.mp3"_qs));
    for (const char* endung : {"mp3", "m4a", "flac", "wav", "aiff", "aif", "caf", "aac", "mp2", "m4b"}) {
        const QString name = u"rauschen."_qs + QLatin1StringView(endung);
        baum.lege(name, rauschen);
        // The extra parentheses keep the macro from taking the comma inside the braces as one
        // between its arguments.
        QCOMPARE(ergebnis(baum.pfad(name)), (QStringList{u"keine Dauer"_qs, u"keine Metadaten"_qs}));
    }
}

// Sizes in a box header that point far beyond the file, or wrap round when added to the position:
// reading must end at once with nothing, not go back to the start and round for ever.
void TestAsset::unmoeglicheGroessen_data()
{
    QTest::addColumn<QByteArray>("inhalt");
    // A valid first box of 16 bytes, its size field included, so the broken box starts at position
    // 16.
    const QByteArray ftyp = QByteArray::fromHex("00000010") + "ftypM4A " + QByteArray(4, '\0');
    // A 32-bit size of 1 announces that the real size follows the type as 64 bits. Added to
    // position 16, this one overflows a signed 64-bit number.
    QTest::newRow("64-bit size near the limit")
        << ftyp + QByteArray::fromHex("00000001") + "moov" + QByteArray::fromHex("7fffffffffffffff")
               + QByteArray(64, '\0');
    // As a signed number this size is -1; unsigned, 16 plus it wraps to 15. Either way the next
    // position would lie before the box itself.
    QTest::newRow("64-bit size of all ones")
        << ftyp + QByteArray::fromHex("00000001") + "moov" + QByteArray::fromHex("ffffffffffffffff")
               + QByteArray(64, '\0');
    // 16 + 0xfffffff0 is exactly 2^32, which is 0 in 32-bit arithmetic: the start of the file
    // again.
    QTest::newRow("32-bit size beyond the file")
        << ftyp + QByteArray::fromHex("fffffff0") + "moov" + QByteArray(64, '\0');
}

void TestAsset::unmoeglicheGroessen()
{
    // Within this function the fetched variable hides the helper inhalt(), which cannot be called
    // here.
    QFETCH(QByteArray, inhalt);
    Baum baum;
    baum.lege(u"kaputt.m4a"_qs, inhalt);
    QCOMPARE(ergebnis(baum.pfad(u"kaputt.m4a"_qs)), (QStringList{u"keine Dauer"_qs, u"keine Metadaten"_qs}));
}

// A CAF of 16-bit mono PCM at 8 kHz whose packet table claims `frames` valid frames.
QByteArray cafMitFrames(qint64 frames)
{
    // Writes the lowest `bytes` bytes of `wert`, highest first: be(16, 4) gives 00 00 00 10.
    auto be = [](quint64 wert, int bytes) {
        QByteArray b;
        for (int i = bytes - 1; i >= 0; --i)
            b.append(char((wert >> (8 * i)) & 0xff));
        return b;
    };
    // The size is 64 bits wide and counts the content only, not the twelve bytes of type and size
    // before it.
    auto chunk = [&be](const char* typ, const QByteArray& inhalt) -> QByteArray {
        return typ + be(quint64(inhalt.size()), 8) + inhalt;
    };
    // The sample rate is stored as the bit pattern of a double, hence the bit_cast. After the
    // format and its flags come 2 bytes per packet, 1 frame per packet, 1 channel and 16 bits per
    // sample, 32 bytes in all.
    const QByteArray desc = be(std::bit_cast<quint64>(8000.0), 8) + "lpcm" + be(0xc, 4) + be(2, 4) + be(1, 4) + be(1, 4)
        + be(16, 4);
    // With one frame per packet, the packet count equals the frame count. The two zeros are
    // priming and remainder frames, so nothing is taken off the valid frames.
    const QByteArray pakt = be(quint64(frames), 8) + be(quint64(frames), 8) + be(0, 4) + be(0, 4);
    // The data chunk is a 4-byte edit count and 1,600 bytes of silence, which is 800 frames or 0.1
    // s. A longer duration can therefore only come from the packet table.
    return QByteArray("caff\x00\x01\x00\x00", 8) + chunk("desc", desc) + chunk("pakt", pakt)
        + chunk("data", QByteArray(4 + 1600, '\0'));
}

// A header may claim any length: beyond a day it counts as unknown (0), and the title's tags are
// still read. It used to reach the desktop as a length of -9223372036854775808.
void TestAsset::dauerHoechstensEinTag_data()
{
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<double>("dauer");
    QTest::newRow("2^63 - 1 frames") << std::numeric_limits<qint64>::max() << 0.0;
    // The factor 8000 must stay equal to the sample rate in cafMitFrames(). With the next row this
    // sets the limit: 86,400 s still counts, 86,401 s does not.
    QTest::newRow("a day and a second") << qint64(86'401) * 8000 << 0.0;
    QTest::newRow("exactly a day") << qint64(86'400) * 8000 << 86'400.0;
    QTest::newRow("two hours") << qint64(7200) * 8000 << 7200.0;
}

void TestAsset::dauerHoechstensEinTag()
{
    QFETCH(qint64, frames);
    QFETCH(double, dauer);
    Baum baum;
    baum.lege(u"lang.caf"_qs, cafMitFrames(frames));
    const Asset asset(baum.pfad(u"lang.caf"_qs));
    // The duration must be present even when it is 0. Exact comparison works because the expected
    // quotients are whole numbers.
    QCOMPARE(asset.ladeDauer(), std::optional(dauer));
    QVERIFY(asset.ladeMetadaten());
}

// A link is read as what it points to; a dangling link is missing; a named pipe is no audio and must
// not block the reader, which would wait for a writer forever.
void TestAsset::verweiseUndRohre()
{
    Baum baum;
    QVERIFY(QFile::link(daten(u"tags.flac"_qs), baum.pfad(u"verweis.flac"_qs)));
    QCOMPARE(ergebnis(baum.pfad(u"verweis.flac"_qs)), ergebnis(daten(u"tags.flac"_qs)));

    const QStringList nichts{u"keine Dauer"_qs, u"keine Metadaten"_qs};
    // weg.mp3 is not created, so the link leads nowhere.
    QVERIFY(QFile::link(baum.pfad(u"weg.mp3"_qs), baum.pfad(u"ins-leere.mp3"_qs)));
    QCOMPARE(ergebnis(baum.pfad(u"ins-leere.mp3"_qs)), nichts);
    // No one opens the pipe for writing, so a reader that opened it and waited would hang the test
    // instead of failing it.
    QCOMPARE(::mkfifo(QFile::encodeName(baum.pfad(u"rohr.mp3"_qs)).constData(), 0600), 0);
    QCOMPARE(ergebnis(baum.pfad(u"rohr.mp3"_qs)), nichts);
}

// Every fixture cut short at many lengths: no crash, a file with a duration has metadata too, and a
// cut never makes a file longer.
void TestAsset::abgeschnitteneDateien()
{
    Baum baum;
    // A prime step meets every kind of boundary (headers, chunk sizes, frames) somewhere.
    const qsizetype schritt = 53;
    for (const QString& name : audioFixtures()) {
        const QByteArray ganz = inhalt(daten(name));
        // Empty for fixtures such as noise or raw AAC; no cut of those may then have a duration
        // either.
        const std::optional<double> voll = Asset(daten(name)).ladeDauer();
        // Keeps the extension and uses one path for all lengths of a fixture; each length gets a
        // new Asset.
        const QString ziel = u"stueck."_qs + QFileInfo(name).suffix();
        // The first 64 lengths, 0 included, are tried one by one, since headers sit there; then it
        // goes on 64, 117, 170. The full length is not tried, and an empty fixture skips the loop.
        for (qsizetype n = 0; n < ganz.size(); n += n < 64 ? 1 : schritt) {
            baum.lege(ziel, ganz.first(n));
            const Asset a(baum.pfad(ziel));
            const std::optional<double> d = a.ladeDauer();
            const QString wo = name + u" bei "_qs + QString::number(n);
            // Holds in one direction only: metadata without a duration is allowed, as with raw
            // AAC.
            QVERIFY2(!d || a.ladeMetadaten().has_value(), qPrintable(wo));
            if (d) {
                QVERIFY2(std::isfinite(*d) && *d >= 0, qPrintable(wo));
                // `voll` is tested before it is dereferenced. The extra millisecond leaves room
                // for rounding.
                QVERIFY2(voll && *d <= *voll + 0.001, qPrintable(wo + u' ' + QString::number(*d)));
            }
        }
    }
}

// Pool threads read different files at once; every read gives what a read on its own gives.
void TestAsset::gleichzeitig()
{
    QStringList pfade;
    for (const QString& name : audioFixtures())
        pfade.append(daten(name));
    // The references are read one after another before the pool starts, so overlapping reads
    // cannot spoil them. Later the hash is only looked up, and only in this thread.
    QHash<QString, QStringList> einzeln;
    for (const QString& p : pfade)
        einzeln.insert(p, ergebnis(p));

    QStringList viele;
    const int runden = 20;
    // Repeating the whole list keeps different files next to each other in the queue, while the
    // same file may still be open in several threads.
    for (int i = 0; i < runden; ++i)
        viele += pfade;
    QThreadPool pool;
    pool.setMaxThreadCount(8); // more threads than cores, so reads overlap
    // Returns when the last read is done and keeps the order of the input, so result i belongs to
    // viele[i].
    const QList<QStringList> ergebnisse = QtConcurrent::blockingMapped<QList<QStringList>>(&pool, viele, ergebnis);
    QCOMPARE(ergebnisse.size(), viele.size());
    // The repeats of a path are checked against the same single reference.
    for (qsizetype i = 0; i < viele.size(); ++i)
        QCOMPARE(ergebnisse[i], einzeln.value(viele[i]));
}

// A QCoreApplication is enough, as decoding a QImage needs no GUI application. The .moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
KLANGOR_TEST_MAIN(QCoreApplication, TestAsset)
#include "tst_asset.moc"
