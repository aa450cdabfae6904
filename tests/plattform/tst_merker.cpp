#include "gemeinsam/Baum.h"
#include "gemeinsam/TestUmgebung.h"

#include "plattform/Einstellungen.h"
#include "plattform/Merker.h"

#include <QtTest>

class TestMerker : public QObject
{
    Q_OBJECT

private slots:
    void einstellungenLiegenImTestHeim();
    void einstellungenUeberlebenEinenNeustart();
    void merkerFuehrtZurueck_data();
    void merkerFuehrtZurueck();
    void merkerFuerNichtsGibtEsNicht();
    void verschwundenesZielLoestNichtAuf();
    void unsinnLoestNichtAuf_data();
    void unsinnLoestNichtAuf();
    void zugriff();
};

void TestMerker::einstellungenLiegenImTestHeim()
{
    const QString heim = qEnvironmentVariable("HOME");
    QVERIFY(heim.startsWith(u"/tmp/klangor-test-"_qs));
    QVERIFY2(Einstellungen::dateipfad().startsWith(heim), qPrintable(Einstellungen::dateipfad()));
    QVERIFY(Einstellungen::dateipfad().endsWith(u"/Klangor/Klangor.conf"_qs));
}

void TestMerker::einstellungenUeberlebenEinenNeustart()
{
    Einstellungen::setze(Schluessel::lautstaerke, 0.25);
    Einstellungen::setze(Schluessel::ordnerMerker, QByteArray("file:///x"));
    Einstellungen::sichern();
    QFile datei(Einstellungen::dateipfad());
    QVERIFY(datei.open(QIODevice::ReadOnly));
    const QByteArray text = datei.readAll();
    QVERIFY(text.contains("lautstaerke=0.25"));
    QVERIFY(text.contains("ordnerMerker=@ByteArray(file:///x)"));
    QCOMPARE(Einstellungen::wert(Schluessel::lautstaerke).toDouble(), 0.25);
    Einstellungen::entferne(Schluessel::lautstaerke);
    QVERIFY(!Einstellungen::hat(Schluessel::lautstaerke));
}

void TestMerker::merkerFuehrtZurueck_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"Song.mp3"_qs;
    QTest::newRow("folder") << u"Alben/"_qs;
    QTest::newRow("spaces and umlauts") << u"Über den Wolken – Live.mp3"_qs;
    QTest::newRow("url characters") << u"50% #1 ?a=b&c.mp3"_qs;
    QTest::newRow("newline") << u"zwei\nZeilen.mp3"_qs;
    QTest::newRow("backslash and quotes") << u"a\\b \"c\" 'd'.mp3"_qs;
}

void TestMerker::merkerFuehrtZurueck()
{
    QFETCH(QString, name);
    Baum baum({name});
    const QString pfad = QDir::cleanPath(baum.pfad(name));
    const auto daten = Merker::erstelle(pfad);
    QVERIFY(daten);
    // Stored and read back through the settings file, as at the next launch.
    Einstellungen::setze(Schluessel::ordnerMerker, *daten);
    Einstellungen::sichern();
    const auto ort = Merker::loese(Einstellungen::wert(Schluessel::ordnerMerker).toByteArray());
    QVERIFY(ort);
    QCOMPARE(ort->pfad, pfad);
    QVERIFY(!ort->veraltet);
}

void TestMerker::merkerFuerNichtsGibtEsNicht()
{
    QVERIFY(!Merker::erstelle(u"/gibt/es/nicht.mp3"_qs));
    QVERIFY(!Merker::erstelle(u"relativ.mp3"_qs));
    QVERIFY(!Merker::erstelle(QString()));
}

void TestMerker::verschwundenesZielLoestNichtAuf()
{
    Baum baum({u"weg.mp3"_qs});
    const auto daten = Merker::erstelle(baum.pfad(u"weg.mp3"_qs));
    QVERIFY(daten);
    QVERIFY(QFile::remove(baum.pfad(u"weg.mp3"_qs)));
    QVERIFY(!Merker::loese(*daten));
    // The reference itself still names the place, for when it comes back.
    QCOMPARE(Merker::ziel(*daten), std::optional<QString>(baum.pfad(u"weg.mp3"_qs)));
}

void TestMerker::unsinnLoestNichtAuf_data()
{
    QTest::addColumn<QByteArray>("daten");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("bytes") << QByteArray("\x00\xff\xfe garbage", 12);
    QTest::newRow("relative") << QByteArray("tmp");
    QTest::newRow("other scheme") << QByteArray("https://example.org/tmp");
    QTest::newRow("remote host") << QByteArray("file://server/tmp");
    QTest::newRow("nul in path") << QByteArray("file:///tmp%00/x");
}

void TestMerker::unsinnLoestNichtAuf()
{
    QFETCH(QByteArray, daten);
    QVERIFY(!Merker::loese(daten));
    QVERIFY(!Merker::ziel(daten));
}

void TestMerker::zugriff()
{
    Baum baum({u"da.mp3"_qs});
    QVERIFY(Merker::zugriffBeginnen(baum.pfad(u"da.mp3"_qs)));
    QVERIFY(Merker::zugriffBeginnen(baum.wurzel()));
    QVERIFY(!Merker::zugriffBeginnen(baum.pfad(u"fehlt.mp3"_qs)));
    QVERIFY(!Merker::zugriffBeginnen(QString()));
    Merker::zugriffBeenden(baum.wurzel());
}

KLANGOR_TEST_MAIN(QCoreApplication, TestMerker)
#include "tst_merker.moc"
