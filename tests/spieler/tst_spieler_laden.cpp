// Loading titles into the engine: whole lists played through, what a loaded file shows, fetching from
// the cloud with stale loads dropped, and what happens when a title cannot be fetched or played.

#include "gemeinsam/Baum.h"
#include "gemeinsam/Id3.h"
#include "gemeinsam/FalscherDateiZustand.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Netz.h"
#include "plattform/Einstellungen.h"
#include "plattform/Mitteilungen.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/MedienSpieler.h"
#include "spieler/Spieler.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

const QString nichtGeladen = u"NICHT GELADEN"_qs;
const QString keinNetz = u"KEIN NETZ"_qs;

// An MP3 with these text frames, on the audio of the untagged fixture.
QByteArray mitId3(const QList<std::pair<QByteArray, QString>>& rahmen)
{
    return mitId3(rahmen, testinhalt(u"ohne-tags.mp3"_qs));
}

QString pfadVon(const ElementZeiger& e)
{
    return e ? e->asset().pfad() : QString();
}

// A cloud item whose data is not on the device; with `nachMs` >= 0 it arrives that long after the
// download was asked for.
FalscherDateiZustand::Eintrag inDerWolke(qint64 nachMs = -1)
{
    FalscherDateiZustand::Eintrag e;
    e.ladestand = DateiZustand::Ladestand::nichtGeladen;
    e.laedt = nachMs >= 0;
    e.geladenNachMs = nachMs;
    return e;
}

// Every value a signal left behind, read from the player as the signal came.
template <typename T>
class Mitschrift
{
public:
    template <typename Signal, typename Lesen>
    Mitschrift(Spieler& s, Signal signal, Lesen lesen)
    {
        QObject::connect(&s, signal, &m_kontext, [this, &s, lesen] { werte.append(lesen(s)); });
    }
    QList<T> werte;

private:
    QObject m_kontext;
};

} // namespace

class TestSpielerLaden : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void spieltListeDurch();
    void zufallsdurchgangSpieltJedenTitelEinmal();
    void wiederholenEinsSpieltDenTitelNochmal();
    void ladenOhneStart();
    void naechsterTitelVorgemerkt_data();
    void naechsterTitelVorgemerkt();
    void metadaten_data();
    void metadaten();
    void dauerDerWiedergabe();
    void holtDieNaechstenZweiVoraus();

    void veralteteLadungen_data();
    void veralteteLadungen();
    void positionRuhtBeimLaden();
    void nichtGeholt_data();
    void nichtGeholt();
    void nachFehlschlagKeinAlterTitel();
    void fehlschlaegeInFolge_data();
    void fehlschlaegeInFolge();
    void nichtAbspielbar_data();
    void nichtAbspielbar();

    void nameDerKeinUtf8Ist();
};

void TestSpielerLaden::initTestCase()
{
    // Only the tests decide whether the network is there.
    Netz::ohneQuelle();
    QVERIFY2(QFileInfo::exists(testdatei(u"sinus-1s.mp3"_qs)), KLANGOR_TESTDATEN);
}

void TestSpielerLaden::init()
{
    QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
    for (const char* v : {"KLANGOR_TESTORDNER", "KLANGOR_AUTOSTART", "KLANGOR_STUMM"})
        qunsetenv(v);
    QFile::remove(Tags::datei());
    Netz::shared().melde(true);
}

// Three one-second titles with repeat off play through in order, in real time as a user hears them,
// and the player stops on the first title, stopped, showing it. (Untimed, a title would end before
// its own names were read.)
void TestSpielerLaden::spieltListeDurch()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/eins.mp3"_qs, u"A/zwei.mp3"_qs, u"A/drei.mp3"_qs},
                                        testinhalt(u"sinus-1s.mp3"_qs));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    Mitschrift<int> indizes(s, &Spieler::indexChanged, [](Spieler& x) { return x.index().value_or(-1); });
    QSignalSpy ende(&s.medien(), &MedienSpieler::zuEnde);
    QSignalSpy fehler(&s.medien(), &MedienSpieler::nichtSpielbar);

    s.spiele(0, liste(u"A"_qs, pfade));
    QTRY_VERIFY_WITH_TIMEOUT(ende.count() == 3 && !s.spielt(), 10000);

    QCOMPARE(indizes.werte, (QList<int>{0, 1, 2, 0}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(pfadVon(ende.at(i).at(0).value<ElementZeiger>()), pfade.at(i));
    QCOMPARE(fehler.count(), 0);
    QCOMPARE(s.index(), 0);
    QVERIFY(!s.laedt());
    QVERIFY(!s.meldung());
    QCOMPARE(s.position(), 0.0);
    QCOMPARE(s.dauer(), 0.0);
    QVERIFY(s.verlauf().isEmpty());
    QCOMPARE(s.fehlversuche(), 0);
    QCOMPARE(s.medien().element(), nullptr);
    // The names read while playing are shown for the stopped first title.
    QCOMPARE(s.titel(), u"Sinus 1 s"_qs);
    QCOMPARE(s.interpret(), u"Klangor Test"_qs);
    QTest::qWait(300);
    QCOMPARE(ende.count(), 3);
}

void TestSpielerLaden::naechsterTitelVorgemerkt_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("zufall");
    QTest::addColumn<int>("wiederholen");
    QTest::addColumn<QString>("vorgemerkt"); // empty: none

    QTest::newRow("the next in order") << 0 << false << int(Wiederholen::aus) << u"b.wav"_qs;
    QTest::newRow("last title, repeat off") << 2 << false << int(Wiederholen::aus) << QString();
    QTest::newRow("last title, repeat all") << 2 << false << int(Wiederholen::alle) << u"a.wav"_qs;
    QTest::newRow("repeat one") << 1 << false << int(Wiederholen::eins) << u"b.wav"_qs;
    QTest::newRow("shuffle draws at the end") << 0 << true << int(Wiederholen::alle) << QString();
}

