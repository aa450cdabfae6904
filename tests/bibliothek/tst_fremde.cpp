// Single files the program is asked to open: played from their list when the library has them,
// otherwise kept as foreign titles (in "Fremde Titel", remembered across starts).

#include "gemeinsam/Baum.h"
#include "gemeinsam/FalscherDateiZustand.h"
#include "gemeinsam/Listenbild.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Einstellungen.h"
#include "plattform/Merker.h"
#include "plattform/Mitteilungen.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

class TestFremde : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void fremdeDateiAusEinerListe();
    void fremdeDatei();
    void keineFremdeDatei_data();
    void keineFremdeDatei();
    void fremdeBeimNaechstenStart();
    void fremdeMerkerUnsinn_data();
    void fremdeMerkerUnsinn();
    void fremdeInDerWolke();
    void fremdeVergessen();
    void vieleAufEinmal();
};

void TestFremde::init()
{
    QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
    for (const char* v : {"KLANGOR_TESTORDNER", "KLANGOR_TESTNAME"})
        qunsetenv(v);
    QDir(musikOrdner()).removeRecursively();
}


void TestFremde::fremdeDateiAusEinerListe()
{
    Baum baum({u"eins.mp3"_qs, u"A/a1.mp3"_qs, u"A/a2.mp3"_qs, u"B/b.mp3"_qs});
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    const QList<Ordner> vorher = b.ordner();
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);

    const auto fund = b.fremd(baum.pfad(u"A/./../A/a2.mp3"_qs));
    QVERIFY(fund);
    QCOMPARE(fund->ordner.id, u"A"_qs);
    QCOMPARE(fund->index, 1);
    const auto wurzelFund = b.fremd(baum.pfad(u"eins.mp3"_qs));
    QVERIFY(wurzelFund);
    QCOMPARE(wurzelFund->ordner.id, QString());
    QCOMPARE(neu.count(), 0);
    QVERIFY(b.fremde().isEmpty());
    QCOMPARE(b.ordner(), vorher);
    QVERIFY(!Einstellungen::hat(Schluessel::fremdeMerker));
}

void TestFremde::fremdeDatei()
{
    Baum baum({u"A/a.mp3"_qs});
    Baum aussen({u"Fremd.mp3"_qs, u"Noch eins.FLAC"_qs}, u"Downloads"_qs);
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);

    const auto erst = b.fremd(aussen.pfad(u"Fremd.mp3"_qs));
    QVERIFY(erst);
    QCOMPARE(erst->ordner.id, u"+"_qs);
    QCOMPARE(erst->ordner.name, u"Fremde Titel"_qs);
    QCOMPARE(erst->index, 0);
    QCOMPARE(neu.count(), 1);
    QCOMPARE(namen(b.ordner()), (QStringList{u"A|A|1"_qs, u"+|Fremde Titel|1"_qs}));

    // The same file again: one entry, announced again.
    const auto nochmal = b.fremd(aussen.wurzel() + u"/../Downloads/Fremd.mp3"_qs);
    QVERIFY(nochmal);
    QCOMPARE(nochmal->index, 0);
    QCOMPARE(neu.count(), 2);
    QCOMPARE(b.fremde().size(), 1);

    const auto zweit = b.fremd(aussen.pfad(u"Noch eins.FLAC"_qs));
    QVERIFY(zweit);
    QCOMPARE(zweit->index, 1);
    QCOMPARE(b.fremde(), (QStringList{aussen.pfad(u"Fremd.mp3"_qs), aussen.pfad(u"Noch eins.FLAC"_qs)}));
    QCOMPARE(Einstellungen::wert(Schluessel::fremdeMerker).toList().size(), 2);

    // A re-read keeps the foreign titles at the end.
    b.neuEinlesen();
    QTRY_COMPARE(neu.count(), 4);
    QCOMPARE(namen(b.ordner()), (QStringList{u"A|A|1"_qs, u"+|Fremde Titel|2"_qs}));
}

void TestFremde::keineFremdeDatei_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("not audio") << u"notes.txt"_qs;
    QTest::newRow("no extension") << u"README"_qs;
    QTest::newRow("folder with an audio extension") << u"ordner.mp3/"_qs;
}

