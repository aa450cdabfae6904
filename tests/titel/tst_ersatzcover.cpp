#include "gemeinsam/TestUmgebung.h"

#include "ansicht/CoverSchau.h"
#include "ansicht/Formen.h"
#include "plattform/Schriften.h"
#include "titel/ErsatzCover.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <numbers>
#include <optional>

using Welt = ErsatzCover::Welt;

namespace {

constexpr int kante = 600;

const Welt& welt(int i)
{
    return ErsatzCover::welten()[i];
}

// `oben` drawn over `unten` (source over, as the painter blends).
QColor ueber(const QColor& unten, const QColor& oben)
{
    const qreal a = oben.alpha() / 255.0;
    auto kanal = [&](int u, int o) { return static_cast<int>(std::lround(o * a + u * (1 - a))); };
    return QColor(kanal(unten.red(), oben.red()), kanal(unten.green(), oben.green()),
                  kanal(unten.blue(), oben.blue()));
}

QColor mitDeckung(QColor farbe, qreal deckung)
{
    farbe.setAlphaF(static_cast<float>(deckung));
    return farbe;
}

QColor weiss(qreal deckung)
{
    return mitDeckung(Qt::white, deckung);
}

QColor schwarz(qreal deckung)
{
    return mitDeckung(Qt::black, deckung);
}

const QColor hell = weiss(0.22);
const QColor dunkel = schwarz(0.28);

// The gradient's colour at a point given in fractions of the side: from `a` at the top-left corner
// to `b` at the bottom-right one.
QColor verlauf(const Welt& w, QPointF p)
{
    const qreal t = std::clamp((p.x() + p.y()) / 2, 0.0, 1.0);
    auto kanal = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(kanal(w.a.red(), w.b.red()), kanal(w.a.green(), w.b.green()), kanal(w.a.blue(), w.b.blue()));
}

QPoint pixel(const QRect& flaeche, QPointF anteil)
{
    return {flaeche.x() + static_cast<int>(anteil.x() * flaeche.width()),
            flaeche.y() + static_cast<int>(anteil.y() * flaeche.height())};
}

QColor farbeBei(const QImage& bild, const QRect& flaeche, QPointF anteil)
{
    return bild.pixelColor(pixel(flaeche, anteil));
}

bool nahe(const QColor& ist, const QColor& soll, int toleranz)
{
    return std::abs(ist.red() - soll.red()) <= toleranz && std::abs(ist.green() - soll.green()) <= toleranz &&
           std::abs(ist.blue() - soll.blue()) <= toleranz;
}

QString text(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The pixel at a point of a square image, compared with the expected colour.
void pruefeFarbe(const QImage& bild, const QRect& flaeche, QPointF anteil, const QColor& soll, int toleranz = 3)
{
    const QColor ist = farbeBei(bild, flaeche, anteil);
    QVERIFY2(nahe(ist, soll, toleranz), qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                                       .arg(anteil.x())
                                                       .arg(anteil.y())
                                                       .arg(text(ist), text(soll))));
}

// The accent rule of a cover with the stripes pattern (which has no accent colour of its own): the
// first and the last row of the left edge in the accent colour, or none.
std::optional<std::pair<int, int>> linie(const QImage& bild, const QColor& akzent)
{
    std::optional<std::pair<int, int>> zeilen;
    for (int y = 0; y < bild.height(); ++y) {
        if (nahe(bild.pixelColor(1, y), akzent, 2)) {
            if (!zeilen)
                zeilen = {y, y};
            else if (zeilen->second == y - 1)
                zeilen->second = y;
        }
    }
    return zeilen;
}

// The height of the text band in pixels, from the top of its accent rule.
int band(const QString& titel, const QString& interpret, int seite = kante)
{
    constexpr int streifenWelt0 = 12;
    const auto l = linie(ErsatzCover::bild(titel, interpret, seite, streifenWelt0), welt(0).akzent);
    return l ? seite - l->first : 0;
}

// Pixels in the accent colour inside the band, below its rule.
int akzentImBand(const QImage& bild, const QColor& akzent)
{
    const auto l = linie(bild, akzent);
    if (!l)
        return 0;
    int anzahl = 0;
    for (int y = l->second + 2; y < bild.height(); ++y) {
        for (int x = 0; x < bild.width(); ++x)
            anzahl += nahe(bild.pixelColor(x, y), akzent, 8);
    }
    return anzahl;
}

bool deckend(const QImage& bild)
{
    for (int y = 0; y < bild.height(); ++y) {
        for (int x = 0; x < bild.width(); ++x) {
            if (bild.pixelColor(x, y).alpha() != 255)
                return false;
        }
    }
    return true;
}

QPointF aufKreis(QPointF mitte, qreal radius, qreal winkel)
{
    return mitte + radius * QPointF(std::cos(winkel), std::sin(winkel));
}

const QString langerTitel = QStringLiteral(
    "Ein sehr langer Titel, der in drei Zeilen nicht passt und darum kleiner werden muss, bis er am Ende "
    "doch abgeschnitten wird, weil auch die kleinste Schrift nicht reicht");

} // namespace

