#include "gemeinsam/Baum.h"
#include "gemeinsam/FalscherDateiZustand.h"
#include "gemeinsam/Listenbild.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Einstellungen.h"
#include "plattform/Merker.h"
#include "plattform/Mitteilungen.h"

#include <QSettings>
#include <QThreadPool>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

class TestBibliothek : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void startMitTestordner();
    void leererTestordnerZaehltNicht();
    void gemerkterOrdner();
    void gemerkterOrdnerFehlt_data();
    void gemerkterOrdnerFehlt();
    void gemerkterOrdnerAbgesteckt();
    void eigenerOrdnerInDerWolke();
    void waehlenMerktDenOrdner();
    void nurDasErgebnisDerAktuellenWurzelZaehlt();
    void neuEinlesen();
    void ergebnisKommtNieSofort();
    void gehalteneListen();
    void alleTitel_data();
    void alleTitel();

    void kaputteEinstellungsdatei();

private:
    // Starts a library on `wurzel` as a test folder and waits for its first lists.
    void starteAuf(Bibliothek& b, const QString& wurzel)
    {
        // Has to stay set until the read is over: start() only schedules the choice of the source,
        // which looks at the variable later.
        qputenv("KLANGOR_TESTORDNER", wurzel.toUtf8());
        b.start();
        QTRY_VERIFY(!b.liest());
        // Removed again so that a second library in the same test chooses its source from the
        // settings.
        qunsetenv("KLANGOR_TESTORDNER");
    }
};

// QtTest calls this before every test function and every data row, so rows do not see each other's
// settings.
void TestBibliothek::init()
{
    // The temporary QSettings is destroyed at the end of the statement, which writes the cleared
    // state out.
    QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
    // A test that fails halfway returns early and leaves its variables set; they are removed here.
    for (const char* v : {"KLANGOR_TESTORDNER", "KLANGOR_TESTNAME"})
        qunsetenv(v);
    // leererTestordnerZaehltNicht() checks that the folder is not created, which needs it gone
    // beforehand.
    QDir(musikOrdner()).removeRecursively();
}

void TestBibliothek::startMitTestordner()
{
    Baum baum({u"intro.mp3"_qs, u"B/b1.mp3"_qs, u"B/b2.mp3"_qs, u"A/a.mp3"_qs});
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    Bibliothek b;
    QCOMPARE(b.quelle(), Bibliothek::Quelle::keine);
    QCOMPARE(b.quelleText(), u"KEIN ORDNER"_qs);
    // A new library already counts as reading, so waiting for liest() to turn false also covers
    // the time before the source is chosen.
    QVERIFY(b.liest());

    qputenv("KLANGOR_TESTORDNER", baum.wurzel().toUtf8());
    b.start();
    // Starting only schedules the decision: nothing has changed yet.
    QCOMPARE(b.quelle(), Bibliothek::Quelle::keine);
    QVERIFY(b.ordner().isEmpty());
    QTRY_VERIFY(!b.liest());

    QCOMPARE(neu.count(), 1);
    QCOMPARE(b.quelle(), Bibliothek::Quelle::test);
    QCOMPARE(b.wurzel(), baum.wurzel());
    QCOMPARE(b.quelleText(), u"TESTORDNER"_qs);
    // Set after the read on purpose: the text follows the variable without another start.
    qputenv("KLANGOR_TESTNAME", "Probelauf");
    QCOMPARE(b.quelleText(), u"Probelauf"_qs);
    // A test folder leaves this empty, while a chosen folder that exists appears here with its
    // path.
    QVERIFY(b.zugriff().isEmpty());
    QCOMPARE(namen(b.ordner()),
             (QStringList{u"*|Alle Titel|4"_qs, u"|Musik|1"_qs, u"A|A|1"_qs, u"B|B|2"_qs}));
    // The combined list holds the titles of the lists behind it in the same order: 1 + 1 + 2 = 4.
    QCOMPARE(b.ordner().at(0).titel,
             b.ordner().at(1).titel + b.ordner().at(2).titel + b.ordner().at(3).titel);
    // gelesen() gives the lists as read from disk, without the combined one.
    QCOMPARE(namen(b.gelesen()), (QStringList{u"|Musik|1"_qs, u"A|A|1"_qs, u"B|B|2"_qs}));
}