// The engine is told ahead which title follows at the end of the current one, so that it joins it
// without a gap; a change of the modes changes it.
void TestSpielerLaden::naechsterTitelVorgemerkt()
{
    QFETCH(int, index);
    QFETCH(bool, zufall);
    QFETCH(int, wiederholen);
    QFETCH(QString, vorgemerkt);

    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/a.wav"_qs, u"A/b.wav"_qs, u"A/c.wav"_qs}, stilleWav(60));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    s.setzeZufall(zufall);
    s.setzeWiederholen(*wiederholenAus(wiederholen));
    s.spiele(index, liste(u"A"_qs, pfade));
    QTRY_VERIFY(s.medien().element() && !s.laedt());
    QCOMPARE(QFileInfo(s.medien().vorgemerkt()).fileName(), vorgemerkt);

    s.setzeZufall(false);
    s.setzeWiederholen(Wiederholen::eins);
    QCOMPARE(s.medien().vorgemerkt(), pfade.at(index));
    s.setzeZufall(true);
    QCOMPARE(s.medien().vorgemerkt(), QString());
}

// A shuffled pass with repeat off plays every title once and stops; the same seed plays the same order.
void TestSpielerLaden::zufallsdurchgangSpieltJedenTitelEinmal()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/a.mp3"_qs, u"A/b.mp3"_qs, u"A/c.mp3"_qs, u"A/d.mp3"_qs},
                                        testinhalt(u"sinus-1s.mp3"_qs));
    auto durchgang = [&pfade](quint32 saat) {
        SpielerAnlage a;
        Spieler& s = a.s();
        s.setzeZufallsquelle(saat);
        s.setzeZufall(true);
        Mitschrift<int> indizes(s, &Spieler::indexChanged, [](Spieler& x) { return x.index().value_or(-1); });
        QSignalSpy ende(&s.medien(), &MedienSpieler::zuEnde);
        s.spiele(0, liste(u"A"_qs, pfade));
        if (!QTest::qWaitFor([&] { return ende.count() == 4 && !s.spielt(); }, 10000))
            return QList<int>{};
        QTest::qWait(200); // nothing more plays
        return ende.count() == 4 ? indizes.werte : QList<int>{};
    };
    const QList<int> erste = durchgang(3);
    QCOMPARE(erste.size(), 5);
    QCOMPARE(erste.first(), 0);
    QCOMPARE(erste.last(), 0);
    QList<int> mitte = erste.mid(1, 3);
    std::sort(mitte.begin(), mitte.end());
    QCOMPARE(mitte, (QList<int>{1, 2, 3}));
    QCOMPARE(durchgang(3), erste);
}