class TestErsatzCover : public QObject
{
    Q_OBJECT

private slots:
    void nummer_data();
    void nummer();
    void nummerOhneGrossUndKlein();
    void vertauschtMeistAnders();

    void farben_data();
    void farben();

    void leererTitelZeigtKlangor();
    void interpretInGrossbuchstaben();
    void bandMitUndOhneInterpret();
    void langerTitelSchrumpftUndWirdAbgeschnitten();
    void titelSchrumpftStufenlos();
    void langerInterpretSchrumpft();
    void akzentLinie_data();
    void akzentLinie();

    void festeNummern();
    void groessen_data();
    void groessen();
    void ansicht();

    void kontinuierlicheEcken();

    void coverSchauZeigtAlleEntwuerfe();
    void coverSchauNimmtDieNamenReihum();
    void coverSchauPasstInDieFlaeche_data();
    void coverSchauPasstInDieFlaeche();
};

void TestErsatzCover::nummer_data()
{
    QTest::addColumn<QString>("titel");
    QTest::addColumn<QString>("interpret");
    QTest::addColumn<int>("nummer");

    // The key is "artist|title", lower-cased.
    QTest::newRow("both empty") << QString() << QString() << 25;
    QTest::newRow("title a") << u"a"_qs << QString() << 8;
    QTest::newRow("artist a") << QString() << u"a"_qs << 24;
    // Multi-byte UTF-8 and enough bytes for the 64-bit value to wrap many times.
    QTest::newRow("umlauts, long") << u"Über sieben Brücken musst du gehen"_qs << u"Straßenchor Ölbach"_qs << 1;
    // Full lower-casing: "SS" stays "ss" and is no "ß"; the dotted capital I becomes i and a dot.
    QTest::newRow("capitals") << u"ÜBER SIEBEN BRÜCKEN MUSST DU GEHEN"_qs << u"STRASSENCHOR ÖLBACH"_qs << 13;
    QTest::newRow("dotted capital I") << u"İstanbul"_qs << QString() << 24;
}

void TestErsatzCover::nummer()
{
    QFETCH(QString, titel);
    QFETCH(QString, interpret);
    QFETCH(int, nummer);
    QCOMPARE(ErsatzCover::nummer(titel, interpret), nummer);
}

void TestErsatzCover::nummerOhneGrossUndKlein()
{
    QCOMPARE(ErsatzCover::nummer(u"Song"_qs, u"Band"_qs), ErsatzCover::nummer(u"SONG"_qs, u"band"_qs));
    QCOMPARE(ErsatzCover::nummer(u"Ärger im Äther"_qs, u"Öl"_qs), ErsatzCover::nummer(u"ärger IM äTHER"_qs, u"öL"_qs));
    for (const QString& t : {u"Nachtzug"_qs, u"x"_qs, u"Ein langer Titel mit vielen Wörtern"_qs}) {
        const int n = ErsatzCover::nummer(t, u"Die Band"_qs);
        QVERIFY(n >= 0 && n < ErsatzCover::anzahlEntwuerfe);
    }
}

