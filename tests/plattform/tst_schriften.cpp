#include "gemeinsam/TestUmgebung.h"

#include "plattform/Schriften.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QtTest>

namespace {

// What the build embedded from the install step's font folder.
QStringList eingebettet()
{
    return QDir(u":/schriften/rund"_qs).entryList(QDir::Files);
}

} // namespace

class TestSchriften : public QObject
{
    Q_OBJECT

private slots:
    void rundeSchriftMitIhrenGewichten_data();
    void rundeSchriftMitIhrenGewichten();
    void rundeSchriftWirdMitDemGewichtBreiter();
    void monospaced();
    void pixelGroessen();
};

void TestSchriften::rundeSchriftMitIhrenGewichten_data()
{
    QTest::addColumn<int>("gewicht");
    for (int g : {400, 700, 800, 900})
        QTest::addRow("%d", g) << g;
}

void TestSchriften::rundeSchriftMitIhrenGewichten()
{
    QFETCH(int, gewicht);
    if (eingebettet().isEmpty()) {
        // The fallback: the system's font, no family of our own.
        QVERIFY(Schriften::rundFamilie().isEmpty());
        QSKIP("no fonts embedded (tools/install-deps.sh fetches them)");
    }
    // The licence travels with the font.
    QVERIFY(eingebettet().contains(u"OFL.txt"_qs));
    QVERIFY(!Schriften::rundFamilie().isEmpty());
    const QFontInfo info(Schriften::rund(40, static_cast<QFont::Weight>(gewicht)));
    QCOMPARE(info.family(), Schriften::rundFamilie());
    QCOMPARE(info.weight(), gewicht);
    QCOMPARE(info.style(), QFont::StyleNormal);
}

void TestSchriften::rundeSchriftWirdMitDemGewichtBreiter()
{
    if (eingebettet().isEmpty())
        QSKIP("no fonts embedded (tools/install-deps.sh fetches them)");
    // Four different files, not one face made bolder by the renderer.
    qreal vorher = 0;
    for (QFont::Weight g : {QFont::Normal, QFont::Bold, QFont::ExtraBold, QFont::Black}) {
        const qreal breite = QFontMetricsF(Schriften::rund(100, g)).horizontalAdvance(u"Klangor Übermut"_qs);
        QVERIFY2(breite > vorher, qPrintable(QString::number(g)));
        vorher = breite;
    }
}

void TestSchriften::monospaced()
{
    const QFont f = Schriften::mono(20, QFont::Bold);
    const QFontInfo info(f);
    QVERIFY(info.fixedPitch());
    QCOMPARE(info.weight(), static_cast<int>(QFont::Bold));
    if (!Schriften::monoFamilie().isEmpty())
        QCOMPARE(info.family(), Schriften::monoFamilie());
    const QFontMetricsF m(f);
    QCOMPARE(m.horizontalAdvance(u"iiii"_qs), m.horizontalAdvance(u"MMMM"_qs));
}

void TestSchriften::pixelGroessen()
{
    QCOMPARE(Schriften::rund(12.4, QFont::Normal).pixelSize(), 12);
    QCOMPARE(Schriften::rund(12.6, QFont::Normal).pixelSize(), 13);
    QCOMPARE(Schriften::rund(0.2, QFont::Normal).pixelSize(), 1);
    QCOMPARE(Schriften::mono(30, QFont::Bold).pixelSize(), 30);
    // Loading again changes nothing.
    const QString familie = Schriften::rundFamilie();
    Schriften::laden();
    QCOMPARE(Schriften::rundFamilie(), familie);
}

KLANGOR_TEST_MAIN(QGuiApplication, TestSchriften)

#include "tst_schriften.moc"
