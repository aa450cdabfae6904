#include "gemeinsam/Baum.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Einstellungen.h"
#include "plattform/Mitteilungen.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList titelIn(const Bibliothek& b, const QString& id)
{
    for (const Ordner& o : b.ordner()) {
        if (o.id == id)
            return o.titel;
    }
    return {};
}

QStringList ids(const Bibliothek& b)
{
    QStringList i;
    for (const Ordner& o : b.ordner())
        i.append(o.id);
    return i;
}

// Generous for a loaded machine: a change is listed a quiet second after it, plus the read.
constexpr int folgeFristMs = 8000;

} // namespace

class TestOrdnerwache : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void zaehlt_data();
    void zaehlt();
    void folgtDemOrdner();
    void einBuendelIstEinEinlesen();
    void unbedeutendesZaehltNicht();
    void ueberDerGrenzeWieOhneWache();
    void neueWurzelLaesstDieAlteLos();
    void verknuepfungen();
    void leserUndSchreiber_data();
    void leserUndSchreiber();
};

void TestOrdnerwache::init()
{
    QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
    qunsetenv("KLANGOR_TESTORDNER");
}

void TestOrdnerwache::zaehlt_data()
{
    QTest::addColumn<uint>("maske");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("zaehlt");

    QTest::newRow("audio file created") << uint(IN_CREATE) << QByteArray("a.mp3") << true;
    QTest::newRow("audio file moved in, upper case") << uint(IN_MOVED_TO) << QByteArray("B.FLAC") << true;
    QTest::newRow("audio file moved out") << uint(IN_MOVED_FROM) << QByteArray("b.m4a") << true;
    QTest::newRow("audio file deleted") << uint(IN_DELETE) << QByteArray("c.aiff") << true;
    QTest::newRow("audio file written") << uint(IN_MODIFY) << QByteArray("d.wav") << true;
    QTest::newRow("cloud placeholder") << uint(IN_CREATE) << QByteArray(".Song.mp3.icloud") << true;
    QTest::newRow("folder picture") << uint(IN_MODIFY) << QByteArray("Cover.JPG") << true;
    QTest::newRow("folder") << uint(IN_CREATE | IN_ISDIR) << QByteArray("Neues Album") << true;
    QTest::newRow("hidden folder") << uint(IN_MOVED_TO | IN_ISDIR) << QByteArray(".versteckt") << true;
    QTest::newRow("name without extension (a link to a folder?)") << uint(IN_CREATE) << QByteArray("Album") << true;
    QTest::newRow("watched folder deleted") << uint(IN_DELETE_SELF) << QByteArray() << true;
    QTest::newRow("watched folder moved") << uint(IN_MOVE_SELF) << QByteArray() << true;
    QTest::newRow("events lost") << uint(IN_Q_OVERFLOW) << QByteArray() << true;

    QTest::newRow("text file") << uint(IN_CREATE) << QByteArray("notizen.txt") << false;
    QTest::newRow("other picture") << uint(IN_MODIFY) << QByteArray("bild.jpg") << false;
    QTest::newRow("unfinished download") << uint(IN_CREATE) << QByteArray("e.mp3.part") << false;
    QTest::newRow("hidden file") << uint(IN_CREATE) << QByteArray(".e.mp3.swp") << false;
    QTest::newRow("hidden audio file") << uint(IN_CREATE) << QByteArray(".f.mp3") << false;
    QTest::newRow("placeholder of no audio file") << uint(IN_CREATE) << QByteArray(".notiz.txt.icloud") << false;
    QTest::newRow("read") << uint(IN_ACCESS) << QByteArray("a.mp3") << false;
    QTest::newRow("opened") << uint(IN_OPEN) << QByteArray("a.mp3") << false;
    QTest::newRow("closed unwritten") << uint(IN_CLOSE_NOWRITE) << QByteArray("a.mp3") << false;
    // A reader that opened it read-write; whether it wrote is told by IN_MODIFY.
    QTest::newRow("closed after opened for writing") << uint(IN_CLOSE_WRITE) << QByteArray("a.mp3") << false;
    QTest::newRow("attributes") << uint(IN_ATTRIB) << QByteArray("a.mp3") << false;
    QTest::newRow("folder attributes") << uint(IN_ATTRIB | IN_ISDIR) << QByteArray("Album") << false;
    QTest::newRow("watch gone") << uint(IN_IGNORED) << QByteArray() << false;
}