void TestErsatzCover::vertauschtMeistAnders()
{
    const std::pair<QString, QString> paare[] = {
        {u"Song"_qs, u"Band"_qs}, {u"Nachtzug nach Süden"_qs, u"Die Weitgereisten"_qs}, {u"a"_qs, QString()}};
    for (const auto& [t, i] : paare)
        QVERIFY2(ErsatzCover::nummer(t, i) != ErsatzCover::nummer(i, t), qPrintable(t));
}

void TestErsatzCover::farben_data()
{
    QTest::addColumn<int>("fest");
    QTest::addColumn<QPointF>("punkt"); // in fractions of the side
    QTest::addColumn<QColor>("farbe");

    // The band of an empty title holds one line, "Klangor": everything above 0.7 is the picture.
    const QPointF oben(0.001, 0.001), obenRechts(0.999, 0.001), links(0.02, 0.5);
    QTest::newRow("gradient a top left") << 6 << oben << verlauf(welt(0), oben);
    QTest::newRow("gradient halfway top right") << 6 << obenRechts << verlauf(welt(0), obenRechts);
    QTest::newRow("gradient left, world 1") << 7 << links << verlauf(welt(1), links);

    const QPointF sonne(0.5, 0.42);
    const QPointF strahl = aufKreis(sonne, 0.3, 0.5 / 16 * 2 * std::numbers::pi);
    const QPointF luecke = aufKreis(sonne, 0.3, 1.5 / 16 * 2 * std::numbers::pi);
    const QPointF strahlOben = aufKreis(sonne, 0.35, 12.5 / 16 * 2 * std::numbers::pi);
    for (int w : {0, 3, 5}) {
        QTest::addRow("rays %d: accent circle", w) << w << sonne << welt(w).akzent;
        QTest::addRow("rays %d: ray", w) << w << strahl << ueber(verlauf(welt(w), strahl), hell);
        QTest::addRow("rays %d: gap", w) << w << luecke << verlauf(welt(w), luecke);
        QTest::addRow("rays %d: ray up", w) << w << strahlOben << ueber(verlauf(welt(w), strahlOben), hell);
    }

    const QPointF platte(0.5, 0.38), label(0.5, 0.44), rille(0.5 + 0.12 + 0.035 * 3, 0.38),
        zwischenRillen(0.5 + 0.12 + 0.035 * 3.5, 0.38);
    QTest::newRow("record: label") << 8 << label << welt(2).akzent;
    QTest::newRow("record: hole") << 8 << platte << QColor(Qt::black);
    QTest::newRow("record: groove") << 8 << rille << ueber(ueber(verlauf(welt(2), rille), schwarz(0.85)), hell);
    QTest::newRow("record: between grooves")
        << 8 << zwischenRillen << ueber(verlauf(welt(2), zwischenRillen), schwarz(0.85));

    // Stripes at y = 0.2: stripe l covers x from 0.16·l − 0.2 to 0.16·(l + 1) − 0.2.
    const QPointF hellerStreifen(0.52, 0.2), dunklerStreifen(0.2, 0.2), ohneStreifen(0.36, 0.2);
    QTest::newRow("stripes: light") << 12 << hellerStreifen << ueber(verlauf(welt(0), hellerStreifen), hell);
    QTest::newRow("stripes: dark") << 12 << dunklerStreifen << ueber(verlauf(welt(0), dunklerStreifen), dunkel);
    QTest::newRow("stripes: none") << 12 << ohneStreifen << verlauf(welt(0), ohneStreifen);

    const QPointF blase(0.55, 0.45), kleineBlase(0.12, 0.58);
    QTest::newRow("bubbles: accent") << 19 << blase << ueber(verlauf(welt(1), blase), mitDeckung(welt(1).akzent, 0.85));
    QTest::newRow("bubbles: dark") << 19 << kleineBlase << ueber(verlauf(welt(1), kleineBlase), dunkel);

    // Meter column 4 (x from 0.46 to 0.54) is the only one reaching above 0.2.
    const QPointF spitze(0.5, 0.1425), unten(0.5, 0.6425), zwischen(0.5, 0.6175), rechts(0.95, 0.1425);
    QTest::newRow("meter: top segment") << 24 << spitze << welt(0).akzent;
    QTest::newRow("meter: bottom segment") << 24 << unten << ueber(verlauf(welt(0), unten), weiss(0.75));
    QTest::newRow("meter: between segments") << 24 << zwischen << verlauf(welt(0), zwischen);
    QTest::newRow("meter: above a column") << 24 << rechts << verlauf(welt(0), rechts);

    // Wave 3 passes x = 0.5 at 0.35 + 0.035·sin(1.5π + 2.1).
    const QPointF welle(0.5, 0.35 + 0.035 * std::sin(1.5 * std::numbers::pi + 2.1));
    QTest::newRow("waves: accent wave") << 33 << welle << welt(3).akzent;

    const QPointF diagonale(8.5 / 9, 0.5 / 9), daneben(7.5 / 9, 0.5 / 9), mitte(4.5 / 9, 4.5 / 9);
    QTest::newRow("dots: rising diagonal") << 40 << diagonale << welt(4).akzent;
    QTest::newRow("dots: centre") << 40 << mitte << welt(4).akzent;
    QTest::newRow("dots: beside the diagonal") << 40 << daneben << ueber(verlauf(welt(4), daneben), weiss(0.3));

    // The first bar lies 0.05·R to 0.09·R below the sun's centre and spans its bounding square.
    const QPointF balken(0.5, 0.42 + 0.07 * 0.3), balkenAussen(0.21, 0.42 + 0.07 * 0.3),
        linieUeberSonne(0.5, 0.65);
    QTest::newRow("sunset: sun") << 42 << sonne << welt(0).akzent;
    QTest::newRow("sunset: bar") << 42 << balken << welt(0).b;
    QTest::newRow("sunset: bar beyond the sun") << 42 << balkenAussen << welt(0).b;
    QTest::newRow("sunset: line over the sun") << 42 << linieUeberSonne << ueber(welt(0).akzent, weiss(0.3));
    QTest::newRow("sunset, world 5: sun") << 47 << sonne << welt(5).akzent;

    // The band: black at 0.78 over the picture (stripe l = 6 at the bottom-left corner is dark).
    const QPointF bandEcke(0.02, 0.99);
    QTest::newRow("band background")
        << 12 << bandEcke << ueber(ueber(verlauf(welt(0), bandEcke), dunkel), schwarz(0.78));
}

