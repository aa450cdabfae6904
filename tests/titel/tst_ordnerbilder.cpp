// Folder pictures: which file of a folder stands for its titles, how it is read, the cache that is
// emptied by every new reading of the library, and the player showing and publishing it for a title
// without artwork of its own.

#include "gemeinsam/Baum.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Dateinamen.h"
#include "plattform/Mitteilungen.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/Spieler.h"
#include "titel/Ordnerbilder.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A picture of one colour in the given format ("PNG", "JPG").
QByteArray bildDaten(QColor farbe, QSize groesse = QSize(40, 40), const char* format = "PNG")
{
    QImage bild(groesse, QImage::Format_RGB32);
    bild.fill(farbe);
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, format);
    return daten;
}

bool farbeEtwa(const QImage& bild, QColor farbe)
{
    if (bild.isNull())
        return false;
    const QColor c = bild.pixelColor(bild.width() / 2, bild.height() / 2);
    return qAbs(c.red() - farbe.red()) < 8 && qAbs(c.green() - farbe.green()) < 8 && qAbs(c.blue() - farbe.blue()) < 8;
}

} // namespace

class TestOrdnerbilder : public QObject
{
    Q_OBJECT

private slots:
    void namen_data();
    void namen();
    void lesen_data();
    void lesen();
    void ordnerNameOhneUtf8();
    void cacheBisZumNeuenLesen();
    void naechsterOrdner_data();
    void naechsterOrdner();
    void naehererOrdnerWirdAbgewartet();
    void spielerZeigtUndVeroeffentlicht_data();
    void spielerZeigtUndVeroeffentlicht();
    void spielerFolgtOrdnerUndBibliothek();
    void spielerZeigtBildDesAlbums();
};

void TestOrdnerbilder::namen_data()
{
    QTest::addColumn<QStringList>("dateien"); // a trailing "/" makes a folder
    QTest::addColumn<QStringList>("erwartet");

    QTest::newRow("none") << QStringList{u"a.mp3"_qs} << QStringList{};
    QTest::newRow("the name decides before the extension")
        << QStringList{u"albumart.jpg"_qs, u"front.jpg"_qs, u"folder.jpg"_qs, u"cover.png"_qs}
        << QStringList{u"cover.png"_qs, u"folder.jpg"_qs, u"front.jpg"_qs, u"albumart.jpg"_qs};
    QTest::newRow("then .jpg, .jpeg, .png")
        << QStringList{u"cover.png"_qs, u"cover.jpeg"_qs, u"cover.jpg"_qs}
        << QStringList{u"cover.jpg"_qs, u"cover.jpeg"_qs, u"cover.png"_qs};
    QTest::newRow("any case") << QStringList{u"FOLDER.JPG"_qs, u"Front.Jpeg"_qs, u"AlbumArt.PNG"_qs}
                              << QStringList{u"FOLDER.JPG"_qs, u"Front.Jpeg"_qs, u"AlbumArt.PNG"_qs};
    QTest::newRow("other names and types")
        << QStringList{u"cover.gif"_qs, u"mycover.jpg"_qs, u"cover.jpg.bak"_qs, u"cover"_qs, u".jpg"_qs,
                       u"cover .jpg"_qs, u"covers.png"_qs}
        << QStringList{};
    QTest::newRow("a folder of that name")
        << QStringList{u"cover.jpg/"_qs, u"folder.jpg"_qs} << QStringList{u"folder.jpg"_qs};
    QTest::newRow("not in a subfolder") << QStringList{u"CD1/cover.jpg"_qs} << QStringList{};
}

void TestOrdnerbilder::namen()
{
    QFETCH(QStringList, dateien);
    QFETCH(QStringList, erwartet);
    Baum baum(dateien);
    QCOMPARE(baum.relativ(Bibliothek::ordnerBilder(baum.wurzel())), erwartet);
}

