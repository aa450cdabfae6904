#include "gemeinsam/TestUmgebung.h"

#include "plattform/Namensvergleich.h"

#include <QRandomGenerator>
#include <QtTest>

class TestNamensvergleich : public QObject
{
    Q_OBJECT

private slots:
    void reihenfolge_data();
    void reihenfolge();
    void schnellerWegGibtDieAntwortDesCollators();
    void sortierenIstTotalUndStabil();
};

void TestNamensvergleich::reihenfolge_data()
{
    QTest::addColumn<QString>("vorn");
    QTest::addColumn<QString>("hinten");
    QTest::newRow("numbers by value") << u"Track 2"_qs << u"Track 10"_qs;
    QTest::newRow("case ignored") << u"abba"_qs << u"Beatles"_qs;
    QTest::newRow("leading zeros tie-break") << u"a01"_qs << u"a1"_qs;
    QTest::newRow("umlaut beside its letter") << u"Ärzte"_qs << u"Beatles"_qs;
    QTest::newRow("umlaut after plain letter") << u"Arzt"_qs << u"Ärzte"_qs;
    QTest::newRow("digits before letters") << u"9 Songs"_qs << u"A Songs"_qs;
    QTest::newRow("space before letters") << u"AC DC"_qs << u"ACDC"_qs;
    QTest::newRow("long numbers") << u"CD 99999999999999999998"_qs << u"CD 99999999999999999999"_qs;
    QTest::newRow("shorter first") << u"Live"_qs << u"Live 2"_qs;
    QTest::newRow("path parts") << u"A/Track 9.mp3"_qs << u"A/Track 10.mp3"_qs;
    QTest::newRow("upper before lower on tie") << u"ABC"_qs << u"abc"_qs;
}

void TestNamensvergleich::reihenfolge()
{
    QFETCH(QString, vorn);
    QFETCH(QString, hinten);
    const Namensvergleich v;
    QVERIFY(v.kleiner(vorn, hinten));
    QVERIFY(!v.kleiner(hinten, vorn));
    QStringList l{hinten, vorn};
    v.sortiere(l);
    QCOMPARE(l, (QStringList{vorn, hinten}));
}

// The table-driven comparison must agree with the collator on every pair, including texts that mix
// in characters it leaves to the collator (umlauts, combining marks, other digits, control codes).
void TestNamensvergleich::schnellerWegGibtDieAntwortDesCollators()
{
    const QString alphabet = QStringLiteral("aAbBzZ0123456789 00 -_.,;:!?'\"()[]{}@*/\\&#%`^+<=>|~$");
    const QStringList fremd = {u"ä"_qs, u"Ä"_qs, u"ß"_qs, u"é"_qs, u"Ü"_qs, u"ł"_qs, QString(QChar(0x0308)),
                               QString(QChar(0x0663)), QString(QChar(0x0001)), u"–"_qs, u"œ"_qs};
    QRandomGenerator zufall(20261216);
    auto wort = [&] {
        QString w;
        const int n = int(zufall.bounded(0, 9));
        for (int i = 0; i < n; ++i) {
            if (zufall.bounded(12) == 0)
                w += fremd.at(int(zufall.bounded(fremd.size())));
            else
                w += alphabet.at(int(zufall.bounded(alphabet.size())));
        }
        return w;
    };
    const Namensvergleich v;
    auto vorzeichen = [](int x) { return (x > 0) - (x < 0); };
    int abweichungen = 0;
    for (int i = 0; i < 200000; ++i) {
        QString a = wort();
        QString b = zufall.bounded(3) == 0 ? a + wort() : wort();
        if (zufall.bounded(4) == 0) { // a shared beginning, as paths in one folder have
            const QString gemeinsam = wort();
            a.prepend(gemeinsam);
            b.prepend(gemeinsam);
        }
        const int schnell = vorzeichen(v.vergleiche(a, b));
        const int langsam = vorzeichen(v.vergleicheLangsam(a, b));
        if (schnell != langsam && ++abweichungen <= 10)
            qWarning() << a << b << "fast" << schnell << "collator" << langsam;
    }
    QCOMPARE(abweichungen, 0);
}

void TestNamensvergleich::sortierenIstTotalUndStabil()
{
    const Namensvergleich v;
    QStringList namen = {u"b"_qs, u"a1"_qs, u"A"_qs, u"a01"_qs, u"a"_qs, u"Ä"_qs, u"a10"_qs, u"a2"_qs};
    v.sortiere(namen);
    QCOMPARE(namen, (QStringList{u"A"_qs, u"a"_qs, u"Ä"_qs, u"a01"_qs, u"a1"_qs, u"a2"_qs, u"a10"_qs, u"b"_qs}));
    for (qsizetype i = 1; i < namen.size(); ++i)
        QVERIFY2(v.kleiner(namen[i - 1], namen[i]), qPrintable(namen[i - 1] + u" < "_qs + namen[i]));
}

KLANGOR_TEST_MAIN(QCoreApplication, TestNamensvergleich)
#include "tst_namensvergleich.moc"