void TestErsatzCover::farben()
{
    QFETCH(int, fest);
    QFETCH(QPointF, punkt);
    QFETCH(QColor, farbe);
    const QImage bild = ErsatzCover::bild(QString(), QString(), kante, fest);
    pruefeFarbe(bild, bild.rect(), punkt, farbe);
}

void TestErsatzCover::leererTitelZeigtKlangor()
{
    const QImage leer = ErsatzCover::bild(QString(), QString(), 300, 3);
    QCOMPARE(leer, ErsatzCover::bild(u"Klangor"_qs, QString(), 300, 3));
    QVERIFY(leer != ErsatzCover::bild(u"Sommer"_qs, QString(), 300, 3));
    // ...but the hash sees the empty text.
    QCOMPARE(ErsatzCover::bild(QString(), QString(), 300), ErsatzCover::bild(u"Klangor"_qs, QString(), 300, 25));
}

void TestErsatzCover::interpretInGrossbuchstaben()
{
    // Full upper-casing: "ß" becomes "SS".
    QCOMPARE(ErsatzCover::bild(u"Titel"_qs, u"Straßenbahn"_qs, 300, 5),
             ErsatzCover::bild(u"Titel"_qs, u"STRASSENBAHN"_qs, 300, 5));
}

void TestErsatzCover::bandMitUndOhneInterpret()
{
    const int ohne = band(u"Sommer"_qs, QString());
    const int mit = band(u"Sommer"_qs, u"Die Band"_qs);
    QVERIFY(ohne > 0);
    // The artist adds the spacing and a line of 0.075·w type.
    QVERIFY2(mit - ohne > (0.012 + 0.075) * kante, qPrintable(QStringLiteral("%1 vs %2").arg(mit).arg(ohne)));
    QVERIFY(mit - ohne < (0.012 + 0.075 * 1.6) * kante);

    // The artist's line is drawn in the accent colour; without an artist nothing in the band is.
    constexpr int streifen = 12;
    QCOMPARE(akzentImBand(ErsatzCover::bild(u"Sommer"_qs, QString(), kante, streifen), welt(0).akzent), 0);
    QVERIFY(akzentImBand(ErsatzCover::bild(u"Sommer"_qs, u"Die Band"_qs, kante, streifen), welt(0).akzent) > 100);
}

