// Names written right to left in the list box: the header over an open list keeps its count after
// the name ("موسيقى عربية · 4" reads name first, count last, left to right), in the formed text and
// where the box paints it.

#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "ansicht/Listenkasten.h"
#include "ansicht/Listenregeln.h"
#include "ansicht/Palette.h"

#include <QApplication>
#include <QtTest>

namespace {

const QChar fsi(0x2068), pdi(0x2069);

// The box's header as painted with the list `name` of `anzahl` titles open.
QImage kopfBild(const QString& name, int anzahl, QRect* rahmen)
{
    SpielerAnlage anlage;
    Listenkasten kasten(anlage.s(), anlage.bibliothek, anlage.tags);
    kasten.resize(380, 520);
    QStringList titel;
    for (int i = 0; i < anzahl; ++i)
        titel.append(QStringLiteral("/nirgends/%1.mp3").arg(i));
    anlage.s().oeffne(Ordner{QStringLiteral("id"), name, titel});
    *rahmen = kasten.kopfRahmen().toAlignedRect();
    return kasten.grab().toImage().copy(*rahmen);
}

bool lcdNah(QColor c)
{
    const QColor l = Color::lcd;
    return qAbs(c.red() - l.red()) < 40 && qAbs(c.green() - l.green()) < 40 && qAbs(c.blue() - l.blue()) < 40;
}

} // namespace

class TestListenrichtung : public QObject
{
    Q_OBJECT

private slots:
    void geformt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("Arabic") << u"موسيقى عربية"_qs << fsi + u"موسيقى عربية"_qs + pdi + u" · 4"_qs;
        QTest::newRow("Hebrew, upper-cased as it is") << u"שירים ישנים"_qs << fsi + u"שירים ישנים"_qs + pdi + u" · 4"_qs;
        QTest::newRow("Latin first, Arabic last") << u"Best of موسيقى"_qs << fsi + u"BEST OF موسيقى"_qs + pdi + u" · 4"_qs;
        QTest::newRow("a left-to-right name stays plain") << u"Reisen 2"_qs << u"REISEN 2 · 4"_qs;
    }
    void geformt()
    {
        QFETCH(QString, name);
        QTEST(Listenregeln::kopfTitel(Ordner{u"id"_qs, name, QStringList(4, u"/a.mp3"_qs)}), "text");
    }

    // Where the box paints the count: the columns that change between 4 and 5 titles are the
    // digit's; every other letter of the header lies to their left.
    void gemalt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Arabic") << u"موسيقى عربية"_qs;
        QTest::newRow("Hebrew") << u"שירים ישנים"_qs;
        QTest::newRow("Latin first, Arabic last") << u"Best of موسيقى"_qs;
        QTest::newRow("Latin") << u"Reisen"_qs;
    }
    void gemalt()
    {
        QFETCH(QString, name);
        QRect rahmen4, rahmen5;
        const QImage vier = kopfBild(name, 4, &rahmen4), fuenf = kopfBild(name, 5, &rahmen5);
        QCOMPARE(rahmen4, rahmen5);
        int zifferLinks = vier.width(), zifferRechts = -1;
        for (int y = 0; y < vier.height(); ++y) {
            for (int x = 0; x < vier.width(); ++x) {
                if (vier.pixel(x, y) != fuenf.pixel(x, y)) {
                    zifferLinks = std::min(zifferLinks, x);
                    zifferRechts = std::max(zifferRechts, x);
                }
            }
        }
        QVERIFY(zifferRechts >= 0);
        int restLinks = vier.width(), restRechts = -1;
        for (int y = 0; y < vier.height(); ++y) {
            for (int x = 0; x < vier.width(); ++x) {
                if ((x < zifferLinks || x > zifferRechts) && lcdNah(vier.pixelColor(x, y))) {
                    restLinks = std::min(restLinks, x);
                    restRechts = std::max(restRechts, x);
                }
            }
        }
        QVERIFY(restRechts >= 0);
        QVERIFY2(restRechts < zifferLinks, qPrintable(u"name and separator %1–%2, count %3–%4"_qs.arg(restLinks).arg(restRechts).arg(zifferLinks).arg(zifferRechts)));
        // The line starts at the header's leading edge, as any other.
        QVERIFY2(restLinks < 4, qPrintable(QString::number(restLinks)));
    }
};

KLANGOR_TEST_MAIN(QApplication, TestListenrichtung)
#include "tst_listenrichtung.moc"