void TestOrdnerwache::zaehlt()
{
    QFETCH(uint, maske);
    QFETCH(QByteArray, name);
    QFETCH(bool, zaehlt);
    QCOMPARE(Ordnerwache::zaehlt(maske, std::string_view(name.constData(), size_t(name.size()))), zaehlt);
}

void TestOrdnerwache::folgtDemOrdner()
{
    Baum baum({u"A/a.mp3"_qs, u"B/tief/b.mp3"_qs, u"Leer/"_qs});
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    // The root, A, B, B/tief and the folder without titles.
    QCOMPARE(b.wache().anzahl(), 5);
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);

    // A file in a nested folder, written by another program.
    baum.lege(u"B/tief/c.mp3"_qs, QByteArray(4096, 'x'));
    QTRY_VERIFY_WITH_TIMEOUT(titelIn(b, u"B"_qs).contains(baum.pfad(u"B/tief/c.mp3"_qs)), folgeFristMs);

    // A file in the folder that had no titles: it becomes a list.
    baum.lege(u"Leer/d.flac"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(ids(b).contains(u"Leer"_qs), folgeFristMs);

    // A new folder is followed after the read that found it.
    const qsizetype vorher = b.wache().anzahl();
    baum.lege(u"C/"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(b.wache().anzahl(), vorher + 1, folgeFristMs);
    QVERIFY(!ids(b).contains(u"C"_qs));
    baum.lege(u"C/c.wav"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(ids(b).contains(u"C"_qs), folgeFristMs);

    // Renamed and removed.
    QVERIFY(QDir(baum.wurzel()).rename(u"A"_qs, u"Z"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(ids(b).contains(u"Z"_qs) && !ids(b).contains(u"A"_qs), folgeFristMs);
    QVERIFY(QFile::remove(baum.pfad(u"B/tief/b.mp3"_qs)));
    QTRY_COMPARE_WITH_TIMEOUT(baum.relativ(titelIn(b, u"B"_qs)), QStringList{u"B/tief/c.mp3"_qs}, folgeFristMs);
    QVERIFY(neu.count() >= 5);
}

void TestOrdnerwache::einBuendelIstEinEinlesen()
{
    Baum baum({u"A/a.mp3"_qs});
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);

    // 1,000 files, with the event loop running in between as a copying program leaves it.
    QElapsedTimer uhr;
    uhr.start();
    qint64 letzte = 0, laengsteLuecke = 0;
    int ruhepausen = 0; // pauses of the test itself long enough to end the quiet period
    for (int i = 0; i < 1000; ++i) {
        baum.lege(u"A/neu %1.mp3"_qs.arg(i, 4, 10, QChar(u'0')));
        if (i % 50 == 49)
            QCoreApplication::processEvents();
        const qint64 jetzt = uhr.elapsed();
        laengsteLuecke = std::max(laengsteLuecke, jetzt - letzte);
        if (jetzt - letzte >= Ordnerwache::ruheMs * 9 / 10)
            ++ruhepausen;
        letzte = jetzt;
    }
    const qint64 fertig = uhr.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(titelIn(b, u"A"_qs).size(), 1001, folgeFristMs);
    const qint64 gelistet = uhr.elapsed();
    QCOMPARE(neu.count(), 1 + ruhepausen);
    // Read once the folder had been quiet for a second, not earlier.
    QVERIFY2(gelistet - fertig >= Ordnerwache::ruheMs * 9 / 10,
             qPrintable(u"listed %1 ms after the last file"_qs.arg(gelistet - fertig)));

    // Nothing follows on its own.
    baum.lege(u"A/marke/"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(neu.count(), 2 + ruhepausen, folgeFristMs);
    qInfo("1,000 files in %lld ms (longest gap %lld ms), listed %lld ms after the last", fertig,
          laengsteLuecke, gelistet - fertig);
}

void TestOrdnerwache::unbedeutendesZaehltNicht()
{
    Baum baum({u"A/a.mp3"_qs, u"A/notizen.txt"_qs});
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);

    // Reading, attributes, files no list can hold.
    QFile a(baum.pfad(u"A/a.mp3"_qs));
    QVERIFY(a.open(QIODevice::ReadOnly));
    a.readAll();
    a.close();
    QVERIFY(a.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    baum.lege(u"A/notizen.txt"_qs, QByteArrayLiteral("neu"));
    baum.lege(u"A/.a.mp3.swp"_qs, QByteArrayLiteral("x"));
    baum.lege(u"A/b.mp3.part"_qs, QByteArrayLiteral("x"));
    QVERIFY(QFile::remove(baum.pfad(u"A/b.mp3.part"_qs)));
    // Then one change that counts: it is the only one counted, and one read follows.
    baum.lege(u"A/Marke/"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(neu.count(), 1, folgeFristMs);
    QCOMPARE(b.wache().gezaehlt(), quint64(1));
}

void TestOrdnerwache::ueberDerGrenzeWieOhneWache()
{
    Baum baum({u"A/a.mp3"_qs, u"B/b.mp3"_qs, u"C/c.mp3"_qs});
    Bibliothek b;
    b.wache().setzeHoechstens(2);
    const QRegularExpression meldung(u"^Bibliothek: der Musikordner hat mehr Ordner, als das System beobachten lässt"_qs);
    QTest::ignoreMessage(QtWarningMsg, meldung);
    starteBibliothek(b, baum.wurzel());
    // Read as without watches, and said once.
    QCOMPARE(ids(b), (QStringList{u"*"_qs, u"A"_qs, u"B"_qs, u"C"_qs}));
    QCOMPARE(b.wache().anzahl(), 0);
    QVERIFY(!b.wache().folgt());
    QTest::failOnWarning(meldung);

    // Changes are seen when the folder is read again, as before.
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    baum.lege(u"D/d.mp3"_qs);
    b.neuEinlesen();
    QTRY_COMPARE(neu.count(), 1);
    QVERIFY(ids(b).contains(u"D"_qs));
    QCOMPARE(b.wache().gezaehlt(), quint64(0));

    // Another root within the limit is followed again.
    Baum klein({u"A/a.mp3"_qs});
    b.wache().setzeHoechstens(100);
    b.waehle(klein.wurzel());
    QTRY_COMPARE(b.wache().anzahl(), 2);
    klein.lege(u"A/b.mp3"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(titelIn(b, u"A"_qs).size(), 2, folgeFristMs);
}

void TestOrdnerwache::neueWurzelLaesstDieAlteLos()
{
    Baum alt({u"A/a.mp3"_qs}, u"Alt"_qs), neu({u"B/b.mp3"_qs, u"B/c/"_qs}, u"Neu"_qs);
    Bibliothek b;
    starteBibliothek(b, alt.wurzel());
    QCOMPARE(b.wache().anzahl(), 2);
    b.waehle(neu.wurzel());
    QTRY_VERIFY(!b.liest());
    QCOMPARE(b.wache().anzahl(), 3);
    QSignalSpy gelesen(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);

    // The old folder's change is not heard; the new one's is, and is the only one counted.
    alt.lege(u"A/x.mp3"_qs);
    neu.lege(u"B/c/d.mp3"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(titelIn(b, u"B"_qs).size(), 2, folgeFristMs);
    QCOMPARE(gelesen.count(), 1);
    // Created (empty: nothing written).
    QCOMPARE(b.wache().gezaehlt(), quint64(1));
}

// Links back into the music folder or above it are not followed, so nothing outside the lists is
// watched through them; a folder elsewhere linked into a list is, through its link.
void TestOrdnerwache::verknuepfungen()
{
    Baum baum({u"A/a.mp3"_qs, u"A/sub/"_qs, u"B/b.mp3"_qs, u"Jingles/j.mp3"_qs, u".versteckt/v.mp3"_qs});
    QTemporaryDir aussen;
    Baum::legeIn(aussen.path(), {u"Platte/e.mp3"_qs, u"Nebenan/x.mp3"_qs});
    QVERIFY(QFile::link(u".."_qs, baum.pfad(u"A/schleife"_qs)));
    QVERIFY(QFile::link(u"../.."_qs, baum.pfad(u"A/sub/hoch"_qs)));
    QVERIFY(QFile::link(u"../.."_qs, baum.pfad(u"B/oben"_qs)));
    QVERIFY(QFile::link(aussen.path() + u"/Platte"_qs, baum.pfad(u"A/extern"_qs)));
    QVERIFY(QFile::link(aussen.path() + u"/Platte"_qs, baum.pfad(u"B/extern"_qs)));
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    // The root, A, A/sub, B and the folder elsewhere (one watch for both links to it).
    QCOMPARE(b.wache().anzahl(), 5);

    // A file added in the folder elsewhere is seen through both links.
    Baum::legeIn(aussen.path(), {u"Platte/neu.mp3"_qs});
    QTRY_VERIFY_WITH_TIMEOUT(titelIn(b, u"A"_qs).contains(baum.pfad(u"A/extern/neu.mp3"_qs))
                                 && titelIn(b, u"B"_qs).contains(baum.pfad(u"B/extern/neu.mp3"_qs)),
                             folgeFristMs);
    const QStringList alle = titelIn(b, u"*"_qs);
    QCOMPARE(std::count_if(alle.begin(), alle.end(), [](const QString& t) { return t.endsWith(u"/neu.mp3"_qs); }),
             1);

    // Folders no list holds are not followed: of these, only the file in A counts (made, empty).
    const quint64 vorher = b.wache().gezaehlt();
    baum.lege(u"Jingles/neu.mp3"_qs);
    baum.lege(u".versteckt/neu.mp3"_qs);
    Baum::legeIn(aussen.path(), {u"Nebenan/neu.mp3"_qs});
    baum.lege(u"A/marke.mp3"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(titelIn(b, u"A"_qs).contains(baum.pfad(u"A/marke.mp3"_qs)), folgeFristMs);
    QCOMPARE(b.wache().gezaehlt() - vorher, quint64(1));
}

void TestOrdnerwache::leserUndSchreiber_data()
{
    QTest::addColumn<QString>("art");
    QTest::addColumn<int>("gezaehlt");
    // Opened read-write, read and closed unchanged, as TagLib reads a file.
    QTest::newRow("read through a read-write handle") << u"lesen"_qs << 0;
    QTest::newRow("rights changed") << u"rechte"_qs << 0;
    QTest::newRow("data written in place (same size)") << u"schreiben"_qs << 1;
    QTest::newRow("made longer") << u"anhaengen"_qs << 1;
    QTest::newRow("cut short") << u"kuerzen"_qs << 1;
    QTest::newRow("modification time set (touched)") << u"beruehren"_qs << 1;
}

// A program that only reads the music folder costs no read of it, however it opens the files; one
// that changes a file's content or its modification time does.
void TestOrdnerwache::leserUndSchreiber()
{
    QFETCH(QString, art);
    QFETCH(int, gezaehlt);
    Baum baum({u"A/b.mp3"_qs});
    baum.lege(u"A/a.mp3"_qs, QByteArray(4096, 'x'));
    // Last written long ago, as a file of a music folder is.
    const QByteArray pfad = QFile::encodeName(baum.pfad(u"A/a.mp3"_qs));
    const timespec damals[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, pfad.constData(), damals, 0), 0);
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);

    const int fd = ::open(pfad.constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    char puffer[4096];
    QCOMPARE(::read(fd, puffer, sizeof puffer), ssize_t(sizeof puffer));
    if (art == u"schreiben")
        QCOMPARE(::pwrite(fd, "y", 1, 100), ssize_t(1));
    else if (art == u"anhaengen")
        QCOMPARE(::pwrite(fd, "y", 1, 4096), ssize_t(1));
    else if (art == u"kuerzen")
        QCOMPARE(::ftruncate(fd, 100), 0);
    else if (art == u"beruehren")
        QCOMPARE(::futimens(fd, nullptr), 0);
    else if (art == u"rechte")
        QCOMPARE(::fchmod(fd, 0600), 0);
    QCOMPARE(::close(fd), 0);

    // Then one change that counts on its own; the notifications come in order, so once it is
    // counted, so is whatever came before it.
    baum.lege(u"A/Marke/"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(b.wache().gezaehlt(), quint64(gezaehlt + 1), folgeFristMs);
    QTRY_COMPARE_WITH_TIMEOUT(neu.count(), 1, folgeFristMs);
    QCOMPARE(b.wache().gezaehlt(), quint64(gezaehlt + 1));
}

KLANGOR_TEST_MAIN(QCoreApplication, TestOrdnerwache)
#include "tst_ordnerwache.moc"