void TestFremde::keineFremdeDatei()
{
    QFETCH(QString, name);
    Baum aussen({name}, u"Downloads"_qs);
    Bibliothek b;
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    QVERIFY(!b.fremd(aussen.pfad(name)));
    QCOMPARE(neu.count(), 0);
    QVERIFY(b.fremde().isEmpty());
    QVERIFY(!Einstellungen::hat(Schluessel::fremdeMerker));
}

void TestFremde::fremdeBeimNaechstenStart()
{
    Baum aussen({u"bleibt.mp3"_qs, u"geht.mp3"_qs, u"eins.mp3"_qs}, u"Downloads"_qs);
    {
        Bibliothek b;
        QVERIFY(b.fremd(aussen.pfad(u"bleibt.mp3"_qs)));
        QVERIFY(b.fremd(aussen.pfad(u"geht.mp3"_qs)));
        QVERIFY(b.fremd(aussen.pfad(u"eins.mp3"_qs)));
    }
    Einstellungen::sichern();
    QVERIFY(QFile::remove(aussen.pfad(u"geht.mp3"_qs)));

    Bibliothek naechster;
    QCOMPARE(naechster.fremde(), (QStringList{aussen.pfad(u"bleibt.mp3"_qs), aussen.pfad(u"eins.mp3"_qs)}));
    // Restoring does not rewrite what is stored.
    QCOMPARE(Einstellungen::wert(Schluessel::fremdeMerker).toList().size(), 3);
}

void TestFremde::fremdeMerkerUnsinn_data()
{
    // "GUT" stands for a valid reference to an existing file, made in the test itself.
    const QByteArray gut("GUT");
    QTest::addColumn<QVariant>("gespeichert");
    QTest::addColumn<int>("erwartet");
    QTest::newRow("text") << QVariant(u"Unsinn"_qs) << 0;
    QTest::newRow("number") << QVariant(7) << 0;
    QTest::newRow("a text among references") << QVariant(QVariantList{gut, u"x"_qs}) << 0;
    QTest::newRow("garbage references are skipped")
        << QVariant(QVariantList{QByteArray("\xff\x00", 2), gut, QByteArray()}) << 1;
    QTest::newRow("one reference") << QVariant(gut) << 1;
    QTest::newRow("a list of one") << QVariant(QVariantList{gut}) << 1;
    QTest::newRow("the same file twice") << QVariant(QVariantList{gut, gut}) << 1;
    // Hand-edited: references to things that are no audio files are held to the hand-over's rule.
    QTest::newRow("no audio, a folder, a FIFO")
        << QVariant(QVariantList{QByteArray("file:///etc/passwd"), QByteArray("ORDNER"), QByteArray("FIFO"), gut})
        << 1;
}

void TestFremde::fremdeMerkerUnsinn()
{
    QFETCH(QVariant, gespeichert);
    QFETCH(int, erwartet);
    Baum aussen({u"gut.mp3"_qs, u"ordner.mp3/"_qs}, u"Downloads"_qs);
    QCOMPARE(::mkfifo(QFile::encodeName(aussen.pfad(u"fifo.mp3"_qs)).constData(), 0600), 0);
    auto echt = [&](const QVariant& v) -> QVariant {
        const QHash<QByteArray, QString> namen{
            {"GUT", u"gut.mp3"_qs}, {"ORDNER", u"ordner.mp3"_qs}, {"FIFO", u"fifo.mp3"_qs}};
        if (v.typeId() == QMetaType::QByteArray && namen.contains(v.toByteArray()))
            return *Merker::erstelle(aussen.pfad(namen.value(v.toByteArray())));
        return v;
    };
    if (gespeichert.typeId() == QMetaType::QVariantList) {
        QVariantList l;
        for (const QVariant& v : gespeichert.toList())
            l.append(echt(v));
        gespeichert = l;
    } else {
        gespeichert = echt(gespeichert);
    }
    Einstellungen::setze(Schluessel::fremdeMerker, gespeichert);
    Einstellungen::sichern();
    Bibliothek b;
    QCOMPARE(b.fremde().size(), erwartet);
}