// Repeat one plays the same title again and again without moving in the queue or telling anyone.
void TestSpielerLaden::wiederholenEinsSpieltDenTitelNochmal()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/a.mp3"_qs, u"A/b.mp3"_qs}, testinhalt(u"sinus-1s.mp3"_qs));
    SpielerAnlage a;
    Spieler& s = a.s();
    s.setzeWiederholen(Wiederholen::eins);
    QSignalSpy ende(&s.medien(), &MedienSpieler::zuEnde);
    s.spiele(0, liste(u"A"_qs, pfade));
    QTRY_VERIFY(a.tags.werte().contains(pfade.at(0))); // loaded, names read
    QTRY_VERIFY(ende.count() >= 1);

    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::spielerNeu);
    const qsizetype bisher = ende.count();
    QTRY_VERIFY2_WITH_TIMEOUT(ende.count() >= bisher + 3,
                              qPrintable(u"ends reported: "_qs + QString::number(ende.count()) + u", playing: "_qs
                                         + QString::number(s.spielt())),
                              5000);
    for (const QList<QVariant>& e : std::as_const(ende))
        QCOMPARE(pfadVon(e.at(0).value<ElementZeiger>()), pfade.at(0));
    QCOMPARE(s.index(), 0);
    QVERIFY(s.verlauf().isEmpty());
    QVERIFY(s.spielt());
    QCOMPARE(neu.count(), 0);

    // Back to repeat off: the title ends once more and the list goes on. (Untimed, the next title may
    // be over before a look at `index` would catch it, so every index taken is recorded.)
    Mitschrift<int> indizes(s, &Spieler::indexChanged, [](Spieler& x) { return x.index().value_or(-1); });
    s.setzeWiederholen(Wiederholen::aus);
    QTRY_VERIFY(!indizes.werte.isEmpty());
    QCOMPARE(indizes.werte.first(), 1);
}

// A user's step while stopped loads the title but does not play it.
void TestSpielerLaden::ladenOhneStart()
{
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/a.mp3"_qs, u"A/b.mp3"_qs}, testinhalt(u"sinus-1s.mp3"_qs));
    SpielerAnlage a;
    Spieler& s = a.s();
    QSignalSpy ende(&s.medien(), &MedienSpieler::zuEnde);
    s.oeffne(liste(u"A"_qs, pfade));
    s.springe(true, false);
    QCOMPARE(s.index(), 0);
    QVERIFY(s.laedt());
    QVERIFY(!s.spielt());
    QTRY_VERIFY(!s.laedt());
    QCOMPARE(pfadVon(s.medien().element()), pfade.at(0));
    QVERIFY(!s.spielt());
    QVERIFY(!s.medien().spielt());
    QTest::qWait(300); // untimed, a playing one-second title would have ended long ago
    QCOMPARE(ende.count(), 0);
    QCOMPARE(s.index(), 0);
    QCOMPARE(s.position(), 0.0);

    // The play key plays the loaded item.
    const ElementZeiger element = s.medien().element();
    s.weiter();
    QVERIFY(s.spielt());
    QCOMPARE(s.medien().element(), element);
    // It plays to its end, and the list goes on with the next title.
    QTRY_COMPARE(ende.count(), 2);
    QCOMPARE(ende.at(0).at(0).value<ElementZeiger>(), element);
    QCOMPARE(pfadVon(ende.at(1).at(0).value<ElementZeiger>()), pfade.at(1));
}

void TestSpielerLaden::metadaten_data()
{
    QTest::addColumn<QByteArray>("inhalt");
    QTest::addColumn<QString>("endung");
    QTest::addColumn<QString>("titel");
    QTest::addColumn<QString>("interpret");
    QTest::addColumn<bool>("bild");

    // The file is named "Name Interpret - Name Titel": what is shown where a tag is missing.
    const QString mp3 = u"mp3"_qs;
    QTest::newRow("title, artist and cover") << testinhalt(u"id3v2-mit-bild.mp3"_qs) << mp3 << u"Der Titel"_qs
                                             << u"Der Interpret"_qs << true;
    QTest::newRow("title only") << testinhalt(u"nur-titel.mp3"_qs) << mp3 << u"Nur ein Titel"_qs
                                << u"Name Interpret"_qs << false;
    QTest::newRow("artist only") << testinhalt(u"nur-interpret.mp3"_qs) << mp3 << u"Name Titel"_qs
                                 << u"Nur ein Interpret"_qs << false;
    QTest::newRow("no tags") << testinhalt(u"ohne-tags.mp3"_qs) << mp3 << u"Name Titel"_qs << u"Name Interpret"_qs
                             << false;
    QTest::newRow("tags of blanks and tabs") << mitId3({{"TIT2", u" \t "_qs}, {"TPE1", u"  "_qs}}) << mp3
                                             << u"Name Titel"_qs << u"Name Interpret"_qs << false;
    QTest::newRow("blanks around a title are kept") << mitId3({{"TIT2", u" Mit Rand "_qs}}) << mp3
                                                    << u" Mit Rand "_qs << u"Name Interpret"_qs << false;
    // No header of raw AAC tells its length: the engine's estimate is the duration.
    QTest::newRow("raw AAC behind an ID3v2 tag") << testinhalt(u"adts-mit-id3.aac"_qs) << u"aac"_qs
                                                 << u"Der Titel"_qs << u"Der Interpret"_qs << true;
    QTest::newRow("raw AAC without tags") << testinhalt(u"adts.aac"_qs) << u"aac"_qs << u"Name Titel"_qs
                                          << u"Name Interpret"_qs << false;
}

