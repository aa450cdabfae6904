// The program's own state files: what counts as one when reading, and that a failed write (a full
// disk) never takes the old file's place; the cover images handed to the desktop likewise.

#include "gemeinsam/TestUmgebung.h"
#include "gemeinsam/VollePlatte.h"

#include "plattform/Einstellungen.h"
#include "plattform/Zustandsdatei.h"
#include "spieler/CoverDatei.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Art { regulaer, leer, verweisAufDatei, fifo, verweisAufFifo, nullGeraet, ordner, zuGross, fehlt };

constexpr qint64 grenze = 1000;

// Puts a thing of the given kind at `pfad`.
void lege(Art art, const QString& pfad)
{
    const QByteArray name = QFile::encodeName(pfad);
    auto datei = [](const QString& p, const QByteArray& inhalt) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(inhalt), inhalt.size());
    };
    switch (art) {
    case Art::regulaer:
        datei(pfad, "inhalt");
        break;
    case Art::leer:
        datei(pfad, {});
        break;
    case Art::verweisAufDatei:
        datei(pfad + u".ziel"_qs, "inhalt");
        QVERIFY(QFile::link(pfad + u".ziel"_qs, pfad));
        break;
    case Art::fifo:
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        break;
    case Art::verweisAufFifo:
        QCOMPARE(::mkfifo(QFile::encodeName(pfad + u".ziel"_qs).constData(), 0600), 0);
        QVERIFY(QFile::link(pfad + u".ziel"_qs, pfad));
        break;
    case Art::nullGeraet:
        QVERIFY(QFile::link(u"/dev/zero"_qs, pfad));
        break;
    case Art::ordner:
        QVERIFY(QDir().mkpath(pfad));
        break;
    case Art::zuGross: {
        QFile f(pfad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(grenze + 1)); // sparse: no disk space needed
        break;
    }
    case Art::fehlt:
        break;
    }
}

QByteArray inhalt(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage testbild()
{
    QImage bild(300, 200, QImage::Format_ARGB32);
    bild.fill(Qt::darkBlue);
    QPainter p(&bild);
    p.setPen(Qt::yellow);
    for (int i = 0; i < 200; i += 7)
        p.drawLine(0, i, 300, 200 - i); // enough detail that the PNG is larger than a page
    return bild;
}

} // namespace

class TestZustandsdatei : public QObject
{
    Q_OBJECT

private slots:
    // First: it needs the settings not to be opened yet in this process.
    void einstellungenStattFifo();
    void einstellungenBeiVollerPlatte();
    void lesen_data();
    void lesen();
    void schreibenErsetztBesonderes_data();
    void schreibenErsetztBesonderes();
    void raeumen();
    void vollePlatteLaesstAlteDatei_data();
    void vollePlatteLaesstAlteDatei();
    void coverNurGanz();
    void wiederGenutztesCoverBleibt();
    void ordnerStattDatei();
};

// A FIFO where the settings file belongs used to hang the start: the program starts with its
// defaults and writes a regular settings file.
void TestZustandsdatei::einstellungenStattFifo()
{
    const QString pfad = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/Klangor/Klangor.conf"_qs;
    QVERIFY(QDir().mkpath(QFileInfo(pfad).path()));
    lege(Art::fifo, pfad);
    QCOMPARE(Einstellungen::wert(Schluessel::lautstaerke, 0.5).toDouble(), 0.5);
    QCOMPARE(Einstellungen::dateipfad(), pfad);
    Einstellungen::setze(Schluessel::lautstaerke, 0.25);
    Einstellungen::sichern();
    QVERIFY(QFileInfo(pfad).isFile());
    QVERIFY(inhalt(pfad).contains("lautstaerke=0.25"));
}

