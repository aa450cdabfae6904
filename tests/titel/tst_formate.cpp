#include "gemeinsam/Baum.h"
#include "gemeinsam/Eintraege.h"
#include "gemeinsam/TestUmgebung.h"

#include "titel/Asset.h"

#include <QtTest>

#include <cmath>

// The open formats of Linux collections: each reader's tags, length and cover, and the reading by
// content when a file's name says another format.

Q_DECLARE_METATYPE(std::optional<double>)

class TestFormate : public QObject
{
    Q_OBJECT

private slots:
    void formate_data();
    void formate();
    void rauschenMitJederEndung();
    void asfKopfOhneHalt_data();
    void asfKopfOhneHalt();
};

void TestFormate::formate_data()
{
    QTest::addColumn<QString>("datei");
    QTest::addColumn<double>("dauer");
    QTest::addColumn<double>("toleranz");
    QTest::addColumn<QStringList>("eintraege");

    // Lossy encoders add a few frames of padding, Opus its pre-skip; lossless files are exact.
    const double verlustbehaftet = 0.1;
    const double genau = 0.001;
    const auto mit = [](const char* titel, const char* interpret, bool bild = true) {
        QStringList r{u"titel \""_qs + QString::fromUtf8(titel) + u'"',
                      u"interpret \""_qs + QString::fromUtf8(interpret) + u'"'};
        if (bild)
            r.append(u"bild bild.png"_qs);
        return r;
    };

    QTest::newRow("Ogg Vorbis: comments, METADATA_BLOCK_PICTURE")
        << u"tags.ogg"_qs << 1.0 << verlustbehaftet << mit("Vorbis-Titel", "Vorbis-Interpret");
    QTest::newRow("Ogg Vorbis: the older COVERART")
        << u"coverart.ogg"_qs << 1.0 << verlustbehaftet << mit("Alter Vorbis-Titel", "Vorbis-Interpret");
    QTest::newRow("Ogg Opus") << u"tags.opus"_qs << 1.0 << verlustbehaftet << mit("Opus-Titel", "Opus-Interpret");
    QTest::newRow("Ogg Speex, no cover")
        << u"tags.spx"_qs << 1.0 << verlustbehaftet << mit("Speex-Titel", "Speex-Interpret", false);
    QTest::newRow("FLAC in Ogg")
        << u"flac.oga"_qs << 1.0 << genau << mit("Ogg-FLAC-Titel", "Ogg-FLAC-Interpret");
    QTest::newRow("WavPack: APEv2 with Cover Art (Front)")
        << u"tags.wv"_qs << 1.0 << genau << mit("WavPack-Titel", "WavPack-Interpret");
    QTest::newRow("Musepack") << u"tags.mpc"_qs << 1.0 << verlustbehaftet
                              << mit("Musepack-Titel", "Musepack-Interpret");
    QTest::newRow("Monkey's Audio") << u"tags.ape"_qs << 1.0 << genau << mit("APE-Titel", "APE-Interpret");
    QTest::newRow("WMA: content description, WM/Picture")
        << u"tags.wma"_qs << 1.0 << verlustbehaftet << mit("WMA-Titel", "WMA-Interpret");
    QTest::newRow("TTA behind an ID3v2 tag")
        << u"tags.tta"_qs << 1.0 << genau << mit("Der Titel", "Der Interpret");
    QTest::newRow("M4B") << u"tags.m4b"_qs << 1.0 << verlustbehaftet << mit("Hörbuch-Titel", "M4B-Interpret");
    QTest::newRow("ALAC in MP4")
        << u"alac.m4a"_qs << 1.0 << genau << mit("ALAC-Titel", "ALAC-Interpret", false);
}

void TestFormate::formate()
{
    QFETCH(QString, datei);
    QFETCH(double, dauer);
    QFETCH(double, toleranz);
    QFETCH(QStringList, eintraege);

    const Asset asset(daten(datei));
    const std::optional<double> d = asset.ladeDauer();
    QVERIFY2(d && std::abs(*d - dauer) <= toleranz, qPrintable(QString::number(d.value_or(-1))));
    const std::optional<QList<Asset::Eintrag>> m = asset.ladeMetadaten();
    QVERIFY(m);
    QCOMPARE(beschreibe(*m), eintraege);
}

// Noise under every new name is no audio. Noise behind the first bytes of each container reads
// as whatever its header claims (a Musepack SV7 header is only a version byte and numbers), with a
// length of at most a day, at once.
void TestFormate::rauschenMitJederEndung()
{
    Baum baum;
    const QByteArray rauschen = inhalt(daten(u"muell.mp3"_qs));
    const QList<QByteArray> anfaenge{"OggS", "wvpk", "MAC ", "MPCK", "MP+", "TTA1", "fLaC",
                                     QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c")};
    for (const char* endung : {"ogg", "oga", "opus", "spx", "wv", "ape", "mpc", "mpp", "wma", "tta", "m4b", "mp2",
                               "aifc"}) {
        const QString name = u"rauschen."_qs + QLatin1StringView(endung);
        baum.lege(name, rauschen);
        QCOMPARE(ergebnis(baum.pfad(name)), (QStringList{u"keine Dauer"_qs, u"keine Metadaten"_qs}));
        for (const QByteArray& anfang : anfaenge) {
            baum.lege(name, anfang + rauschen);
            const std::optional<double> d = Asset(baum.pfad(name)).ladeDauer();
            QVERIFY2(!d || (*d >= 0 && *d <= Asset::hoechstDauer),
                     qPrintable(name + u' ' + QString::fromLatin1(anfang.toHex())));
        }
    }
}

// The header of tags.wma with one of its sizes broken: nothing is read, and the reader does not
// follow the size through the rest of the file item by item.
void TestFormate::asfKopfOhneHalt_data()
{
    QTest::addColumn<int>("stelle"); // where a 64-bit size is overwritten: the header's, the first object's
    QTest::addColumn<quint64>("groesse");
    QTest::newRow("header larger than the file") << 16 << (quint64(1) << 40);
    QTest::newRow("first object past the header") << 30 + 16 << 0xe74b2c1a5a3b2c56ULL;
    QTest::newRow("first object of size 0") << 30 + 16 << quint64(0);
}

void TestFormate::asfKopfOhneHalt()
{
    QFETCH(int, stelle);
    QFETCH(quint64, groesse);
    QByteArray wma = inhalt(daten(u"tags.wma"_qs));
    QVERIFY(wma.size() > 64);
    for (int i = 0; i < 8; ++i)
        wma[stelle + i] = char((groesse >> (8 * i)) & 0xff);
    Baum baum;
    baum.lege(u"kaputt.wma"_qs, wma);
    QCOMPARE(ergebnis(baum.pfad(u"kaputt.wma"_qs)), (QStringList{u"keine Dauer"_qs, u"keine Metadaten"_qs}));
}

KLANGOR_TEST_MAIN(QCoreApplication, TestFormate)
#include "tst_formate.moc"