// A loaded title shows the duration, names and cover from its file, and the tag cache learns the names.
void TestSpielerLaden::metadaten()
{
    QFETCH(QByteArray, inhalt);
    QFETCH(QString, endung);
    QFETCH(QString, titel);
    QFETCH(QString, interpret);
    QFETCH(bool, bild);

    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"Name Interpret - Name Titel."_qs + endung}, inhalt);
    SpielerAnlage a;
    Spieler& s = a.s();
    s.oeffne(liste(u"A"_qs, pfade));
    s.springe(true, false); // loaded without playing, so it stays
    QCOMPARE(s.titel(), u"Name Titel"_qs);
    QCOMPARE(s.interpret(), u"Name Interpret"_qs);
    QTRY_VERIFY(a.tags.werte().contains(pfade.at(0)));

    QCOMPARE(s.titel(), titel);
    QCOMPARE(s.interpret(), interpret);
    QCOMPARE(a.tags.werte().value(pfade.at(0)), (QStringList{interpret, titel}));
    QTRY_VERIFY2(s.dauer() > 0.9 && s.dauer() < 1.2, qPrintable(QString::number(s.dauer())));
    QVERIFY(!s.laedt());
    QVERIFY(!s.meldung());
    if (bild) {
        const QImage erwartet(testdatei(u"bild.png"_qs));
        QCOMPARE(s.cover().size(), QSize(16, 16));
        QCOMPARE(s.cover().pixelColor(8, 8), erwartet.pixelColor(8, 8));
        QVERIFY(s.cover().pixelColor(8, 8).red() > 240);
    } else {
        QVERIFY(s.cover().isNull());
    }
}

// A title whose file names no length (raw AAC) takes the engine's once it has opened it: the scale
// seeks it, "previous" restarts it after 4 s, the times and the now-playing information show it.
void TestSpielerLaden::dauerDerWiedergabe()
{
    // Six copies of the one-second fixture's frames behind its tag: six seconds of raw AAC.
    const QByteArray mitTag = testinhalt(u"adts-mit-id3.aac"_qs);
    const QByteArray frames = testinhalt(u"adts.aac"_qs);
    const QByteArray lang = mitTag.first(mitTag.size() - frames.size()) + frames.repeated(6);
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/1 davor.mp3"_qs}, testinhalt(u"sinus-1s.mp3"_qs))
                              + legeTitel(baum, {u"A/2 roh.aac"_qs}, lang);
    JetztZentrale jetzt;
    SpielerAnlage a(SpielerAnlage::echtzeit, [&jetzt](Spieler::Umgebung& u) { u.jetzt = &jetzt; });
    Spieler& s = a.s();
    s.oeffne(liste(u"A"_qs, pfade));
    s.spiele(1);
    QTRY_VERIFY2(s.dauer() > 5.5 && s.dauer() < 6.6, qPrintable(QString::number(s.dauer())));
    QTRY_COMPARE(s.titel(), u"Der Titel"_qs);
    QCOMPARE(jetzt.info()->dauer, s.dauer());
    s.pause();

    s.spule(0.9);
    QVERIFY(s.position() > 5.0);
    QTRY_VERIFY(s.medien().zeit() > 5.0);
    s.zurueck();
    QCOMPARE(s.index(), 1);
    QCOMPARE(s.position(), 0.0);
    QTRY_VERIFY(s.medien().zeit() < 0.5);
}

// A title that loaded asks for the next two titles of the list to be downloaded, and no more.
void TestSpielerLaden::holtDieNaechstenZweiVoraus()
{
    FalscherDateiZustand wolke;
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/a.mp3"_qs, u"A/b.mp3"_qs, u"A/c.mp3"_qs, u"A/d.mp3"_qs},
                                        testinhalt(u"sinus-3s.mp3"_qs));
    for (int i = 1; i < 4; ++i)
        wolke.wolke(pfade.at(i), inDerWolke());
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    s.spiele(0, liste(u"A"_qs, pfade));
    QTRY_VERIFY(!s.laedt());
    QCOMPARE(pfadVon(s.medien().element()), pfade.at(0));
    QTRY_COMPARE(wolke.angefordert(), (QStringList{pfade.at(1), pfade.at(2)}));
    QTest::qWait(200);
    QCOMPARE(wolke.angefordert(), (QStringList{pfade.at(1), pfade.at(2)}));
}

void TestSpielerLaden::veralteteLadungen_data()
{
    QTest::addColumn<bool>("kommtAn");
    QTest::newRow("the skipped titles arrive late") << true;
    QTest::newRow("the skipped titles fail late") << false;
}