void TestErsatzCover::langerTitelSchrumpftUndWirdAbgeschnitten()
{
    const qreal rand = 0.1 * kante; // above and below the texts
    const qreal zeile = band(u"Sommer"_qs, QString()) - rand;
    QVERIFY(zeile > 0.125 * kante);
    // Three lines of type at 60 % of its size, however long the title.
    const qreal lang = band(langerTitel, QString());
    QVERIFY2(std::abs(lang - (rand + 3 * 0.6 * zeile)) <= 3,
             qPrintable(QStringLiteral("band %1, one line %2").arg(lang).arg(zeile)));
    QCOMPARE(band(langerTitel + langerTitel, QString()), lang);
}

void TestErsatzCover::titelSchrumpftStufenlos()
{
    if (Schriften::rundFamilie().isEmpty())
        QSKIP("the title's wrapping here is measured with the rounded face, which is not installed");
    const qreal rand = 0.1 * kante;
    const qreal zeile = band(u"Sommer"_qs, QString()) - rand;
    // Two lines at full size; four at full size but three a little smaller.
    QCOMPARE(band(u"Nachtzug nach Süden"_qs, QString()), qRound(rand + 2 * zeile));
    const qreal mittel = band(u"Über sieben Brücken musst du gehen, und dann noch zurück"_qs, QString());
    QVERIFY2(mittel > rand + 3 * 0.6 * zeile + 3 && mittel < rand + 3 * zeile - 3,
             qPrintable(QStringLiteral("band %1, one line %2").arg(mittel).arg(zeile)));
}

void TestErsatzCover::langerInterpretSchrumpft()
{
    const int ohne = band(u"Sommer"_qs, QString());
    const qreal abstand = 0.012 * kante;
    const qreal kurz = band(u"Sommer"_qs, u"Band"_qs) - ohne - abstand;
    const qreal lang = band(u"Sommer"_qs, langerTitel) - ohne - abstand;
    QVERIFY2(std::abs(lang - 0.6 * kurz) <= 2, qPrintable(QStringLiteral("%1 vs %2").arg(lang).arg(kurz)));
}

void TestErsatzCover::akzentLinie_data()
{
    QTest::addColumn<int>("seite");
    QTest::newRow("1000") << 1000;
    QTest::newRow("600") << 600;
    QTest::newRow("250") << 250;
}

