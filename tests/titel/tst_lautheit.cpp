// Loudness levelling: the gains and peaks read from every tag style (one fixture each, made by
// tests/daten/erzeugen.sh), the texts taggers write, which gain each mode plays with and shuffle,
// how far a peak lowers it, and the stored mode.

#include "gemeinsam/TestUmgebung.h"

#include "spieler/Angleichen.h"
#include "titel/Lautheit.h"

#include <QTemporaryDir>
#include <QtTest>

using Lautheit::Werte;
using Wert = std::optional<double>;

namespace {

// The fixture folder is joined to the name by string literal concatenation, so KLANGOR_TESTDATEN
// has to be a literal itself. Nothing checks here that the file exists; kaputteDateien_data relies
// on that to name a path that is missing.
QString datei(const QString& name)
{
    return QStringLiteral(KLANGOR_TESTDATEN "/") + name;
}

// Absent is not the same as 0.0: the Opus row of tagstile_data expects an album gain of exactly
// 0.0 beside two absent peaks.
const Wert keiner = std::nullopt;

QString alsText(const Wert& w)
{
    return w ? QString::number(*w, 'f', 4) : QStringLiteral("keiner");
}

QString alsText(const Werte& w)
{
    return QStringLiteral("TG %1 TP %2 AG %3 AP %4")
        .arg(alsText(w.titelGain), alsText(w.titelSpitze), alsText(w.albumGain), alsText(w.albumSpitze));
}

// The presence of both is compared first, so !a afterwards means that both are empty, and the
// dereference is reached with two values. keiner against 0.0 is therefore unequal. The tolerance
// absorbs rounding from text, from float or from a division.
bool gleich(const Wert& a, const Wert& b)
{
    return a.has_value() == b.has_value() && (!a || std::abs(*a - *b) < 1e-6);
}

bool gleich(const Werte& a, const Werte& b)
{
    return gleich(a.titelGain, b.titelGain) && gleich(a.titelSpitze, b.titelSpitze)
        && gleich(a.albumGain, b.albumGain) && gleich(a.albumSpitze, b.albumSpitze);
}

} // namespace

// The _data functions store these types in columns and QFETCH takes them out again, which needs
// them known as metatypes. The macro has to stand at global scope, outside the unnamed namespace
// above.
Q_DECLARE_METATYPE(Werte)
Q_DECLARE_METATYPE(Wert)
Q_DECLARE_METATYPE(Angleichen)
Q_DECLARE_METATYPE(Gainart)

class TestLautheit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // QtTest calls a slot ending in _data first, then runs its namesake once for each row. The two
    // must agree on column names and types, since QFETCH looks a column up by its name at run
    // time.
    void tagstile_data();
    void tagstile();
    void kaputteDateien_data();
    void kaputteDateien();

    void gainTexte_data();
    void gainTexte();
    void spitzenTexte_data();
    void spitzenTexte();
    void r128Texte_data();
    void r128Texte();

    void modusUndZufall_data();
    void modusUndZufall();
    void pegel_data();
    void pegel();
    void gespeicherterModus_data();
    void gespeicherterModus();
};

// QtTest runs this before the tests and skips them if it fails. A missing fixture folder is thus
// reported once, with its path, instead of as a wrong gain in row after row.
void TestLautheit::initTestCase()
{
    QVERIFY2(QFileInfo::exists(datei(u"lautheit/id3v2.mp3"_qs)), KLANGOR_TESTDATEN);
}