void TestOrdnerbilder::lesen_data()
{
    QTest::addColumn<QStringList>("namen");
    QTest::addColumn<QList<QByteArray>>("inhalte");
    QTest::addColumn<QColor>("farbe"); // invalid: no picture
    QTest::addColumn<QSize>("groesse");

    const QColor blau(20, 40, 220), gruen(30, 200, 60);
    QTest::newRow("none") << QStringList{} << QList<QByteArray>{} << QColor() << QSize();
    QTest::newRow("a JPEG") << QStringList{u"cover.jpg"_qs} << QList<QByteArray>{bildDaten(blau, {40, 40}, "JPG")}
                            << blau << QSize(40, 40);
    QTest::newRow("a PNG named .jpg") << QStringList{u"Folder.JPG"_qs} << QList<QByteArray>{bildDaten(gruen)}
                                      << gruen << QSize(40, 40);
    QTest::newRow("a broken first one: the next that decodes")
        << QStringList{u"cover.jpg"_qs, u"folder.png"_qs}
        << QList<QByteArray>{QByteArray("\xff\xd8\xff kein Bild", 14), bildDaten(gruen)} << gruen << QSize(40, 40);
    QTest::newRow("only broken ones") << QStringList{u"cover.jpg"_qs, u"front.png"_qs}
                                      << QList<QByteArray>{QByteArray("nichts"), QByteArray()} << QColor() << QSize();
    QTest::newRow("a large one is read at the published size")
        << QStringList{u"cover.png"_qs} << QList<QByteArray>{bildDaten(blau, {1800, 1200})} << blau << QSize(600, 400);
}

void TestOrdnerbilder::lesen()
{
    QFETCH(QStringList, namen);
    QFETCH(QList<QByteArray>, inhalte);
    QFETCH(QColor, farbe);
    QFETCH(QSize, groesse);
    Baum baum;
    for (qsizetype i = 0; i < namen.size(); ++i)
        baum.lege(namen.at(i), inhalte.at(i));
    const QImage bild = Ordnerbilder::lies(baum.wurzel());
    if (!farbe.isValid()) {
        QVERIFY(bild.isNull());
        return;
    }
    QCOMPARE(bild.size(), groesse);
    QVERIFY(farbeEtwa(bild, farbe));
}

// A folder from an old collection whose name is no UTF-8 (Latin-1 "Größe") has its picture too.
void TestOrdnerbilder::ordnerNameOhneUtf8()
{
    Baum baum;
    const QByteArray ordner = Dateinamen::bytes(baum.wurzel()) + "/Gr\xf6\xdf" "e";
    QVERIFY(::mkdir(ordner.constData(), 0755) == 0);
    const QByteArray png = bildDaten(Qt::blue);
    const QByteArray datei = ordner + "/cover.png";
    const int fd = ::open(datei.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, png.constData(), size_t(png.size())), ssize_t(png.size()));
    ::close(fd);

    const QString pfad = Dateinamen::ausBytes(ordner);
    QCOMPARE(Bibliothek::ordnerBilder(pfad), QStringList{pfad + u"/cover.png"_qs});
    QVERIFY(farbeEtwa(Ordnerbilder::lies(pfad), Qt::blue));
}

// The first question starts a read and answers later; later questions answer from the cache, until
// the library is read anew: then a changed picture is seen.
void TestOrdnerbilder::cacheBisZumNeuenLesen()
{
    Baum baum;
    baum.lege(u"A/cover.png"_qs, bildDaten(Qt::red));
    baum.lege(u"B/a.mp3"_qs);
    Ordnerbilder o;
    QSignalSpy gelesen(&o, &Ordnerbilder::gelesen);
    const QString a = baum.pfad(u"A"_qs), b = baum.pfad(u"B"_qs);

    QVERIFY(!o.fuerTitel(a + u"/x.mp3"_qs));
    QVERIFY(!o.fuer(a)); // already being read: no second read
    QVERIFY(!o.fuer(b));
    QTRY_COMPARE(gelesen.count(), 2);
    QVERIFY(farbeEtwa(o.fuer(a).value_or(QImage()), Qt::red));
    QVERIFY(o.fuer(b).has_value() && o.fuer(b)->isNull());

    baum.lege(u"A/cover.png"_qs, bildDaten(Qt::blue));
    baum.lege(u"B/folder.jpg"_qs, bildDaten(Qt::green));
    QVERIFY(farbeEtwa(o.fuer(a).value_or(QImage()), Qt::red));
    QVERIFY(o.fuer(b)->isNull());

    QSignalSpy geleert(&o, &Ordnerbilder::geleert);
    emit Mitteilungen::zentrale().bibliothekNeu();
    QCOMPARE(geleert.count(), 1);
    gelesen.clear();
    QVERIFY(!o.fuer(a));
    QVERIFY(!o.fuer(b));
    QTRY_COMPARE(gelesen.count(), 2);
    QVERIFY(farbeEtwa(o.fuer(a).value_or(QImage()), Qt::blue));
    QVERIFY(farbeEtwa(o.fuer(b).value_or(QImage()), Qt::green));
}