// Two next-title commands while the first title is still being fetched: nothing of the first two loads
// reaches the engine or the display, whether their fetch succeeds or fails later.
void TestSpielerLaden::veralteteLadungen()
{
    QFETCH(bool, kommtAn);
    FalscherDateiZustand wolke;
    Baum baum;
    const QByteArray mitBild = testinhalt(u"id3v2-mit-bild.mp3"_qs);
    const QStringList pfade = legeTitel(baum, {u"A/a.mp3"_qs, u"A/b.mp3"_qs}, mitBild)
                              + legeTitel(baum, {u"A/c.mp3"_qs}, testinhalt(u"sinus-3s.mp3"_qs));
    // Arriving: found at the second look, 0.8 s after the request. Failing: given up at the first look.
    wolke.wolke(pfade.at(0), inDerWolke(kommtAn ? 500 : -1));
    wolke.wolke(pfade.at(1), inDerWolke(kommtAn ? 500 : -1));
    SpielerAnlage a(SpielerAnlage::echtzeit, [kommtAn](Spieler::Umgebung& u) { u.holFrist = kommtAn ? 2.0 : 0.3; });
    Spieler& s = a.s();
    Mitschrift<int> indizes(s, &Spieler::indexChanged, [](Spieler& x) { return x.index().value_or(-1); });
    Mitschrift<QString> titel(s, &Spieler::titelChanged, [](Spieler& x) { return x.titel(); });
    QSignalSpy meldung(&s, &Spieler::meldungChanged);
    QSignalSpy cover(&s, &Spieler::coverChanged);
    QSignalSpy klingt(&s.medien(), &MedienSpieler::klingt);
    QSignalSpy fehler(&s.medien(), &MedienSpieler::nichtSpielbar);

    s.spiele(0, liste(u"A"_qs, pfade));
    s.vor();
    s.vor();
    QCOMPARE(s.index(), 2);
    QTRY_VERIFY(!s.laedt() && s.medien().element());
    QCOMPARE(pfadVon(s.medien().element()), pfade.at(2));
    // The skipped fetches end within a second; give them time to do anything they wrongly might.
    QTest::qWait(1200);

    QCOMPARE(indizes.werte, (QList<int>{0, 1, 2}));
    for (const QList<QVariant>& k : std::as_const(klingt))
        QCOMPARE(pfadVon(k.at(0).value<ElementZeiger>()), pfade.at(2));
    QCOMPARE(fehler.count(), 0);
    QVERIFY2(!titel.werte.contains(u"Der Titel"_qs), qPrintable(titel.werte.join(u", "_qs)));
    QCOMPARE(cover.count(), 0);
    QCOMPARE(meldung.count(), 0);
    QCOMPARE(s.fehlversuche(), 0);
    QCOMPARE(s.index(), 2);
    QVERIFY(s.spielt());
    QVERIFY(!s.laedt());
    QCOMPARE(pfadVon(s.medien().element()), pfade.at(2));
    QCOMPARE(s.titel(), u"Sinus 3 s"_qs);
}