void TestBibliothek::leererTestordnerZaehltNicht()
{
    // Set but empty has to count like not set at all, so the choice falls through to the local
    // folder.
    qputenv("KLANGOR_TESTORDNER", "");
    Bibliothek b;
    QSignalSpy da(&b, &Bibliothek::icloudDaChanged);
    b.start();
    QTRY_VERIFY(!b.liest());
    QCOMPARE(b.quelle(), Bibliothek::Quelle::lokal);
    QCOMPARE(b.quelleText(), u"AUF DIESEM GERÄT"_qs);
    QCOMPARE(b.wurzel(), musikOrdner());
    QVERIFY(!b.icloudDa());
    // The change is signalled once even though the answer is no.
    QCOMPARE(da.count(), 1);
    QVERIFY(b.ordner().isEmpty());
    // The own folder is only read, never created.
    QVERIFY(!QFileInfo::exists(musikOrdner()));
}

void TestBibliothek::gemerkterOrdner()
{
    Baum baum({u"A/a.mp3"_qs}, u"meine Lieder"_qs);
    // Stored before start(), since the reference is what leads the library to this folder.
    Einstellungen::setze(Schluessel::ordnerMerker, *Merker::erstelle(baum.wurzel()));
    Bibliothek b;
    b.start();
    QTRY_VERIFY(!b.liest());
    QCOMPARE(b.quelle(), Bibliothek::Quelle::gewaehlt);
    // The text is the folder's name in capitals.
    QCOMPARE(b.quelleText(), u"MEINE LIEDER"_qs);
    QCOMPARE(b.wurzel(), baum.wurzel());
    QCOMPARE(b.zugriff(), baum.wurzel());
    // One list alone gets no "Alle Titel" beside it, as that would hold the same titles.
    QCOMPARE(namen(b.ordner()), QStringList{u"A|A|1"_qs});
    QVERIFY(Einstellungen::hat(Schluessel::ordnerMerker));
}

// Values that yield no folder on this machine: bytes that are no URL, values of the wrong type, a
// path without a root, and a well-formed file URL that names another host.
void TestBibliothek::gemerkterOrdnerFehlt_data()
{
    QTest::addColumn<QVariant>("gespeichert");
    QTest::newRow("garbage bytes") << QVariant(QByteArray("\x01\x02\xff", 3));
    QTest::newRow("not bytes") << QVariant(u"/tmp"_qs);
    QTest::newRow("a number") << QVariant(42);
    QTest::newRow("relative path") << QVariant(QByteArray("Musik"));
    QTest::newRow("other host") << QVariant(QByteArray("file://server/Musik"));
}

// An unusable reference is dropped from the settings and the local folder is read instead. A
// usable reference to an absent folder is treated differently: gemerkterOrdnerAbgesteckt() expects
// it to be kept.
void TestBibliothek::gemerkterOrdnerFehlt()
{
    QFETCH(QVariant, gespeichert);
    Einstellungen::setze(Schluessel::ordnerMerker, gespeichert);
    Bibliothek b;
    b.start();
    QTRY_VERIFY(!b.liest());
    QCOMPARE(b.quelle(), Bibliothek::Quelle::lokal);
    QCOMPARE(b.wurzel(), musikOrdner());
    QVERIFY(!Einstellungen::hat(Schluessel::ordnerMerker));
}