// Qt's own write of the settings would leave a cut-short file on a full disk and report no error:
// the old file stays, and the change is written once there is room.
void TestZustandsdatei::einstellungenBeiVollerPlatte()
{
    const QString pfad = Einstellungen::dateipfad();
    Einstellungen::setze(Schluessel::ordnerMerker, QByteArray("file:///musik/sammlung"));
    Einstellungen::sichern();
    const QByteArray vorher = inhalt(pfad);
    QVERIFY(vorher.contains("ordnerMerker"));
    {
        VollePlatte voll{20};
        Einstellungen::setze(Schluessel::ordner, u"Neue Liste"_qs);
        Einstellungen::sichern();
        QCOMPARE(inhalt(pfad), vorher);
        // The write Qt makes from the event loop after a change fails the same way.
        Einstellungen::setze(Schluessel::titel, u"neu.mp3"_qs);
        QCoreApplication::processEvents();
        QCOMPARE(inhalt(pfad), vorher);
    }
    QTRY_VERIFY_WITH_TIMEOUT(inhalt(pfad).contains("titel=neu.mp3") && inhalt(pfad).contains("ordner=Neue Liste"),
                             3 * Einstellungen::wiederholenMs + 3000);
    QVERIFY(inhalt(pfad).contains("ordnerMerker"));
    QCOMPARE(Einstellungen::wert(Schluessel::ordner).toString(), u"Neue Liste"_qs);
}

void TestZustandsdatei::lesen_data()
{
    QTest::addColumn<Art>("art");
    QTest::addColumn<std::optional<QByteArray>>("erwartet");
    QTest::newRow("regular file") << Art::regulaer << std::optional<QByteArray>("inhalt");
    QTest::newRow("empty file") << Art::leer << std::optional<QByteArray>(QByteArray());
    QTest::newRow("link to a file") << Art::verweisAufDatei << std::optional<QByteArray>("inhalt");
    QTest::newRow("FIFO") << Art::fifo << std::optional<QByteArray>();
    QTest::newRow("link to /dev/zero") << Art::nullGeraet << std::optional<QByteArray>();
    QTest::newRow("folder") << Art::ordner << std::optional<QByteArray>();
    QTest::newRow("too big") << Art::zuGross << std::optional<QByteArray>();
    QTest::newRow("missing") << Art::fehlt << std::optional<QByteArray>();
}

// A FIFO would wait for a writer and /dev/zero never ends: both are no file of ours, at once.
void TestZustandsdatei::lesen()
{
    QFETCH(Art, art);
    QFETCH(std::optional<QByteArray>, erwartet);
    QTemporaryDir ort;
    const QString pfad = ort.filePath(u"zustand"_qs);
    lege(art, pfad);
    QCOMPARE(Zustandsdatei::lies(pfad, grenze), erwartet);
}

void TestZustandsdatei::schreibenErsetztBesonderes_data()
{
    // Never a link to a real device here: a write through it would replace the device for the whole
    // machine. A link to a FIFO stands for every link to something that is no regular file.
    QTest::addColumn<Art>("art");
    QTest::newRow("FIFO") << Art::fifo;
    QTest::newRow("link to a FIFO") << Art::verweisAufFifo;
    QTest::newRow("link to a file") << Art::verweisAufDatei;
}

// What stands in a state file's place is replaced by a regular file; a link to a regular file is
// written through, as the user set it up.
void TestZustandsdatei::schreibenErsetztBesonderes()
{
    QFETCH(Art, art);
    QTemporaryDir ort;
    const QString pfad = ort.filePath(u"zustand"_qs);
    lege(art, pfad);
    QVERIFY(Zustandsdatei::schreibe(pfad, "neu"));
    QCOMPARE(Zustandsdatei::lies(pfad, grenze), std::optional<QByteArray>("neu"));
    QCOMPARE(QFileInfo(pfad).isSymLink(), art == Art::verweisAufDatei);
    if (art == Art::verweisAufDatei)
        QCOMPARE(inhalt(pfad + u".ziel"_qs), QByteArray("neu"));
    if (art == Art::verweisAufFifo) // the link went, not what it pointed to
        QVERIFY(QFileInfo(pfad + u".ziel"_qs).exists() && !QFileInfo(pfad + u".ziel"_qs).isFile());
}