void TestFremde::fremdeInDerWolke()
{
    Baum aussen({u"hier.mp3"_qs}, u"Wolke"_qs);
    FalscherDateiZustand wolke;
    const QString fort = aussen.pfad(u"fort.mp3"_qs);
    const QString kaputt = aussen.pfad(u"kaputt.mp3"_qs);
    wolke.wolke(fort, {});
    Einstellungen::setze(Schluessel::fremdeMerker,
                         QVariantList{*Merker::erstelle(fort), *Merker::erstelle(aussen.pfad(u"hier.mp3"_qs))});
    wolke.wolke(kaputt, {.lesefehler = true});
    Bibliothek b;
    // A cloud item whose data is not here yet stays a foreign title.
    QCOMPARE(b.fremde(), (QStringList{fort, aussen.pfad(u"hier.mp3"_qs)}));
}

void TestFremde::fremdeVergessen()
{
    Baum baum({u"A/a.mp3"_qs});
    Baum aussen({u"f.mp3"_qs}, u"Downloads"_qs);
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    QVERIFY(b.fremd(aussen.pfad(u"f.mp3"_qs)));
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    b.fremdeVergessen();
    QCOMPARE(neu.count(), 1);
    QVERIFY(b.fremde().isEmpty());
    QCOMPARE(namen(b.ordner()), QStringList{u"A|A|1"_qs});
    Einstellungen::sichern();
    QVERIFY(Einstellungen::hat(Schluessel::fremdeMerker));
    QVERIFY(Einstellungen::wert(Schluessel::fremdeMerker).toList().isEmpty());
    QVERIFY(Bibliothek().fremde().isEmpty());
}


// A hand-over of many files (a second start with a whole folder's files, a client's request) is
// taken as the files one by one would be, with one rebuild of the lists for all of them: titles of
// the library are played from their list, the others become foreign titles once each, in order.
void TestFremde::vieleAufEinmal()
{
    Baum baum({u"A/a1.mp3"_qs, u"A/a2.mp3"_qs, u"B/b.mp3"_qs});
    QStringList namen;
    for (int i = 0; i < 2000; ++i)
        namen.append(u"f%1.mp3"_qs.arg(i, 4, 10, QLatin1Char('0')));
    Baum aussen(namen, u"Downloads"_qs);
    Bibliothek b;
    starteBibliothek(b, baum.wurzel());
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);

    // Only files of the library: played from there, nothing changes.
    const auto inDerListe = b.fremd(QStringList{baum.pfad(u"notiz.txt"_qs), baum.pfad(u"B/b.mp3"_qs),
                                                baum.pfad(u"A/a2.mp3"_qs)});
    QVERIFY(inDerListe);
    QCOMPARE(inDerListe->ordner.id, u"B"_qs);
    QCOMPARE(inDerListe->index, 0);
    QCOMPARE(neu.count(), 0);
    QVERIFY(b.fremde().isEmpty());

    QStringList dateien{aussen.pfad(u"fehlt.txt"_qs), aussen.pfad(u"f0001.mp3"_qs), baum.pfad(u"A/a1.mp3"_qs)};
    for (const QString& n : std::as_const(namen))
        dateien.append(aussen.pfad(n));
    dateien.append(aussen.pfad(u"f0001.mp3"_qs)); // twice
    const auto erster = b.fremd(dateien);
    QVERIFY(erster);
    QCOMPARE(erster->ordner.id, u"+"_qs);
    QCOMPARE(erster->index, 0);
    QCOMPARE(erster->ordner.titel.first(), aussen.pfad(u"f0001.mp3"_qs));
    QCOMPARE(neu.count(), 1);
    QCOMPARE(b.fremde().size(), 2000);
    QCOMPARE(b.fremde().first(), aussen.pfad(u"f0001.mp3"_qs));
    QCOMPARE(b.fremde().at(1), aussen.pfad(u"f0000.mp3"_qs));
    QCOMPARE(b.fremde().last(), aussen.pfad(u"f1999.mp3"_qs));
    QCOMPARE(b.ordner().last().titel, b.fremde());
    QCOMPARE(Einstellungen::wert(Schluessel::fremdeMerker).toList().size(), 2000);

    // The same files again: no new entries, announced once more, as for a single file.
    QCOMPARE(b.fremd(dateien.mid(1))->index, 0);
    QCOMPARE(neu.count(), 2);
    QCOMPARE(b.fremde().size(), 2000);
}

KLANGOR_TEST_MAIN(QCoreApplication, TestFremde)
#include "tst_fremde.moc"