void TestErsatzCover::akzentLinie()
{
    QFETCH(int, seite);
    // 0.012·w high; the rows it covers only partly, at most one above and one below, are not counted.
    auto hoehePasst = [](const std::optional<std::pair<int, int>>& l, qreal hoehe) {
        const int ganz = l ? l->second - l->first + 1 : 0;
        return ganz >= std::floor(hoehe) - 1 && ganz <= std::ceil(hoehe);
    };
    const auto l = linie(ErsatzCover::bild(u"Sommer"_qs, QString(), seite, 12), welt(0).akzent);
    QVERIFY2(hoehePasst(l, 0.012 * seite), l ? qPrintable(QStringLiteral("rows %1 to %2").arg(l->first).arg(l->second)) : "no rule");

    // At least one unit of the painter that draws the cover: a 40-unit cover drawn 25-fold.
    QImage gross(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    gross.fill(Qt::black);
    QPainter p(&gross);
    p.scale(25, 25);
    ErsatzCover::male(p, QRectF(0, 0, 40, 40), u"Sommer"_qs, QString(), 12);
    p.end();
    QVERIFY(hoehePasst(linie(gross, welt(0).akzent), 25));
}

void TestErsatzCover::festeNummern()
{
    const QString t = u"Nachtzug"_qs, i = u"Die Band"_qs;
    // Without `fest` the hash decides.
    QCOMPARE(ErsatzCover::bild(t, i, 200), ErsatzCover::bild(t, i, 200, ErsatzCover::nummer(t, i)));
    // Pattern numbers beyond the last draw the last one: 48 is world 0 with pattern 7, like 42.
    QCOMPARE(ErsatzCover::bild(t, i, 200, 48), ErsatzCover::bild(t, i, 200, 42));
    QCOMPARE(ErsatzCover::bild(t, i, 200, 100), ErsatzCover::bild(t, i, 200, 46));
    QVERIFY(ErsatzCover::bild(t, i, 200, 47) != ErsatzCover::bild(t, i, 200, 41));
    const QImage letzter = ErsatzCover::bild(t, i, kante, 47);
    pruefeFarbe(letzter, letzter.rect(), {0.5, 0.42}, welt(5).akzent);
}

void TestErsatzCover::groessen_data()
{
    QTest::addColumn<int>("seite");
    QTest::newRow("1") << 1;
    QTest::newRow("17") << 17;
    QTest::newRow("32") << 32;
    QTest::newRow("600") << 600;
    QTest::newRow("1500") << 1500;
}

void TestErsatzCover::groessen()
{
    QFETCH(int, seite);
    for (int n : {0, 22, 47}) {
        const QImage bild = ErsatzCover::bild(langerTitel, u"Die Band"_qs, seite, n);
        QCOMPARE(bild.size(), QSize(seite, seite));
        QCOMPARE(bild.format(), QImage::Format_ARGB32_Premultiplied);
        QVERIFY(deckend(bild));
    }
    const QImage bild = ErsatzCover::bild(u"Sommer"_qs, QString(), seite, 42);
    if (seite >= 32) {
        // The sun and the band sit at the same places at every size.
        pruefeFarbe(bild, bild.rect(), {0.5, 0.3}, welt(0).akzent, 4);
        pruefeFarbe(bild, bild.rect(), {0.02, 0.97}, ueber(verlauf(welt(0), {0.02, 0.97}), schwarz(0.78)), 4);
    }
}

void TestErsatzCover::ansicht()
{
    QVERIFY(ErsatzCover::bild(u"x"_qs, QString(), 0).isNull());

    ErsatzCover cover;
    cover.setze(u"Sommer"_qs, u"Die Band"_qs, 9);
    QVERIFY(cover.hasHeightForWidth());
    QCOMPARE(cover.heightForWidth(240), 240);
    // The largest square that fits, centred.
    cover.resize(300, 200);
    const QImage gezeigt = cover.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(gezeigt.copy(50, 0, 200, 200), ErsatzCover::bild(u"Sommer"_qs, u"Die Band"_qs, 200, 9));

    // Hidden from assistive technology.
    QAccessibleInterface* zugang = QAccessible::queryAccessibleInterface(&cover);
    QVERIFY(zugang);
    QVERIFY(zugang->state().invisible);
}

void TestErsatzCover::kontinuierlicheEcken()
{
    const QRectF r(10, 20, 100, 60);
    const QPainterPath pfad = Formen::kontinuierlich(r, 10);
    QCOMPARE(pfad.boundingRect(), r);
    QVERIFY(pfad.contains(r.center()));
    // Edges are straight from 1.53·radius off a corner on; on the diagonal the curve passes about
    // 0.29·radius in from both edges, every corner alike.
    QVERIFY(pfad.contains(QPointF(r.left() + 15.5, r.top() + 0.01)));
    QVERIFY(pfad.contains(QPointF(r.right() - 0.01, r.bottom() - 15.5)));
    for (const QPointF& ecke : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}) {
        const QPointF innen = r.center() - ecke;
        const QPointF richtung(innen.x() > 0 ? 1 : -1, innen.y() > 0 ? 1 : -1);
        QVERIFY(!pfad.contains(ecke + 2.8 * richtung));
        QVERIFY(pfad.contains(ecke + 3.1 * richtung));
    }
    // Too large a radius shrinks to what fits; none gives the plain rectangle.
    QCOMPARE(Formen::kontinuierlich(r, 500).boundingRect(), r);
    QVERIFY(Formen::kontinuierlich(r, 500).contains(QPointF(r.center().x(), r.top() + 0.01)));
    QPainterPath eckig;
    eckig.addRect(r);
    QCOMPARE(Formen::kontinuierlich(r, 0), eckig);
}