void TestLautheit::tagstile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Werte>("erwartet");
    // The four numbers are title gain, title peak, album gain and album peak; gains are in dB,
    // peaks are linear with 1.0 as full scale.
    QTest::newRow("ID3v2 TXXX") << u"lautheit/id3v2.mp3"_qs << Werte{-6.0, 0.5, -3.5, 0.7};
    QTest::newRow("ID3v2 TXXX, klein geschrieben") << u"lautheit/id3v2-klein.mp3"_qs << Werte{2.5, 0.25, keiner, keiner};
    QTest::newRow("APEv2 auf MP3") << u"lautheit/ape.mp3"_qs << Werte{-4.2, 0.8, -5.1, keiner};
    QTest::newRow("Vorbis-Kommentar in FLAC") << u"lautheit/vorbis.flac"_qs << Werte{-7.0, 0.9, -6.0, 0.95};
    QTest::newRow("Vorbis-Kommentar in Ogg") << u"lautheit/vorbis.ogg"_qs << Werte{1.25, 0.5, keiner, keiner};
    // -2816 / 256 = -11 dB below -23 LUFS, 5 dB more at the ReplayGain reference.
    QTest::newRow("Opus R128") << u"lautheit/r128.opus"_qs << Werte{-6.0, keiner, 0.0, keiner};
    QTest::newRow("MP4 freeform") << u"lautheit/freiform.m4a"_qs << Werte{-8.0, 0.6, -7.5, keiner};
    QTest::newRow("ASF-Attribut") << u"lautheit/asf.wma"_qs << Werte{-2.0, 0.4, keiner, keiner};
    QTest::newRow("APEv2 in WavPack") << u"lautheit/ape.wv"_qs << Werte{-9.0, 0.3, -8.0, 0.35};
    // One value that can be read survives beside others that cannot: the album gain of -3 dB is
    // expected although the remaining three are absent.
    QTest::newRow("unlesbare Werte") << u"lautheit/unlesbar.flac"_qs << Werte{keiner, keiner, -3.0, keiner};
    QTest::newRow("MP3 ohne Tags") << u"ohne-tags.mp3"_qs << Werte{};
    // Tags without a gain must give four absent values, not 0 dB, because pegelFuer falls back
    // from one gain to the other by what is absent.
    QTest::newRow("MP3 mit Tags ohne Gain") << u"id3v2-mit-bild.mp3"_qs << Werte{};
    QTest::newRow("FLAC ohne Gain") << u"tags.flac"_qs << Werte{};
    QTest::newRow("M4A ohne Gain") << u"tags.m4a"_qs << Werte{};
}

void TestLautheit::tagstile()
{
    QFETCH(QString, name);
    QFETCH(Werte, erwartet);
    const Werte gelesen = Lautheit::lies(datei(name));
    QVERIFY2(gleich(gelesen, erwartet), qPrintable(alsText(gelesen) + u" statt "_qs + alsText(erwartet)));
}

// Files that are no audio, or gone, read as without gains and do not stop the reader.
void TestLautheit::kaputteDateien_data()
{
    QTest::addColumn<QString>("pfad");
    QTest::newRow("leer") << datei(u"leer.mp3"_qs);
    QTest::newRow("Müll") << datei(u"muell.mp3"_qs);
    QTest::newRow("im Tag abgeschnitten") << datei(u"abgeschnitten-im-tag.mp3"_qs);
    QTest::newRow("fehlt") << datei(u"lautheit/gibt-es-nicht.mp3"_qs);
    // A folder exists and has a name like a file's, so a test for existence alone would let it
    // through to the reader.
    QTest::newRow("Ordner") << datei(u"lautheit"_qs);
}

void TestLautheit::kaputteDateien()
{
    QFETCH(QString, pfad);
    QVERIFY(gleich(Lautheit::lies(pfad), Werte{}));
}

void TestLautheit::gainTexte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Wert>("erwartet");
    QTest::newRow("mit Einheit") << u"-6.02 dB"_qs << Wert(-6.02);
    QTest::newRow("Pluszeichen") << u"+3.50 dB"_qs << Wert(3.5);
    QTest::newRow("ohne Einheit") << u"-1.5"_qs << Wert(-1.5);
    QTest::newRow("Einheit klein, ohne Abstand") << u"2.1db"_qs << Wert(2.1);
    // The comma counts as a decimal point whatever the locale: "-6,5 dB" gives -6.5, not -6 with a
    // rest.
    QTest::newRow("Dezimalkomma") << u"-6,5 dB"_qs << Wert(-6.5);
    QTest::newRow("ganze Zahl") << u"4 dB"_qs << Wert(4.0);
    QTest::newRow("Leerraum") << u"  -0.75 dB  "_qs << Wert(-0.75);
    QTest::newRow("leer") << QString() << keiner;
    QTest::newRow("nur Einheit") << u"dB"_qs << keiner;
    QTest::newRow("Wort") << u"laut"_qs << keiner;
    // The whole text has to be used up by number and unit. A parser stopping at the first foreign
    // character would return -6 here and in the next row.
    QTest::newRow("Zahl mit Rest") << u"-6 dB!"_qs << keiner;
    QTest::newRow("zwei Zahlen") << u"-6 -3"_qs << keiner;
    // Common number parsers accept "nan" and "inf" as doubles. Let through, they would spoil the
    // later arithmetic on the level.
    QTest::newRow("nan") << u"nan"_qs << keiner;
    QTest::newRow("inf") << u"inf dB"_qs << keiner;
    // The number is well formed but beyond the range of a double, which ends near 1.8e308.
    QTest::newRow("Exponent") << u"1e400"_qs << keiner;
    QTest::newRow("zu groß") << u"+99 dB"_qs << keiner;
    // The lower bound is inclusive, so -60 itself is still a gain.
    QTest::newRow("Grenze") << u"-60 dB"_qs << Wert(-60.0);
}

