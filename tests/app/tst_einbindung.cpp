#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Bibliothek.h"
#include "spieler/Mpris.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// The desktop integration as a desktop sees it: the program's MIME package compiled by the real
// update-mime-database into the test home's data folder, beside the system's database, and read
// back through Qt's MIME database the way file managers and Klangor's own dialogs read it.
class TestEinbindung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typNachNameUndInhalt_data();
    void typNachNameUndInhalt();
    void typHatDeutscheBeschreibung();
    void menueeintragOeffnetJedeAngenommeneEndung();

private:
    static QString datei(const QString& name) { return QStringLiteral(KLANGOR_DATEN "/") + name; }
    // The types the program's MIME package defines.
    static QStringList eigeneTypen();

    QTemporaryDir m_ablage;
};

QStringList TestEinbindung::eigeneTypen()
{
    QFile f(datei(u"klangor.xml"_qs));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList typen;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"mime-type")
            typen.append(xml.attributes().value(u"type"_qs).toString());
    }
    return xml.hasError() ? QStringList{} : typen;
}

void TestEinbindung::initTestCase()
{
    QVERIFY2(!eigeneTypen().isEmpty(), "klangor.xml is unreadable or defines no type");
    // The user's data folder comes first in the search path, as a package's files in /usr/share
    // would beside the system's own definitions.
    const QString mime =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/mime"_qs;
    QVERIFY(QDir().mkpath(mime + u"/packages"_qs));
    QVERIFY(QFile::copy(datei(u"klangor.xml"_qs), mime + u"/packages/klangor.xml"_qs));
    QProcess werkzeug;
    werkzeug.start(u"update-mime-database"_qs, {mime});
    QVERIFY2(werkzeug.waitForFinished(30000), "update-mime-database did not finish");
    QCOMPARE(werkzeug.exitCode(), 0);
    // update-mime-database skips a file it cannot parse and still succeeds: the output must hold
    // the type.
    QFile typen(mime + u"/types"_qs);
    QVERIFY(typen.open(QIODevice::ReadOnly));
    QVERIFY2(typen.readAll().contains("audio/x-caf"), "the package's types did not reach the database");
    QVERIFY(m_ablage.isValid());
}

void TestEinbindung::typNachNameUndInhalt_data()
{
    QTest::addColumn<QString>("quelle");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typ");
    // Named as is, and under names that hide the type, so that only the file's first bytes tell.
    QTest::newRow("alac.caf") << u"alac.caf"_qs << u"alac.caf"_qs << u"audio/x-caf"_qs;
    QTest::newRow("großgeschrieben") << u"alaw.caf"_qs << u"TITEL.CAF"_qs << u"audio/x-caf"_qs;
    QTest::newRow("ohne Endung") << u"alaw.caf"_qs << u"titel"_qs << u"audio/x-caf"_qs;
    QTest::newRow("unbekannte Endung") << u"alac.caf"_qs << u"titel.dat"_qs << u"audio/x-caf"_qs;
    // The package claims no other audio file.
    QTest::newRow("mp3 ohne Endung") << u"sinus-1s.mp3"_qs << u"sinus"_qs << u"audio/mpeg"_qs;
    QTest::newRow("flac") << u"tags.flac"_qs << u"tags.flac"_qs << u"audio/flac"_qs;
}

void TestEinbindung::typNachNameUndInhalt()
{
    QFETCH(QString, quelle);
    QFETCH(QString, name);
    QFETCH(QString, typ);
    const QString ziel = m_ablage.filePath(name);
    QFile::remove(ziel);
    QVERIFY(QFile::copy(QStringLiteral(KLANGOR_TESTDATEN "/") + quelle, ziel));
    QCOMPARE(QMimeDatabase().mimeTypeForFile(ziel).name(), typ);
}

void TestEinbindung::typHatDeutscheBeschreibung()
{
    const QMimeType caf = QMimeDatabase().mimeTypeForName(u"audio/x-caf"_qs);
    QVERIFY(caf.isValid());
    QCOMPARE(caf.comment(), u"CAF-Audio"_qs);
    QVERIFY(caf.globPatterns().contains(u"*.caf"_qs));
}

void TestEinbindung::menueeintragOeffnetJedeAngenommeneEndung()
{
    QFile f(datei(u"klangor.desktop"_qs));
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList genannt;
    for (const QByteArray& zeile : f.readAll().split('\n')) {
        if (zeile.startsWith("MimeType="))
            genannt = QString::fromUtf8(zeile.mid(9)).split(u';', Qt::SkipEmptyParts);
    }
    QVERIFY(!genannt.isEmpty());
    // Names the database knows under another name (or, from newer databases, not yet) may stand
    // beside the canonical ones; what counts is that each accepted file's type is among them.
    const QMimeDatabase db;
    QStringList kanonisch;
    for (const QString& typ : std::as_const(genannt)) {
        if (const QMimeType t = db.mimeTypeForName(typ); t.isValid())
            kanonisch.append(t.name());
    }
    for (const QString& endung : Bibliothek::endungen) {
        const QMimeType typ = db.mimeTypeForFile(u"titel."_qs + endung, QMimeDatabase::MatchExtension);
        QVERIFY2(!typ.isDefault() && kanonisch.contains(typ.name()),
                 qPrintable(endung + u" -> "_qs + typ.name()));
    }
    for (const QString& typ : eigeneTypen())
        QVERIFY2(genannt.contains(typ), qPrintable(typ));
    // The desktop's player controls are told the same types as the file manager.
    QStringList mpris = Mpris::mimeTypen();
    mpris.sort();
    genannt.sort();
    QCOMPARE(genannt, mpris);
}

KLANGOR_TEST_MAIN(QCoreApplication, TestEinbindung)

#include "tst_einbindung.moc"