// A title takes the picture of the nearest folder from its own up to its list's folder (the first
// folder below the music folder "M"; the music folder itself for its own titles), never one above.
void TestOrdnerbilder::naechsterOrdner_data()
{
    QTest::addColumn<QStringList>("bilder"); // pictures, each in its own colour (rot, blau, gruen)
    QTest::addColumn<QString>("titel");
    QTest::addColumn<QString>("wurzel");
    QTest::addColumn<int>("erwartet"); // the index in `bilder` shown, -1: none

    QTest::newRow("in CD1 and in Album: CD1's wins")
        << QStringList{u"M/Album/CD1/cover.png"_qs, u"M/Album/cover.jpg"_qs} << u"M/Album/CD1/a.mp3"_qs << u"M"_qs << 0;
    QTest::newRow("only in Album: Album's") << QStringList{u"M/Album/cover.jpg"_qs} << u"M/Album/CD1/a.mp3"_qs
                                            << u"M"_qs << 0;
    QTest::newRow("a name of lower rank nearer wins")
        << QStringList{u"M/Album/CD1/albumart.png"_qs, u"M/Album/cover.png"_qs} << u"M/Album/CD1/a.mp3"_qs << u"M"_qs << 0;
    QTest::newRow("two levels down, the list's folder's")
        << QStringList{u"M/Interpret/folder.png"_qs} << u"M/Interpret/Album/CD2/a.mp3"_qs << u"M"_qs << 0;
    QTest::newRow("the nearer of two parents")
        << QStringList{u"M/Interpret/folder.png"_qs, u"M/Interpret/Album/front.png"_qs}
        << u"M/Interpret/Album/CD2/a.mp3"_qs << u"M"_qs << 1;
    QTest::newRow("only above the list's folder: none")
        << QStringList{u"M/cover.png"_qs, u"cover.png"_qs} << u"M/Album/CD1/a.mp3"_qs << u"M"_qs << -1;
    QTest::newRow("a title directly in its list's folder")
        << QStringList{u"M/Album/cover.png"_qs, u"M/cover.png"_qs} << u"M/Album/a.mp3"_qs << u"M"_qs << 0;
    QTest::newRow("directly in its list's folder, the root's is not taken")
        << QStringList{u"M/cover.png"_qs} << u"M/Album/a.mp3"_qs << u"M"_qs << -1;
    QTest::newRow("the root's own titles") << QStringList{u"M/cover.png"_qs} << u"M/a.mp3"_qs << u"M"_qs << 0;
    QTest::newRow("the root's own titles, nothing above it") << QStringList{u"cover.png"_qs} << u"M/a.mp3"_qs
                                                            << u"M"_qs << -1;
    QTest::newRow("a root written with a slash")
        << QStringList{u"M/Album/cover.jpg"_qs} << u"M/Album/CD1/a.mp3"_qs << u"M/"_qs << 0;
    QTest::newRow("a title outside the music folder: its own folder only")
        << QStringList{u"F/cover.png"_qs} << u"F/CD1/a.mp3"_qs << u"M"_qs << -1;
    QTest::newRow("a name only beginning like the root is outside it")
        << QStringList{u"M2/cover.png"_qs} << u"M2/CD1/a.mp3"_qs << u"M"_qs << -1;
}