// An unplugged drive: the chosen folder is absent at one start and back later.
void TestBibliothek::gemerkterOrdnerAbgesteckt()
{
    // Stands for the mount point; the chosen folder Musik inside it does not exist yet.
    QTemporaryDir laufwerk;
    const QString musik = laufwerk.path() + u"/Musik"_qs;
    // Written by hand as an encoded file URL, because there is no folder yet to make a reference
    // from.
    const QByteArray merker = QUrl::fromLocalFile(musik).toEncoded();
    Einstellungen::setze(Schluessel::ordnerMerker, merker);

    Bibliothek b;
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    b.start();
    QTRY_VERIFY(!b.liest());
    QCOMPARE(b.quelle(), Bibliothek::Quelle::gewaehlt);
    QCOMPARE(b.wurzel(), musik);
    // The source stays "gewaehlt" although the folder is absent; falling back to the local folder
    // would hide from the user that the drive is missing.
    QVERIFY(b.wurzelFehlt());
    QCOMPARE(b.quelleText(), u"MUSIK – FEHLT"_qs);
    QVERIFY(b.ordner().isEmpty());
    // A read that finds no folder still ends with an announcement, so listeners learn that the
    // lists are empty.
    QCOMPARE(neu.count(), 1);
    // Compared byte for byte: start() must neither remove nor rewrite the reference.
    QCOMPARE(Einstellungen::wert(Schluessel::ordnerMerker).toByteArray(), merker);
    QVERIFY(b.zugriff().isEmpty());

    // Plugged in again: the next read (re-read key, return to the window) uses it.
    Baum::legeIn(musik, {u"A/a.mp3"_qs, u"B/b.mp3"_qs});
    // Created while the text still says that the folder is missing, so the one change counted
    // below is from "MUSIK – FEHLT" to "MUSIK".
    QSignalSpy text(&b, &Bibliothek::quelleTextChanged);
    b.neuEinlesen();
    QTRY_VERIFY(!b.liest());
    QVERIFY(!b.wurzelFehlt());
    QCOMPARE(b.quelleText(), u"MUSIK"_qs);
    QCOMPARE(text.count(), 1);
    QCOMPARE(b.zugriff(), musik);
    QCOMPARE(namen(b.ordner()), (QStringList{u"*|Alle Titel|2"_qs, u"A|A|1"_qs, u"B|B|1"_qs}));

    // Unplugged while running: empty again, and the reference stays for the next start.
    QVERIFY(QDir(musik).removeRecursively());
    // The removal is noticed by this read; the test expects nothing of the library before it.
    b.neuEinlesen();
    QTRY_VERIFY(!b.liest());
    QVERIFY(b.wurzelFehlt());
    QVERIFY(b.ordner().isEmpty());
    QCOMPARE(Einstellungen::wert(Schluessel::ordnerMerker).toByteArray(), merker);

    // Back at the next start.
    Baum::legeIn(musik, {u"a.mp3"_qs});
    // A second library on the same settings plays the part of the next program start.
    Bibliothek naechster;
    naechster.start();
    QTRY_VERIFY(!naechster.liest());
    QVERIFY(!naechster.wurzelFehlt());
    QCOMPARE(namen(naechster.ordner()), QStringList{u"|Musik|1"_qs});
}

void TestBibliothek::eigenerOrdnerInDerWolke()
{
    QTemporaryDir behaelter;
    // Declared before the library and therefore destroyed after it, so the fake file state is in
    // place for the library's whole life.
    FalscherDateiZustand wolke;
    wolke.setzeOrdner(behaelter.path());
    Bibliothek b;
    b.start();
    // No reference is stored and no test folder is set, so the available container wins over the
    // local Music folder.
    QTRY_VERIFY(b.quelle() == Bibliothek::Quelle::icloud);
    QCOMPARE(b.wurzel(), behaelter.path() + u"/Documents"_qs);
    // The container began as an empty directory, yet its Documents folder has to exist once it is
    // the root. The local Music folder, by contrast, is not created.
    QVERIFY(QFileInfo(b.wurzel()).isDir());
    QCOMPARE(b.quelleText(), u"ICLOUD › KLANGOR"_qs);
    QVERIFY(b.icloudDa());
    QTRY_VERIFY(!b.liest());

    // Its own titles form the list "Klangor"; a placeholder stands for its file.
    Baum::legeIn(b.wurzel(), {u"Song.mp3"_qs, u".Wolke.mp3.icloud"_qs});
    b.neuEinlesen();
    QTRY_VERIFY(!b.liest());
    QCOMPARE(namen(b.ordner()), QStringList{u"|Klangor|2"_qs});
    // The placeholder ".Wolke.mp3.icloud" is listed under the path of the file it stands for,
    // without the leading dot and the ".icloud" ending, and sorts after Song.mp3.
    QCOMPARE(b.ordner().at(0).titel.at(1), b.wurzel() + u"/Wolke.mp3"_qs);
}