void TestLautheit::gainTexte()
{
    QFETCH(QString, text);
    QFETCH(Wert, erwartet);
    const Wert gelesen = Lautheit::gainAusText(text);
    QVERIFY2(gleich(gelesen, erwartet), qPrintable(alsText(gelesen)));
}

void TestLautheit::spitzenTexte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Wert>("erwartet");
    QTest::newRow("üblich") << u"0.988553"_qs << Wert(0.988553);
    // Peaks above full scale are kept and not cut to 1.0; pegelFuer needs the excess to lower the
    // title far enough.
    QTest::newRow("über Vollaussteuerung") << u"1.25"_qs << Wert(1.25);
    QTest::newRow("Komma") << u"0,5"_qs << Wert(0.5);
    // The headroom is -20 * log10(peak), which has no finite value for 0, so a zero peak reads as
    // absent.
    QTest::newRow("null") << u"0"_qs << keiner;
    QTest::newRow("negativ") << u"-1"_qs << keiner;
    QTest::newRow("mit Einheit") << u"0.5 dB"_qs << keiner;
    QTest::newRow("leer") << QString() << keiner;
}

void TestLautheit::spitzenTexte()
{
    QFETCH(QString, text);
    QFETCH(Wert, erwartet);
    const Wert gelesen = Lautheit::spitzeAusText(text);
    QVERIFY2(gleich(gelesen, erwartet), qPrintable(alsText(gelesen)));
}

void TestLautheit::r128Texte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Wert>("erwartet");
    // The text is a whole number of 1/256 dB, and 5 dB are added for the ReplayGain reference: 0 /
    // 256 + 5 = 5, and 512 / 256 + 5 = 7.
    QTest::newRow("null: -23 LUFS") << u"0"_qs << Wert(5.0);
    QTest::newRow("leiser") << u"-2816"_qs << Wert(-6.0);
    QTest::newRow("lauter") << u"512"_qs << Wert(7.0);
    // Both ends of a signed 16-bit number are tried: -32768 / 256 + 5 = -123 is accepted, 32768 in
    // the next row is one too many.
    QTest::newRow("kleinster") << u"-32768"_qs << Wert(-123.0);
    QTest::newRow("zu groß") << u"32768"_qs << keiner;
    QTest::newRow("Bruch") << u"-2816.5"_qs << keiner;
    QTest::newRow("in dB") << u"-6 dB"_qs << keiner;
    QTest::newRow("leer") << QString() << keiner;
}

void TestLautheit::r128Texte()
{
    QFETCH(QString, text);
    QFETCH(Wert, erwartet);
    const Wert gelesen = Lautheit::r128AusText(text);
    QVERIFY2(gleich(gelesen, erwartet), qPrintable(alsText(gelesen)));
}

void TestLautheit::modusUndZufall_data()
{
    QTest::addColumn<Angleichen>("modus");
    QTest::addColumn<bool>("zufall");
    QTest::addColumn<Gainart>("erwartet");
    QTest::newRow("aus, der Reihe nach") << Angleichen::aus << false << Gainart::keine;
    QTest::newRow("aus, gemischt") << Angleichen::aus << true << Gainart::keine;
    QTest::newRow("Titel, der Reihe nach") << Angleichen::titel << false << Gainart::titel;
    QTest::newRow("Titel, gemischt") << Angleichen::titel << true << Gainart::titel;
    QTest::newRow("Album, der Reihe nach") << Angleichen::album << false << Gainart::album;
    QTest::newRow("Album, gemischt") << Angleichen::album << true << Gainart::album;
    // Shuffle matters in the automatic mode alone: in order the album gain applies, which keeps
    // the differences between an album's titles, and mixed the title gain.
    QTest::newRow("automatisch, der Reihe nach") << Angleichen::automatisch << false << Gainart::album;
    QTest::newRow("automatisch, gemischt") << Angleichen::automatisch << true << Gainart::titel;
}

void TestLautheit::modusUndZufall()
{
    QFETCH(Angleichen, modus);
    QFETCH(bool, zufall);
    QFETCH(Gainart, erwartet);
    QCOMPARE(gainartFuer(modus, zufall), erwartet);
}

