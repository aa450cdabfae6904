// Parts drawn ahead on helper threads for their next paint: a picture is shown only for exactly the
// state, size and pixel grid it was drawn for, it follows a part whose state changes before the
// paint, and the device drawn from such pictures looks as the device drawn directly.

#include "gemeinsam/Baum.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/PlayerAnsicht.h"
#include "ansicht/Vorbild.h"
#include "app/Uebergabe.h"
#include "bibliothek/Netz.h"

#include <QApplication>
#include <QSettings>
#include <QtTest>

#include <cstdlib>
#include <memory>

namespace {

struct Farbe
{
    QRgb wert = 0;
    bool operator==(const Farbe&) const = default;
};

void fuelle(QPainter& p, const Farbe& f)
{
    p.fillRect(QRectF(0, 0, 1000, 1000), QColor::fromRgba(f.wert));
}

// The largest difference of one colour channel between two pictures of the same size; -1 when their
// sizes differ.
int abweichung(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int groesste = 0;
    for (int j = 0; j < x.height(); ++j) {
        const QRgb* zx = reinterpret_cast<const QRgb*>(x.constScanLine(j));
        const QRgb* zy = reinterpret_cast<const QRgb*>(y.constScanLine(j));
        for (int i = 0; i < x.width(); ++i) {
            for (int k = 0; k < 32; k += 8)
                groesste = std::max(groesste, std::abs(int((zx[i] >> k) & 0xff) - int((zy[i] >> k) & 0xff)));
        }
    }
    return groesste;
}

// A main screen on a player of its own, laid out at its size and never shown: nothing paints it
// but the test.
struct Geraet
{
    explicit Geraet(QSize groesse) : uebergabe(&anlage.bibliothek, anlage.spieler.get())
    {
        PlayerAnsicht::Umgebung u;
        u.spieler = anlage.spieler.get();
        u.bibliothek = &anlage.bibliothek;
        u.tags = &anlage.tags;
        u.uebergabe = &uebergabe;
        u.groesse = groesse;
        ansicht = std::make_unique<PlayerAnsicht>(u);
    }
    SpielerAnlage anlage;
    Uebergabe uebergabe;
    std::unique_ptr<PlayerAnsicht> ansicht;
};

} // namespace

class TestVorzeichnen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Netz::ohneQuelle(); }
    void init() { QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear(); }
    void vorbild_data();
    void vorbild();
    void geraetWieGemalt_data();
    void geraetWieGemalt();
    void streifen_data();
    void streifen();
};

void TestVorzeichnen::vorbild_data()
{
    QTest::addColumn<bool>("starten");
    QTest::addColumn<QRgb>("gefolgt");  // 0: the part's state did not change before the paint
    QTest::addColumn<QRgb>("gemalt");   // the state the paint shows
    QTest::addColumn<QSize>("groesse"); // the size it is painted at
    QTest::addColumn<qreal>("versatz"); // where the painter starts, in device pixels
    QTest::addColumn<bool>("gezeigt");

    const QRgb rot = qRgb(200, 0, 0), blau = qRgb(0, 0, 200);
    const QSize g(40, 30);
    QTest::newRow("the state it was drawn for") << true << QRgb(0) << rot << g << 0.0 << true;
    QTest::newRow("another state") << true << QRgb(0) << blau << g << 0.0 << false;
    QTest::newRow("another size") << true << QRgb(0) << rot << QSize(41, 30) << 0.0 << false;
    QTest::newRow("between two pixels") << true << QRgb(0) << rot << g << 0.5 << false;
    QTest::newRow("a whole pixel further") << true << QRgb(0) << rot << g << 3.0 << true;
    QTest::newRow("followed to a new state") << true << blau << blau << g << 0.0 << true;
    QTest::newRow("nothing drawn ahead") << false << QRgb(0) << rot << g << 0.0 << false;
}