void TestBibliothek::waehlenMerktDenOrdner()
{
    Baum erst({u"A/a.mp3"_qs}, u"Erst"_qs);
    Baum dann({u"B/b.mp3"_qs, u"C/c.mp3"_qs}, u"Dann"_qs);
    Bibliothek b;
    starteAuf(b, erst.wurzel());
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    // The trailing slash must not survive: the root is compared without it below.
    b.waehle(dann.wurzel() + u"/"_qs);
    // Unlike start(), waehle() switches source and root within the call; only the lists come
    // later.
    QCOMPARE(b.quelle(), Bibliothek::Quelle::gewaehlt);
    QCOMPARE(b.wurzel(), dann.wurzel());
    QVERIFY(b.liest());
    QTRY_VERIFY(!b.liest());
    QCOMPARE(neu.count(), 1);
    QCOMPARE(b.quelleText(), u"DANN"_qs);
    QCOMPARE(namen(b.ordner()), (QStringList{u"*|Alle Titel|2"_qs, u"B|B|1"_qs, u"C|C|1"_qs}));

    // The next launch opens the chosen folder again.
    Bibliothek naechster;
    // No test folder is set any more, so this start depends on the reference that waehle() stored.
    naechster.start();
    QTRY_VERIFY(!naechster.liest());
    QCOMPARE(naechster.quelle(), Bibliothek::Quelle::gewaehlt);
    QCOMPARE(naechster.wurzel(), dann.wurzel());
}

void TestBibliothek::nurDasErgebnisDerAktuellenWurzelZaehlt()
{
    Baum gross({}, u"Gross"_qs);
    // 300 titles spread over 30 folders, ten in each: titles 0, 30, 60 up to 270 land in "Ordner
    // 0". The size makes it likely that the first read is still running when the second folder is
    // chosen.
    for (int i = 0; i < 300; ++i)
        gross.lege(u"Ordner %1/Titel %2.mp3"_qs.arg(i % 30).arg(i));
    Baum klein({u"K/k.mp3"_qs}, u"Klein"_qs);
    Bibliothek b;
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    QSignalSpy listen(&b, &Bibliothek::ordnerChanged);
    b.waehle(gross.wurzel());
    // No event loop runs between the two calls, so the first result cannot have been applied
    // before the root changes.
    b.waehle(klein.wurzel());
    QTRY_VERIFY(!b.liest());
    QTest::qWait(100); // the read of the first folder has long finished by now
    QCOMPARE(namen(b.ordner()), QStringList{u"K|K|1"_qs});
    // The outdated result is dropped silently: one announcement and one change of the lists, both
    // for the small folder.
    QCOMPARE(neu.count(), 1);
    QCOMPARE(listen.count(), 1);
}

void TestBibliothek::neuEinlesen()
{
    Baum baum({u"A/a.mp3"_qs});
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    QSignalSpy listen(&b, &Bibliothek::ordnerChanged);

    // Nothing changed on disk: the read is still announced, the lists do not change.
    b.neuEinlesen();
    QVERIFY(b.liest());
    QTRY_COMPARE(neu.count(), 1);
    // ordnerChanged depends on a difference in content, bibliothekNeu on a finished read.
    QCOMPARE(listen.count(), 0);

    // Two overlapping reads of the same root are both applied.
    baum.lege(u"B/b.mp3"_qs);
    b.neuEinlesen();
    b.neuEinlesen();
    // One announcement from the read above plus two from here make 3. Results are discarded for an
    // outdated root, not because a newer read of the same root is under way.
    QTRY_COMPARE(neu.count(), 3);
    QVERIFY(!b.liest());
    // The first of the two reads brings in B; the second finds the same lists and signals no
    // change.
    QCOMPARE(listen.count(), 1);
    QCOMPARE(namen(b.ordner()), (QStringList{u"*|Alle Titel|2"_qs, u"A|A|1"_qs, u"B|B|1"_qs}));

    // A folder that vanished is gone from the lists.
    QVERIFY(QDir(baum.pfad(u"A"_qs)).removeRecursively());
    b.neuEinlesen();
    QTRY_COMPARE(neu.count(), 4);
    // With B left as the single list, "Alle Titel" disappears as well.
    QCOMPARE(namen(b.ordner()), QStringList{u"B|B|1"_qs});
}

// However fast a read is, its result is applied from the event loop, never within the call that
// started it: a caller that changes the root twice in a row sees only the second root's lists.
void TestBibliothek::ergebnisKommtNieSofort()
{
    // Both folders are empty so that a read is as short as possible and has the best chance of
    // finishing before the next call.
    Baum a({}, u"A"_qs);
    Baum b({}, u"B"_qs);
    Bibliothek bib;
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    for (int i = 0; i < 200; ++i) {
        bib.waehle(i % 2 ? b.wurzel() : a.wurzel());
        QVERIFY(bib.liest());
        // The loop runs no events, so the count has to stay 0 through all 200 rounds even when
        // reads finish in between.
        QCOMPARE(neu.count(), 0);
        // usleep() blocks the thread. QTest::qWait() would process events here and let results in,
        // which defeats the test.
        QThread::usleep(200); // gives the read time to finish before the next call
    }
    QTRY_VERIFY(!bib.liest());
    // Just a lower bound: half of the calls chose the final root, and how many of their results
    // are announced is left open.
    QVERIFY(neu.count() >= 1);
    // The last round has i = 199, which is odd, so B is the final choice.
    QCOMPARE(bib.wurzel(), b.wurzel());
}