void TestErsatzCover::coverSchauZeigtAlleEntwuerfe()
{
    // One short title, so that the band leaves the picture above 0.7 free.
    CoverSchau schau({{u"Sommer"_qs, QString()}});
    schau.resize(900, 1150);
    const QImage bild = schau.grab().toImage();
    QCOMPARE(bild.pixelColor(1, 1), QColor(Qt::black));

    const QPointF sonne(0.5, 0.42);
    const QPointF strahl = aufKreis(sonne, 0.3, 0.5 / 16 * 2 * std::numbers::pi);
    for (int spalte = 0; spalte < CoverSchau::spalten; ++spalte) {
        const Welt& w = welt(spalte);
        // Row 0: rays; row 7: the sunset; each in world 0..5 from left to right.
        const QRect oben = schau.zelle(spalte);
        pruefeFarbe(bild, oben, sonne, w.akzent, 4);
        pruefeFarbe(bild, oben, strahl, ueber(verlauf(w, strahl), hell), 4);
        const QRect unten = schau.zelle(42 + spalte);
        pruefeFarbe(bild, unten, sonne, w.akzent, 4);
        pruefeFarbe(bild, unten, {0.4, 0.42 + 0.92 * 0.3}, w.b, 4); // the last, thickest bar
        // Rounded cells: the corner pixel stays black, the middle of the edge is drawn.
        QCOMPARE(bild.pixelColor(unten.topLeft()), QColor(Qt::black));
        pruefeFarbe(bild, unten, {0.5, 0.0}, verlauf(w, {0.5, 0.0}), 4);
    }
}

void TestErsatzCover::coverSchauNimmtDieNamenReihum()
{
    CoverSchau schau;
    QCOMPARE(schau.namen(), CoverSchau::beispiele());
    QCOMPARE(schau.namen().size(), 4);
    schau.resize(900, 1150);
    const QImage bild = schau.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Cell i is the cover of pair i mod 4 with design i (the rounded corners aside).
    for (int i : {0, 5, 23, 47}) {
        const QRect r = schau.zelle(i);
        const auto& paar = schau.namen().at(i % 4);
        const QImage einzeln = ErsatzCover::bild(paar.first, paar.second, r.width(), i);
        const QRect innen = einzeln.rect().adjusted(6, 6, -6, -6);
        QCOMPARE(bild.copy(r).copy(innen), einzeln.copy(innen));
    }
}

void TestErsatzCover::coverSchauPasstInDieFlaeche_data()
{
    QTest::addColumn<QSize>("groesse");
    QTest::newRow("tall") << QSize(700, 1200);
    QTest::newRow("wide") << QSize(1400, 700);
    QTest::newRow("small") << QSize(150, 190);
}

void TestErsatzCover::coverSchauPasstInDieFlaeche()
{
    QFETCH(QSize, groesse);
    CoverSchau schau;
    schau.resize(groesse);
    const QRect erste = schau.zelle(0), letzte = schau.zelle(47);
    QVERIFY(!erste.isEmpty());
    QCOMPARE(erste.width(), erste.height());
    // Padding 8 at least, spacing 6, centred, and one side is filled up to the padding (less
    // than a cell's rounding to whole pixels).
    const QRect innen = schau.rect().adjusted(8, 8, -8, -8);
    const QRect gitter = erste.united(letzte);
    QVERIFY(innen.contains(gitter));
    QCOMPARE(schau.zelle(1).left() - erste.right() - 1, 6);
    QCOMPARE(schau.zelle(6).top() - erste.bottom() - 1, 6);
    QCOMPARE(letzte.size(), erste.size());
    QVERIFY(std::abs((gitter.left() - innen.left()) - (innen.right() - gitter.right())) <= 1);
    QVERIFY(std::abs((gitter.top() - innen.top()) - (innen.bottom() - gitter.bottom())) <= 1);
    QVERIFY(innen.width() - gitter.width() < 6 || innen.height() - gitter.height() < 8);

    schau.resize(40, 40);
    QVERIFY(schau.zelle(0).isEmpty());
}

KLANGOR_TEST_MAIN(QApplication, TestErsatzCover)

#include "tst_ersatzcover.moc"