void TestVorzeichnen::vorbild()
{
    QFETCH(bool, starten);
    QFETCH(QRgb, gefolgt);
    QFETCH(QRgb, gemalt);
    QFETCH(QSize, groesse);
    QFETCH(qreal, versatz);
    QFETCH(bool, gezeigt);
    const QSize g(40, 30);
    Vorbild<Farbe> v;
    if (starten)
        v.starte(Farbe{qRgb(200, 0, 0)}, g, 1.0, &fuelle);
    if (gefolgt)
        v.folge([gefolgt] { return Farbe{gefolgt}; }, g, 1.0, &fuelle);
    Vorzeichnen::warte();
    QImage ziel(groesse + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    ziel.fill(Qt::white);
    const int vorher = Vorzeichnen::gezeigt();
    {
        QPainter p(&ziel);
        p.translate(versatz, 0);
        QCOMPARE(v.zeige(p, Farbe{gemalt}, groesse, 1.0), gezeigt);
    }
    QCOMPARE(Vorzeichnen::gezeigt() - vorher, gezeigt ? 1 : 0);
    if (gezeigt) {
        // At its place and no further.
        const int x = int(versatz);
        QCOMPARE(ziel.pixel(x, 0), gemalt);
        QCOMPARE(ziel.pixel(x + g.width() - 1, g.height() - 1), gemalt);
        QCOMPARE(ziel.pixel(x + g.width(), 0), qRgb(255, 255, 255));
    }
    // A picture is for one paint.
    QImage noch(groesse, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&noch);
    QVERIFY(!v.zeige(p, Farbe{gemalt}, groesse, 1.0));
}

void TestVorzeichnen::geraetWieGemalt_data()
{
    QTest::addColumn<QSize>("groesse");
    QTest::addColumn<QString>("danach"); // what changes between drawing ahead and the paint
    QTest::addColumn<int>("vorgezeichnet"); // parts the paint takes from pictures drawn ahead

    // Plate, lettering, two header keys, four row keys, knob, display, list box.
    QTest::newRow("as laid out") << QSize(1180, 820) << QString() << 11;
    QTest::newRow("alone, without the list") << QSize(566, 820) << QString() << 10;
    QTest::newRow("the volume turned") << QSize(1180, 820) << u"lautstaerke"_qs << 11;
    QTest::newRow("the folder read") << QSize(1180, 820) << u"lesen"_qs << 11;
    QTest::newRow("a list opened") << QSize(1180, 820) << u"liste"_qs << 11;
    // A key lit since: its picture is dropped and the key drawn as always.
    QTest::newRow("shuffle switched on") << QSize(1180, 820) << u"zufall"_qs << 10;
}

// Drawn from the pictures made ahead, the device looks as a twin drawn directly in the same state,
// also when the state changed after they were begun.
void TestVorzeichnen::geraetWieGemalt()
{
    QFETCH(QSize, groesse);
    QFETCH(QString, danach);
    QFETCH(int, vorgezeichnet);
    if (groesse.width() < 1000)
        Einstellungen::setze(Schluessel::listeZeigen, false);
    Baum baum;
    legeTitel(baum, {u"Eins/a.mp3"_qs, u"Eins/b.mp3"_qs, u"Zwei/c.mp3"_qs});
    Geraet vorab(groesse), direkt(groesse);
    vorab.ansicht->zeichneVoraus();
    for (Geraet* g : {&vorab, &direkt}) {
        Spieler& s = *g->anlage.spieler;
        if (danach == u"lautstaerke"_qs)
            s.setzeLautstaerke(0.3);
        else if (danach == u"zufall"_qs)
            s.setzeZufall(true);
        else if (danach == u"lesen"_qs || danach == u"liste"_qs)
            starteBibliothek(g->anlage.bibliothek, baum.wurzel());
        if (danach == u"liste"_qs)
            s.oeffne(*listeMitId(g->anlage.bibliothek, u"Eins"_qs));
    }
    Vorzeichnen::warte();
    const int vorher = Vorzeichnen::gezeigt();
    const QImage bild = vorab.ansicht->grab().toImage();
    QCOMPARE(Vorzeichnen::gezeigt() - vorher, vorgezeichnet);
    const QImage gemalt = direkt.ansicht->grab().toImage();
    QCOMPARE(Vorzeichnen::gezeigt() - vorher, vorgezeichnet);
    // Laid over what is under it at once or layer by layer, a colour may round one way or the other.
    const int d = abweichung(bild, gemalt);
    if (d < 0 || d > 2) {
        bild.save(QDir::tempPath() + u"/vorgezeichnet.png"_qs);
        gemalt.save(QDir::tempPath() + u"/direkt.png"_qs);
    }
    QVERIFY2(d >= 0 && d <= 2, qPrintable(QStringLiteral("largest difference %1").arg(d)));
}

void TestVorzeichnen::streifen_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QRect>("bereich");
    QTest::addColumn<bool>("gefuellt");

    const QRect ganz(0, 0, 301, 203);
    QTest::newRow("the whole picture") << QImage::Format_ARGB32_Premultiplied << ganz << true;
    QTest::newRow("without alpha") << QImage::Format_RGB32 << ganz << true;
    QTest::newRow("part of it, an odd number of rows") << QImage::Format_ARGB32 << QRect(7, 5, 100, 97) << true;
    QTest::newRow("beyond its edge") << QImage::Format_ARGB32_Premultiplied << QRect(250, 150, 100, 100) << true;
    QTest::newRow("a single row") << QImage::Format_ARGB32_Premultiplied << QRect(3, 9, 50, 1) << true;
    QTest::newRow("16 bits a pixel: not done") << QImage::Format_RGB16 << ganz << false;
}

// Filled in bands on several threads, exactly the region is filled, each row whole, and nothing
// beside it.
void TestVorzeichnen::streifen()
{
    QFETCH(QImage::Format, format);
    QFETCH(QRect, bereich);
    QFETCH(bool, gefuellt);
    QImage bild(301, 203, format);
    bild.fill(QColor(20, 200, 30));
    const QImage vorher = bild.copy();
    QCOMPARE(Vorzeichnen::fuelleInStreifen(bild, bereich, qRgb(0, 0, 0)), gefuellt);
    if (!gefuellt) {
        QCOMPARE(bild, vorher);
        return;
    }
    QImage erwartet = vorher.copy();
    {
        QPainter p(&erwartet);
        p.fillRect(bereich & erwartet.rect(), Qt::black);
    }
    QCOMPARE(bild, erwartet);
}

KLANGOR_TEST_MAIN(QApplication, TestVorzeichnen)
#include "tst_vorzeichnen.moc"