// While a title is fetched the old item stays paused in the engine; its play time must not show.
void TestSpielerLaden::positionRuhtBeimLaden()
{
    FalscherDateiZustand wolke;
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/a.mp3"_qs, u"A/b.mp3"_qs}, testinhalt(u"sinus-3s.mp3"_qs));
    SpielerAnlage a(SpielerAnlage::echtzeit, [](Spieler::Umgebung& u) { u.holFrist = 3.0; });
    Spieler& s = a.s();
    s.spiele(0, liste(u"A"_qs, pfade));
    QTRY_VERIFY_WITH_TIMEOUT(s.position() >= 1.0, 4000);
    // Only now in the cloud, so that the download asked for ahead has not started its clock.
    wolke.wolke(pfade.at(1), inDerWolke(900));

    Mitschrift<std::pair<bool, double>> gesehen(s, &Spieler::positionChanged,
                                                [](Spieler& x) { return std::pair{x.laedt(), x.position()}; });
    QElapsedTimer uhr;
    uhr.start();
    s.vor();
    QVERIFY(s.laedt());
    QCOMPARE(s.position(), 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(!s.laedt(), 4000);
    QVERIFY2(uhr.elapsed() >= 1000, "the fetch spans at least two ticks of the time observer");
    for (const auto& [laedt, position] : std::as_const(gesehen.werte)) {
        if (laedt)
            QCOMPARE(position, 0.0);
    }
    QCOMPARE(pfadVon(s.medien().element()), pfade.at(1));
}

void TestSpielerLaden::nichtGeholt_data()
{
    QTest::addColumn<bool>("wolke"); // a cloud item not downloaded, else a local file deleted since the read
    QTest::addColumn<bool>("netz");
    QTest::addColumn<int>("anzahl");
    QTest::addColumn<bool>("start");
    QTest::addColumn<QString>("meldung");

    QTest::newRow("cloud, offline, one title") << true << false << 1 << true << keinNetz;
    QTest::newRow("cloud, online, one title not fetched in time") << true << true << 1 << true << nichtGeladen;
    QTest::newRow("cloud, offline, a step while stopped in a longer list")
        << true << false << 3 << false << keinNetz;
    // No network brings a deleted file back: it is not "KEIN NETZ", and nothing waits for it.
    QTest::newRow("deleted, online, one title") << false << true << 1 << true << nichtGeladen;
    QTest::newRow("deleted, offline, one title") << false << false << 1 << true << nichtGeladen;
    QTest::newRow("deleted, offline, a step while stopped in a longer list")
        << false << false << 3 << false << nichtGeladen;
}

// A title that cannot be fetched shows why and, with nothing to skip to or when it was not to play,
// stops there; the message stays until the next load. A local file that is gone fails at once, even
// with the real fetch deadline.
void TestSpielerLaden::nichtGeholt()
{
    QFETCH(bool, wolke);
    QFETCH(bool, netz);
    QFETCH(int, anzahl);
    QFETCH(bool, start);
    QFETCH(QString, meldung);

    FalscherDateiZustand zustand;
    Baum baum;
    QStringList namen;
    for (int i = 0; i < anzahl; ++i)
        namen.append(u"A/t"_qs + QString::number(i) + u".mp3"_qs);
    const QStringList pfade = legeTitel(baum, namen, testinhalt(u"sinus-1s.mp3"_qs));
    for (const QString& p : pfade) {
        if (wolke)
            zustand.wolke(p, inDerWolke());
        else
            QVERIFY(QFile::remove(p));
    }
    Netz::shared().melde(netz);
    SpielerAnlage a(SpielerAnlage::taktlos, [wolke](Spieler::Umgebung& u) {
        if (!wolke)
            u.holFrist = 30.0;
    });
    Spieler& s = a.s();
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::spielerNeu);
    QElapsedTimer uhr;
    uhr.start();
    if (start) {
        s.spiele(0, liste(u"A"_qs, pfade));
    } else {
        s.oeffne(liste(u"A"_qs, pfade));
        s.springe(true, false);
    }
    QVERIFY(s.laedt());
    QTRY_VERIFY(!s.laedt());
    if (!wolke) {
        QVERIFY2(uhr.elapsed() < 2000, qPrintable(QString::number(uhr.elapsed())));
        QCOMPARE(zustand.angefordert(), QStringList());
    }
    QCOMPARE(s.meldung(), std::optional<QString>(meldung));
    QCOMPARE(s.fehlversuche(), 1);
    QVERIFY(!s.spielt());
    QCOMPARE(s.medien().element(), nullptr);
    const qsizetype gemeldet = neu.count();

    QTest::qWait(600); // three times the skip delay
    QCOMPARE(s.index(), 0);
    QCOMPARE(s.meldung(), std::optional<QString>(meldung));
    QCOMPARE(neu.count(), gemeldet);

    s.lade(false);
    QVERIFY(!s.meldung());
}

// After a title that could not be fetched, the play key tries that title again; the title that played
// before it is gone from the engine and does not come back under the failed title's name.
void TestSpielerLaden::nachFehlschlagKeinAlterTitel()
{
    FalscherDateiZustand wolke;
    Baum baum;
    const QStringList pfade = legeTitel(baum, {u"A/t0.mp3"_qs, u"A/t1.mp3"_qs}, testinhalt(u"sinus-3s.mp3"_qs));
    wolke.wolke(pfade.at(1), inDerWolke());
    // In real time: unclocked, t0 could play to its end (and the player step on by itself) before
    // the test pauses it.
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    s.spiele(0, liste(u"A"_qs, pfade));
    QTRY_VERIFY(s.medien().element() && !s.laedt());
    s.pause();
    s.vor(); // a user's step while paused: t1 is not on the device
    QTRY_VERIFY(!s.laedt());
    QCOMPARE(s.meldung(), std::optional<QString>(nichtGeladen));
    QCOMPARE(s.medien().element(), nullptr);
    s.weiter();
    QCOMPARE(s.index(), 1);
    QVERIFY(s.laedt()); // it loads t1 again rather than resuming t0
}

void TestSpielerLaden::fehlschlaegeInFolge_data()
{
    QTest::addColumn<int>("fehlend");
    QTest::addColumn<bool>("netz");

    QTest::newRow("three titles missing, the fourth plays") << 3 << true;
    QTest::newRow("four titles missing: stops on the fourth") << 4 << true;
    QTest::newRow("four titles missing while offline") << 4 << false;
}