void TestOrdnerbilder::naechsterOrdner()
{
    QFETCH(QStringList, bilder);
    QFETCH(QString, titel);
    QFETCH(QString, wurzel);
    QFETCH(int, erwartet);
    const QList<QColor> farben{QColor(220, 30, 30), QColor(20, 40, 220), QColor(30, 200, 60)};
    Baum baum;
    for (qsizetype i = 0; i < bilder.size(); ++i)
        baum.lege(bilder.at(i), bildDaten(farben.at(i)));
    baum.lege(titel);
    Ordnerbilder o;
    const QString datei = baum.pfad(titel), musik = baum.pfad(wurzel);
    QVERIFY(!o.fuerTitel(datei, musik)); // read in the background
    QTRY_VERIFY(o.fuerTitel(datei, musik).has_value());
    const QImage bild = *o.fuerTitel(datei, musik);
    if (erwartet < 0)
        QVERIFY(bild.isNull());
    else
        QVERIFY2(farbeEtwa(bild, farben.at(erwartet)), qPrintable(bild.isNull() ? u"null"_qs : bild.pixelColor(20, 20).name()));
}

// The album's picture already read does not stand in for the disc folder's before that has been
// read; every folder of the way is read once for all the titles below it.
void TestOrdnerbilder::naehererOrdnerWirdAbgewartet()
{
    Baum baum;
    baum.lege(u"Album/cover.png"_qs, bildDaten(Qt::blue));
    baum.lege(u"Album/CD1/folder.png"_qs, bildDaten(Qt::red));
    const QStringList titel = legeTitel(baum, {u"Album/CD1/a.mp3"_qs, u"Album/CD1/b.mp3"_qs, u"Album/CD2/a.mp3"_qs});
    Ordnerbilder o;
    QSignalSpy gelesen(&o, &Ordnerbilder::gelesen);
    QVERIFY(!o.fuer(baum.pfad(u"Album"_qs)));
    QTRY_COMPARE(gelesen.count(), 1);

    QVERIFY(!o.fuerTitel(titel.at(0), baum.wurzel()));
    QTRY_VERIFY(o.fuerTitel(titel.at(0), baum.wurzel()).has_value());
    QVERIFY(farbeEtwa(*o.fuerTitel(titel.at(0), baum.wurzel()), Qt::red));
    QVERIFY(farbeEtwa(o.fuerTitel(titel.at(1), baum.wurzel()).value_or(QImage()), Qt::red));
    QTRY_VERIFY(o.fuerTitel(titel.at(2), baum.wurzel()).has_value());
    QVERIFY(farbeEtwa(*o.fuerTitel(titel.at(2), baum.wurzel()), Qt::blue));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QStringList gelesenOrdner;
    for (const QList<QVariant>& g : gelesen)
        gelesenOrdner.append(baum.relativ({g.at(0).toString()}));
    gelesenOrdner.sort();
    QCOMPARE(gelesenOrdner, (QStringList{u"Album"_qs, u"Album/CD1"_qs, u"Album/CD2"_qs}));
}

void TestOrdnerbilder::spielerZeigtUndVeroeffentlicht_data()
{
    QTest::addColumn<bool>("eigenesBild");
    QTest::addColumn<bool>("ordnerbild");
    QTest::addColumn<QString>("gezeigt"); // "eigen", "ordner" or "ersatz"

    QTest::newRow("only a folder picture") << false << true << u"ordner"_qs;
    QTest::newRow("its own artwork wins") << true << true << u"eigen"_qs;
    QTest::newRow("neither: the fallback cover") << false << false << u"ersatz"_qs;
}

void TestOrdnerbilder::spielerZeigtUndVeroeffentlicht()
{
    QFETCH(bool, eigenesBild);
    QFETCH(bool, ordnerbild);
    QFETCH(QString, gezeigt);

    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"L/a.mp3"_qs},
                                        testinhalt(eigenesBild ? u"id3v2-mit-bild.mp3"_qs : u"sinus-3s.mp3"_qs));
    if (ordnerbild)
        baum.lege(u"L/cover.jpg"_qs, bildDaten(Qt::blue));
    Ordnerbilder bilder;
    SpielerAnlage a(SpielerAnlage::echtzeit, [&](Spieler::Umgebung& u) { u.ordnerbilder = &bilder; });
    Spieler& s = a.s();
    s.spiele(0, liste(u"L"_qs, pfade));
    QTRY_VERIFY(!s.laedt() && s.dauer() > 0);
    const auto info = [] { return JetztZentrale::shared().info().value_or(JetztInfo()).bild; };

    if (gezeigt == u"ordner"_qs) {
        QTRY_VERIFY(farbeEtwa(s.bild(), Qt::blue));
        QVERIFY(s.cover().isNull());
        QTRY_COMPARE(info().cacheKey(), s.ordnerbild().cacheKey());
    } else if (gezeigt == u"eigen"_qs) {
        QTRY_VERIFY(!s.cover().isNull());
        QTRY_VERIFY(!s.ordnerbild().isNull()); // read all the same, shown under the artwork
        QCOMPARE(s.bild().cacheKey(), s.cover().cacheKey());
        QCOMPARE(info().cacheKey(), s.cover().cacheKey());
    } else {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(s.bild().isNull());
        QVERIFY(s.ersatz().has_value());
        QTRY_COMPARE(info().cacheKey(), s.ersatz()->bild.cacheKey());
    }
}