// Before a reader that cannot skip it: special things go, a huge file is moved aside, not lost.
void TestZustandsdatei::raeumen()
{
    QTemporaryDir ort;
    const QString pfad = ort.filePath(u"zustand"_qs);
    for (Art art : {Art::fifo, Art::nullGeraet}) {
        lege(art, pfad);
        Zustandsdatei::raeume(pfad, grenze);
        QVERIFY(!QFileInfo::exists(pfad) && !QFileInfo(pfad).isSymLink());
    }
    QVERIFY(!QFileInfo(u"/dev/zero"_qs).isFile());
    for (Art art : {Art::regulaer, Art::verweisAufDatei, Art::ordner}) {
        lege(art, pfad);
        Zustandsdatei::raeume(pfad, grenze);
        QVERIFY(QFileInfo::exists(pfad));
        QVERIFY(art == Art::ordner ? QDir(pfad).removeRecursively() : QFile::remove(pfad));
    }
    lege(Art::zuGross, pfad);
    Zustandsdatei::raeume(pfad, grenze);
    QVERIFY(!QFileInfo::exists(pfad));
    QCOMPARE(QFileInfo(pfad + u".zu-gross"_qs).size(), grenze + 1);
}

void TestZustandsdatei::vollePlatteLaesstAlteDatei_data()
{
    QTest::addColumn<qint64>("platz");
    QTest::addColumn<qint64>("groesse");
    // A small file stays in the write buffer until the commit: the case a buffered save file missed.
    QTest::newRow("small file, no room") << qint64(0) << qint64(100);
    QTest::newRow("small file, cut short") << qint64(10) << qint64(100);
    QTest::newRow("large file, cut short") << qint64(40'000) << qint64(100'000);
}

void TestZustandsdatei::vollePlatteLaesstAlteDatei()
{
    QFETCH(qint64, platz);
    QFETCH(qint64, groesse);
    QTemporaryDir ort;
    const QString pfad = ort.filePath(u"tags.json"_qs);
    QVERIFY(Zustandsdatei::schreibe(pfad, "alt"));
    const QByteArray neu(groesse, 'n');
    {
        VollePlatte voll{rlim_t(platz)};
        QVERIFY(!Zustandsdatei::schreibe(pfad, neu));
    }
    QCOMPARE(inhalt(pfad), QByteArray("alt"));
    QCOMPARE(QDir(ort.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{u"tags.json"_qs});
    // With room again the same write goes through.
    QVERIFY(Zustandsdatei::schreibe(pfad, neu));
    QCOMPARE(inhalt(pfad), neu);
}

// A cover is published only as a whole PNG: not on a full disk, and a cut-short file of the same
// name is written again instead of being handed out.
void TestZustandsdatei::coverNurGanz()
{
    QTemporaryDir ort;
    const QImage bild = testbild();
    {
        VollePlatte voll{1000};
        QCOMPARE(CoverDatei::schreibe(bild, ort.path()), QString());
    }
    QCOMPARE(QDir(ort.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());

    const QString datei = CoverDatei::schreibe(bild, ort.path());
    QVERIFY(!datei.isEmpty());
    const QByteArray ganz = inhalt(datei);
    QVERIFY(CoverDatei::ganzesPng(ganz));
    QVERIFY(ganz.size() > 4096);

    for (const QByteArray& kaputt : {QByteArray(), ganz.left(ganz.size() / 2)}) {
        QFile f(datei);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kaputt);
        f.close();
        QCOMPARE(CoverDatei::schreibe(bild, ort.path()), datei);
        QCOMPARE(inhalt(datei), ganz);
    }
    QVERIFY(QFile::remove(datei));
    QCOMPARE(::mkfifo(QFile::encodeName(datei).constData(), 0600), 0);
    QCOMPARE(CoverDatei::schreibe(bild, ort.path()), datei);
    QCOMPARE(inhalt(datei), ganz);
}

// A cover handed out again counts as new: the clean-up keeps it while others are written after it.
void TestZustandsdatei::wiederGenutztesCoverBleibt()
{
    QTemporaryDir ort;
    const auto einfarbig = [](int i) {
        QImage b(8, 8, QImage::Format_ARGB32);
        b.fill(QColor(i, 0, 0));
        return b;
    };
    // Each file a second older than the next, so that their order is plain.
    const auto altern = [](const QString& datei, int sekunden) {
        QFile f(datei);
        return f.open(QIODevice::ReadWrite)
            && f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-sekunden), QFileDevice::FileModificationTime);
    };
    const QString rot = CoverDatei::schreibe(einfarbig(255), ort.path());
    QVERIFY(!rot.isEmpty());
    QVERIFY(altern(rot, 100));
    for (int i = 0; i < CoverDatei::hoechstens - 1; ++i) {
        const QString datei = CoverDatei::schreibe(einfarbig(i), ort.path());
        QVERIFY(!datei.isEmpty());
        QVERIFY(altern(datei, 50 - i));
    }
    QCOMPARE(CoverDatei::schreibe(einfarbig(255), ort.path()), rot);
    QVERIFY(!CoverDatei::schreibe(einfarbig(100), ort.path()).isEmpty());
    QVERIFY(QFileInfo::exists(rot));
    QCOMPARE(QDir(ort.path()).entryList({u"bild-*.png"_qs}, QDir::Files).size(), CoverDatei::hoechstens);
}