// Up to three failed titles in a row are skipped, each after the skip delay; the fourth failure stops
// with its message. Only a successful load or picking a title resets the count.
void TestSpielerLaden::fehlschlaegeInFolge()
{
    QFETCH(int, fehlend);
    QFETCH(bool, netz);
    const int verzugMs = 300;

    FalscherDateiZustand wolke;
    Baum baum;
    QStringList namen;
    for (int i = 0; i < fehlend; ++i)
        namen.append(u"A/f"_qs + QString::number(i) + u".mp3"_qs);
    namen.append(u"A/gut.mp3"_qs);
    const QStringList pfade = legeTitel(baum, namen, testinhalt(u"sinus-3s.mp3"_qs));
    for (int i = 0; i < fehlend; ++i)
        wolke.wolke(pfade.at(i), inDerWolke());
    Netz::shared().melde(netz);
    SpielerAnlage a(SpielerAnlage::echtzeit, [verzugMs](Spieler::Umgebung& u) { u.ueberspringenNachMs = verzugMs; });
    Spieler& s = a.s();
    QElapsedTimer uhr;
    uhr.start();
    Mitschrift<int> indizes(s, &Spieler::indexChanged, [](Spieler& x) { return x.index().value_or(-1); });
    Mitschrift<qint64> zeiten(s, &Spieler::indexChanged, [&uhr](Spieler&) { return uhr.elapsed(); });
    Mitschrift<QString> meldungen(s, &Spieler::meldungChanged,
                                  [](Spieler& x) { return x.meldung().value_or(QString()); });
    const QString meldung = netz ? nichtGeladen : keinNetz;

    s.spiele(0, liste(u"A"_qs, pfade));
    if (fehlend == 3) {
        QTRY_VERIFY_WITH_TIMEOUT(s.index() == 3 && !s.laedt() && s.medien().element(), 8000);
        QCOMPARE(indizes.werte, (QList<int>{0, 1, 2, 3}));
        QVERIFY(s.spielt());
        QVERIFY(!s.meldung());
        QTRY_COMPARE(s.fehlversuche(), 0); // once the engine has it playing
        QCOMPARE(meldungen.werte.count(meldung), 3);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(s.index() == 3 && !s.laedt() && !s.spielt(), 8000);
        QCOMPARE(indizes.werte, (QList<int>{0, 1, 2, 3}));
        QCOMPARE(s.meldung(), std::optional<QString>(meldung));
        QCOMPARE(s.fehlversuche(), 4);
        QTest::qWait(2 * verzugMs);
        QCOMPARE(s.index(), 3);

        // The play key tries again; the count is not reset, so it stops at once.
        s.weiter();
        QVERIFY(s.spielt());
        QTRY_COMPARE(s.fehlversuche(), 5);
        QVERIFY(!s.spielt());
        QCOMPARE(s.meldung(), std::optional<QString>(meldung));
        QTest::qWait(2 * verzugMs);
        QCOMPARE(s.index(), 3);

        // Picking the title resets the count: it fails once more and is skipped.
        s.spiele(3);
        QCOMPARE(s.fehlversuche(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.index() == 4 && !s.laedt() && s.medien().element(), 5000);
        QVERIFY(s.spielt());
        QVERIFY(!s.meldung());
        QTRY_COMPARE(s.fehlversuche(), 0);
    }
    // Each skip waits the delay after its failure.
    for (int i = 1; i < 4; ++i)
        QVERIFY2(zeiten.werte.at(i) - zeiten.werte.at(i - 1) >= verzugMs - 20,
                 qPrintable(QString::number(zeiten.werte.at(i) - zeiten.werte.at(i - 1))));
}

void TestSpielerLaden::nichtAbspielbar_data()
{
    QTest::addColumn<QByteArray>("inhalt");
    QTest::addColumn<bool>("mitNachfolger");
    QTest::addColumn<bool>("netz");

    const QList<std::pair<const char*, QByteArray>> arten = {
        {"empty file", testinhalt(u"leer.mp3"_qs)},
        {"noise", testinhalt(u"muell.mp3"_qs)},
        {"cut inside the tag", testinhalt(u"abgeschnitten-im-tag.mp3"_qs)},
        {"text", QByteArrayLiteral("nur ein paar Notizen\n")},
    };
    for (const auto& [name, inhalt] : arten) {
        QTest::addRow("%s, alone: stops", name) << inhalt << false << true;
        QTest::addRow("%s, then a good title: skips", name) << inhalt << true << true;
    }
    // The file is here: the network has nothing to do with it.
    QTest::newRow("noise while offline") << testinhalt(u"muell.mp3"_qs) << false << false;
}

// A file that is on the device but cannot be played counts as a failed load: no "playing" silence, the
// message, one more failure, and the same skip-or-stop rule.
void TestSpielerLaden::nichtAbspielbar()
{
    QFETCH(QByteArray, inhalt);
    QFETCH(bool, mitNachfolger);
    QFETCH(bool, netz);

    Netz::shared().melde(netz);
    Baum baum;
    QStringList pfade = legeTitel(baum, {u"A/kaputt.mp3"_qs}, inhalt);
    if (mitNachfolger)
        pfade += legeTitel(baum, {u"A/gut.mp3"_qs}, testinhalt(u"sinus-3s.mp3"_qs));
    SpielerAnlage a(SpielerAnlage::echtzeit);
    Spieler& s = a.s();
    Mitschrift<QString> meldungen(s, &Spieler::meldungChanged,
                                  [](Spieler& x) { return x.meldung().value_or(QString()); });
    s.spiele(0, liste(u"A"_qs, pfade));

    if (!mitNachfolger) {
        QTRY_COMPARE(s.meldung(), std::optional<QString>(nichtGeladen));
        QVERIFY(!s.laedt());
        QVERIFY(!s.spielt());
        QCOMPARE(s.fehlversuche(), 1);
        QTest::qWait(500);
        QCOMPARE(s.index(), 0);
        QVERIFY(!s.spielt());
        QCOMPARE(s.meldung(), std::optional<QString>(nichtGeladen));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(s.index() == 1 && !s.laedt() && s.medien().element(), 5000);
    QCOMPARE(pfadVon(s.medien().element()), pfade.at(1));
    QVERIFY(s.spielt());
    QVERIFY(meldungen.werte.contains(nichtGeladen));
    QVERIFY(!s.meldung());
    QTRY_COMPARE(s.fehlversuche(), 0);
}

// A title from an old collection whose folder and file names are Latin-1, not UTF-8: it is listed,
// plays from the exact bytes of its name, and what the player learned of it is there again after a
// restart: the tag cache entry, the open list and the title.
void TestSpielerLaden::nameDerKeinUtf8Ist()
{
    const QString ordner = u"Gr"_qs + QChar(0xDCF6) + QChar(0xDCDF) + u"e"_qs; // the bytes of "Größe" in Latin-1
    const QString name = u"Caf"_qs + QChar(0xDCE9) + u".mp3"_qs;
    Baum baum;
    baum.lege(ordner + u'/' + name, testinhalt(u"id3v2-mit-bild.mp3"_qs));
    baum.lege(u"Neu/gut.mp3"_qs, testinhalt(u"sinus-1s.mp3"_qs));
    QString pfad;
    {
        SpielerAnlage a(SpielerAnlage::echtzeit);
        starteBibliothek(a.bibliothek, baum.wurzel());
        const std::optional<Ordner> o = listeMitId(a.bibliothek, ordner);
        QVERIFY(o);
        QCOMPARE(o->name, u"Gr\uFFFD\uFFFDe"_qs);
        QCOMPARE(o->titel.size(), 1);
        pfad = o->titel.constFirst();
        QCOMPARE(a.tags.fuer(pfad).titel, u"Caf\uFFFD"_qs);

        Spieler& s = a.s();
        QSignalSpy klingt(&s.medien(), &MedienSpieler::klingt);
        s.spiele(0, *o);
        QTRY_VERIFY(klingt.count() >= 1);
        QVERIFY(!s.meldung());
        QTRY_COMPARE(a.tags.werte().value(pfad), (QStringList{u"Der Interpret"_qs, u"Der Titel"_qs}));
        a.tags.sichereAusstehendes();
        Einstellungen::sichern();
    }
    // The settings file keeps both names to the byte.
    QSettings datei(Einstellungen::organisation, Einstellungen::anwendung);
    QCOMPARE(datei.value(Schluessel::titel).toByteArray(), QByteArray("Caf\xe9.mp3"));
    QCOMPARE(datei.value(Schluessel::ordner).toByteArray(), QByteArray("Gr\xf6\xdf" "e"));

    SpielerAnlage b;
    QCOMPARE(Tags().werte().value(pfad), (QStringList{u"Der Interpret"_qs, u"Der Titel"_qs}));
    starteBibliothek(b.bibliothek, baum.wurzel());
    QTRY_VERIFY(b.s().ordner());
    QCOMPARE(b.s().ordner()->id, ordner);
    QCOMPARE(b.s().aktuell(), std::optional(pfad));
}

KLANGOR_TEST_MAIN(QCoreApplication, TestSpielerLaden)
#include "tst_spieler_laden.moc"