// Another title of the same folder shows the picture at once; a title of another folder never shows
// the picture of the one before; a picture added to the folder is seen once the library is read again.
void TestOrdnerbilder::spielerFolgtOrdnerUndBibliothek()
{
    Baum baum;
    legeTitel(baum, {u"A/a1.wav"_qs, u"A/a2.wav"_qs, u"B/b1.wav"_qs}, stilleWav(60));
    baum.lege(u"A/cover.png"_qs, bildDaten(Qt::red));
    Ordnerbilder bilder;
    SpielerAnlage a(SpielerAnlage::echtzeit, [&](Spieler::Umgebung& u) { u.ordnerbilder = &bilder; });
    Spieler& s = a.s();
    starteBibliothek(a.bibliothek, baum.wurzel());
    const std::optional<Ordner> alle = listeMitId(a.bibliothek, u"*"_qs);
    QVERIFY(alle && alle->titel.size() == 3);
    QSignalSpy bildNeu(&s, &Spieler::bildChanged);
    s.spiele(0, *alle);
    QTRY_VERIFY(farbeEtwa(s.bild(), Qt::red));
    QCOMPARE(bildNeu.count(), 1);

    s.spiele(1);
    QVERIFY(farbeEtwa(s.bild(), Qt::red));
    s.spiele(2);
    QVERIFY(s.bild().isNull());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(s.bild().isNull());
    QCOMPARE(bildNeu.count(), 2);
    s.pause();

    // A picture added to the folder is seen once the library has been read again.
    baum.lege(u"B/Folder.jpeg"_qs, bildDaten(Qt::green, {40, 40}, "JPG"));
    a.bibliothek.neuEinlesen();
    QTRY_VERIFY2(farbeEtwa(s.bild(), Qt::green), qPrintable(s.bild().isNull() ? u"null"_qs : s.bild().pixelColor(20, 20).name()));
    QCOMPARE(dateiname(s.aktuell()), u"b1.wav"_qs);
    QTRY_VERIFY(farbeEtwa(JetztZentrale::shared().info().value_or(JetztInfo()).bild, Qt::green));
}

// A title of a disc folder without a picture of its own shows and publishes the album's picture.
void TestOrdnerbilder::spielerZeigtBildDesAlbums()
{
    Baum baum;
    legeTitel(baum, {u"Album/CD1/a1.wav"_qs, u"Album/CD2/b1.wav"_qs}, stilleWav(60));
    baum.lege(u"Album/cover.png"_qs, bildDaten(Qt::blue));
    baum.lege(u"Album/CD2/cover.png"_qs, bildDaten(Qt::red));
    Ordnerbilder bilder;
    SpielerAnlage a(SpielerAnlage::echtzeit, [&](Spieler::Umgebung& u) { u.ordnerbilder = &bilder; });
    Spieler& s = a.s();
    starteBibliothek(a.bibliothek, baum.wurzel());
    const std::optional<Ordner> album = listeMitId(a.bibliothek, u"Album"_qs);
    QVERIFY(album && album->titel.size() == 2);
    s.spiele(0, *album);
    QTRY_VERIFY(farbeEtwa(s.bild(), Qt::blue));
    QTRY_VERIFY(farbeEtwa(JetztZentrale::shared().info().value_or(JetztInfo()).bild, Qt::blue));
    s.spiele(1);
    QTRY_VERIFY(farbeEtwa(s.bild(), Qt::red));
    s.pause();
}

KLANGOR_TEST_MAIN(QGuiApplication, TestOrdnerbilder)
#include "tst_ordnerbilder.moc"