// The combined list appears once there are two lists to combine; the root's own titles count as
// one of them.
void TestBibliothek::alleTitel_data()
{
    QTest::addColumn<QStringList>("eintraege");
    QTest::addColumn<QStringList>("erwartet");
    QTest::newRow("root titles only") << QStringList{u"a.mp3"_qs} << QStringList{u"|Musik|1"_qs};
    QTest::newRow("one folder") << QStringList{u"A/a.mp3"_qs} << QStringList{u"A|A|1"_qs};
    QTest::newRow("root and a folder")
        << QStringList{u"a.mp3"_qs, u"A/a.mp3"_qs}
        << QStringList{u"*|Alle Titel|2"_qs, u"|Musik|1"_qs, u"A|A|1"_qs};
    // A file that is no audio produces no list at all, not an empty one.
    QTest::newRow("nothing") << QStringList{u"notiz.txt"_qs} << QStringList{};
}

void TestBibliothek::alleTitel()
{
    QFETCH(QStringList, eintraege);
    QFETCH(QStringList, erwartet);
    Baum baum(eintraege);
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    QCOMPARE(namen(b.ordner()), erwartet);
}

void TestBibliothek::kaputteEinstellungsdatei()
{
    Baum aussen({u"f.mp3"_qs}, u"Downloads"_qs);
    {
        Bibliothek b;
        QVERIFY(b.fremd(aussen.pfad(u"f.mp3"_qs)));
        Einstellungen::setze(Schluessel::ordnerMerker, *Merker::erstelle(aussen.wurzel()));
        // The settings have to be on disk here, since the test reads and damages the file itself.
        Einstellungen::sichern();
    }
    QFile datei(Einstellungen::dateipfad());
    QVERIFY(datei.open(QIODevice::ReadWrite));
    QByteArray inhalt = datei.readAll();
    // Cut in the middle of a value and followed by binary garbage, as after a crash or a bad edit.
    inhalt.truncate(inhalt.size() / 2);
    static const char muell[] = "\x00\xff[[[=\n@Variant(\x01\x02";
    // The length is given explicitly because the text starts with a zero byte, where a plain C
    // string would end; the minus one drops the terminating zero.
    inhalt += QByteArray(muell, sizeof muell - 1);
    datei.resize(0);
    datei.write(inhalt);
    datei.close();

    Bibliothek b;
    b.start();
    QTRY_VERIFY(!b.liest());
    // Which values survive depends on where the cut falls, so both sources are valid. What matters
    // is that start() finishes and settles on one of them.
    QVERIFY(b.quelle() == Bibliothek::Quelle::gewaehlt || b.quelle() == Bibliothek::Quelle::lokal);
    QVERIFY(b.fremde().size() <= 1);
}

// Held lists: a finished read shows nothing until they are let go, and then the newest read only.
void TestBibliothek::gehalteneListen()
{
    Baum baum({u"A/a.mp3"_qs});
    Bibliothek b;
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    b.halteListen(true);
    qputenv("KLANGOR_TESTORDNER", baum.wurzel().toUtf8());
    b.start();
    QTRY_VERIFY(!b.wurzel().isEmpty());
    qunsetenv("KLANGOR_TESTORDNER");
    baum.lege(u"B/b.mp3"_qs);
    b.neuEinlesen();
    // Both reads done and their results handed to this thread.
    QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() == 0);
    QCoreApplication::processEvents();
    QVERIFY(b.ordner().isEmpty());
    QVERIFY(b.liest());
    QCOMPARE(neu.count(), 0);

    b.halteListen(false);
    QCOMPARE(b.ordner().size(), 3); // "Alle Titel", A, B
    QVERIFY(!b.liest());
    QCOMPARE(neu.count(), 1);
    // Not held any more: the next read shows at once.
    baum.lege(u"C/c.mp3"_qs);
    b.neuEinlesen();
    QTRY_COMPARE(b.ordner().size(), 4);
}

KLANGOR_TEST_MAIN(QCoreApplication, TestBibliothek)
#include "tst_bibliothek.moc"