namespace {
QStringList gesagt;
void merkeMeldung(QtMsgType, const QMessageLogContext&, const QString& text)
{
    gesagt.append(text);
}
} // namespace

// A folder where a state file or the settings belong: nothing is saved there, that is said once on
// stderr for each, the program goes on, and once the folder is gone what was meant is saved.
void TestZustandsdatei::ordnerStattDatei()
{
    const QString einstellungen = Einstellungen::dateipfad();
    const QString tags = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/tags.json"_qs;
    QFile::remove(einstellungen);
    for (const QString& p : {einstellungen, tags})
        QVERIFY(QDir().mkpath(p + u"/darin"_qs));

    gesagt.clear();
    const QtMessageHandler vorher = qInstallMessageHandler(merkeMeldung);
    for (int i = 0; i < 3; ++i) {
        Einstellungen::setze(Schluessel::titel, u"im-ordner-%1.mp3"_qs.arg(i));
        QCoreApplication::processEvents(); // the write Qt makes from the event loop
        Einstellungen::sichern();
        QVERIFY(!Zustandsdatei::schreibe(tags, "{}"));
    }
    qInstallMessageHandler(vorher);
    for (const QString& p : {einstellungen, tags}) {
        QCOMPARE(gesagt.filter(p).size(), 1);
        QVERIFY(gesagt.filter(p).first().contains(u"steht ein Ordner"_qs));
        QVERIFY(QFileInfo(p + u"/darin"_qs).isDir()); // the folder is the user's: it stays
    }
    QCOMPARE(gesagt.size(), 2);
    QCOMPARE(Einstellungen::name(Schluessel::titel), u"im-ordner-2.mp3"_qs);

    for (const QString& p : {einstellungen, tags})
        QVERIFY(QDir(p).removeRecursively());
    Einstellungen::sichern();
    QVERIFY(inhalt(einstellungen).contains("titel=im-ordner-2.mp3"));
    QVERIFY(Zustandsdatei::schreibe(tags, "{}"));
    QCOMPARE(inhalt(tags), QByteArray("{}"));
}

KLANGOR_TEST_MAIN(QGuiApplication, TestZustandsdatei)

#include "tst_zustandsdatei.moc"