void TestLautheit::pegel_data()
{
    QTest::addColumn<Werte>("werte");
    QTest::addColumn<Gainart>("art");
    QTest::addColumn<double>("erwartet");
    const Werte voll{-6.0, 0.5, -3.5, 0.7};
    QTest::newRow("Titel") << voll << Gainart::titel << -6.0;
    QTest::newRow("Album") << voll << Gainart::album << -3.5;
    QTest::newRow("keine") << voll << Gainart::keine << 0.0;
    QTest::newRow("ohne Tags, Titel") << Werte{} << Gainart::titel << 0.0;
    QTest::newRow("ohne Tags, Album") << Werte{} << Gainart::album << 0.0;
    // A missing gain is replaced by the other kind in either direction, so a file with one pair of
    // tags is levelled in both modes.
    QTest::newRow("Album fehlt: Titel") << Werte{-4.0, 0.5, keiner, keiner} << Gainart::album << -4.0;
    QTest::newRow("Titel fehlt: Album") << Werte{keiner, keiner, -2.0, 0.5} << Gainart::titel << -2.0;
    // A peak of 0.25 leaves 12.04 dB of headroom; 0.5 leaves 6.02 dB.
    QTest::newRow("Anhebung mit Platz") << Werte{3.0, 0.25, keiner, keiner} << Gainart::titel << 3.0;
    // A gain of 9 dB exceeds the headroom of a 0.5 peak, so the result stops at 6.02 dB, where the
    // peak just reaches full scale.
    QTest::newRow("Anhebung bis zur Spitze") << Werte{9.0, 0.5, keiner, keiner} << Gainart::titel
                                             << -20.0 * std::log10(0.5);
    // The limit also applies to cuts: a peak of 1.5 needs -3.52 dB to fit, more than the -1 dB of
    // the tag.
    QTest::newRow("Spitze über Vollaussteuerung") << Werte{-1.0, 1.5, keiner, keiner} << Gainart::titel
                                                  << -20.0 * std::log10(1.5);
    // Without a peak the headroom is unknown, so a boost is dropped to 0 dB, while the cut in the
    // next row is applied in full.
    QTest::newRow("Anhebung ohne Spitze") << Werte{4.0, keiner, keiner, keiner} << Gainart::titel << 0.0;
    QTest::newRow("Absenkung ohne Spitze") << Werte{-4.0, keiner, keiner, keiner} << Gainart::titel << -4.0;
    // The album's own peak of 0.6 leaves 4.44 dB and limits the 6 dB. The title's peak of 0.3
    // would leave 10.46 dB and let them pass.
    QTest::newRow("Album mit Albumspitze") << Werte{2.0, 0.3, 6.0, 0.6} << Gainart::album
                                           << -20.0 * std::log10(0.6);
    // With the album peak absent the title's stands in, and 10.46 dB of headroom admit the full 6
    // dB. Without that fallback the boost would be dropped, as in the row without a peak.
    QTest::newRow("Album mit Titelspitze") << Werte{2.0, 0.3, 6.0, keiner} << Gainart::album << 6.0;
}

void TestLautheit::pegel()
{
    QFETCH(Werte, werte);
    QFETCH(Gainart, art);
    QFETCH(double, erwartet);
    QVERIFY2(std::abs(pegelFuer(werte, art) - erwartet) < 1e-9, qPrintable(QString::number(pegelFuer(werte, art))));
}

void TestLautheit::gespeicherterModus_data()
{
    QTest::addColumn<QVariant>("gespeichert");
    QTest::addColumn<Angleichen>("erwartet");
    QTest::newRow("fehlt") << QVariant() << Angleichen::automatisch;
    QTest::newRow("0") << QVariant(0) << Angleichen::aus;
    QTest::newRow("1") << QVariant(1) << Angleichen::titel;
    QTest::newRow("2") << QVariant(2) << Angleichen::album;
    QTest::newRow("3") << QVariant(3) << Angleichen::automatisch;
    // A settings file hands numbers back as text, so "1" has to mean the same as the number 1.
    QTest::newRow("Text aus der Datei") << QVariant(u"1"_qs) << Angleichen::titel;
    QTest::newRow("4") << QVariant(4) << Angleichen::automatisch;
    QTest::newRow("-1") << QVariant(-1) << Angleichen::automatisch;
    // A fraction is neither cut nor rounded to a neighbouring mode; it reads as the default, like
    // the numbers outside 0 to 3.
    QTest::newRow("Bruch") << QVariant(u"1.5"_qs) << Angleichen::automatisch;
    // Far beyond the range of an int, so converting it without a check of the range would be
    // undefined.
    QTest::newRow("riesig") << QVariant(u"1e300"_qs) << Angleichen::automatisch;
    QTest::newRow("Wort") << QVariant(u"album"_qs) << Angleichen::automatisch;
    QTest::newRow("Liste") << QVariant(QStringList{u"1"_qs, u"2"_qs}) << Angleichen::automatisch;
}

void TestLautheit::gespeicherterModus()
{
    QFETCH(QVariant, gespeichert);
    QFETCH(Angleichen, erwartet);
    QCOMPARE(angleichenAus(gespeichert), erwartet);
}

KLANGOR_TEST_MAIN(QCoreApplication, TestLautheit)
#include "tst_lautheit.moc"
