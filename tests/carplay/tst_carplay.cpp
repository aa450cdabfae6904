// The car display: the scene against the template layer (root rows, the state signature and when it
// rebuilds, title lists, playing from the car, the now-playing screen, the buttons, connect and
// disconnect), and the head-unit window driven by taps.

#include "gemeinsam/Baum.h"
#include "gemeinsam/Id3.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "app/KlangorApp.h"
#include "bibliothek/Bibliothek.h"
#include "bibliothek/Netz.h"
#include "carplay/CarPlay.h"
#include "plattform/Einstellungen.h"
#include "plattform/Mitteilungen.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/Spieler.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// One row as text: "text [detail] {symbol} >" with " *" while its playing indicator is on.
QString beschreibe(const ListenEintrag& e)
{
    QString t = e.text();
    if (e.detail())
        t += u" ["_qs + *e.detail() + u']';
    if (!e.symbol().isEmpty())
        t += u" {"_qs + e.symbol() + u'}';
    if (e.zubehoer() == ListenEintrag::Zubehoer::pfeil)
        t += u" >"_qs;
    if (e.spielt())
        t += u" *"_qs;
    return t;
}

QStringList zeilen(const ListenVorlage* liste)
{
    QStringList r;
    if (!liste)
        return {u"(no template)"_qs};
    for (const EintragZeiger& e : liste->eintraege())
        r.append(beschreibe(*e));
    return r;
}

// The rows whose playing indicator is on.
QList<int> spielend(const ListenVorlage* liste)
{
    QList<int> r;
    const QList<EintragZeiger> alle = liste ? liste->eintraege() : QList<EintragZeiger>();
    for (int k = 0; k < alle.size(); ++k) {
        if (alle[k]->spielt())
            r.append(k);
    }
    return r;
}

void waehle(const ListenVorlage* liste, int zeile)
{
    QVERIFY(liste);
    const QList<EintragZeiger> alle = liste->eintraege();
    QVERIFY(zeile < alle.size());
    alle[zeile]->waehle();
    QVERIFY2(!alle[zeile]->beschaeftigt(), "the handler completed the choice");
}

// Three-second titles from "Artist - Title.mp3" names, so that a title keeps playing through a test.
const QStringList standardBaum{u"A/Abend.mp3"_qs, u"A/Eins - Morgen.mp3"_qs, u"A/Zwei - Mittag.mp3"_qs,
                               u"B/Drei - Nacht.mp3"_qs, u"C/Vier - Tag.mp3"_qs, u"C/Fünf - Woche.mp3"_qs};

// A library read from a music folder, a player playing in real time on the silent output, its own
// now-playing information and remote commands, and a scene on a car interface of its own.
class Auto
{
public:
    explicit Auto(const QStringList& dateien = standardBaum)
        : anlage(SpielerAnlage::echtzeit, [this](Spieler::Umgebung& u) {
            u.jetzt = &jetztInfo;
            u.fernbedienung = &fernbedienung;
        })
    {
        legeTitel(baum, dateien, testinhalt(u"sinus-3s.mp3"_qs));
        if (!dateien.isEmpty())
            starteBibliothek(anlage.bibliothek, baum.wurzel());
        szene = std::make_unique<CarPlaySzene>(umgebung());
    }

    CarPlaySzene::Umgebung umgebung()
    {
        return CarPlaySzene::Umgebung{anlage.spieler.get(), &anlage.bibliothek, &anlage.tags, &jetzt};
    }

    Spieler& s() { return anlage.s(); }
    Ordner liste(const QString& id) { return listeMitId(anlage.bibliothek, id).value_or(Ordner{}); }
    void verbinde() { schnittstelle.verbinde(*szene); }
    ListenVorlage* oben() const { return qobject_cast<ListenVorlage*>(schnittstelle.oben()); }
    bool jetztOben() const { return schnittstelle.oben() == &jetzt; }

    Baum baum;
    JetztZentrale jetztInfo;
    Fernbedienung fernbedienung;
    SpielerAnlage anlage;
    JetztVorlage jetzt;
    Schnittstelle schnittstelle;
    std::unique_ptr<CarPlaySzene> szene; // made last, so destroyed first
};

// Sets the layer's row limit for one test.
auto hoechstens(int anzahl)
{
    const int vorher = ListenVorlage::hoechsteAnzahl();
    ListenVorlage::setzeHoechsteAnzahl(anzahl);
    return qScopeGuard([vorher] { ListenVorlage::setzeHoechsteAnzahl(vorher); });
}

} // namespace

class TestCarPlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // The scene
    void wurzelNachVerbinden();
    void leereBibliothek();
    void signatur_data();
    void signatur();
    void neuBauenNurBeiAenderung_data();
    void neuBauenNurBeiAenderung();
    void listeWaehlenOeffnetTitel();
    void titelWaehlenSpieltUndZeigtJetzt();
    void verbindenWaehrendEsSpielt_data();
    void verbindenWaehrendEsSpielt();
    void hoechstensSoVieleZeilen();
    void offeneListeAendertSich_data();
    void offeneListeAendertSich();
    void tagsFolgen_data();
    void tagsFolgen();
    void tagsNurFuerListeAufDemStapel();
    void jetztZeigenLaesstWiedergabe();
    void knoepfeUndAnzeigen();
    void trennen();

    // The head-unit window
    void fensterVerbindetUndTrennt();
    void fensterTippen();
    void fensterRollen();
    void fensterZeigtModi();
    void fensterTagsKommenSpaeter();
    void fensterLaeuftGerade();
    void fensterBehaeltOrt();
    void fensterZeigtAktuelleZeile_data();
    void fensterZeigtAktuelleZeile();

    // Start-up (last: it makes the process's shared objects)
    void startschalter();
};

void TestCarPlay::initTestCase()
{
    Netz::ohneQuelle();
    QVERIFY2(QFileInfo::exists(testdatei(u"sinus-3s.mp3"_qs)), KLANGOR_TESTDATEN);
}

void TestCarPlay::init()
{
    QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
    QFile::remove(Tags::datei());
}

// ---------------------------------------------------------------------------------------------------
// The scene

// Connecting sets up the root with the library's lists, the now-playing screen's switches and
// buttons, and shows the root without animation; the open list's row shows that it plays.
void TestCarPlay::wurzelNachVerbinden()
{
    Auto a;
    a.verbinde();
    CarPlaySzene& sz = *a.szene;
    QCOMPARE(sz.schnittstelle(), &a.schnittstelle);
    QVERIFY(sz.wurzel());
    QCOMPARE(a.schnittstelle.stapel().size(), 1);
    QCOMPARE(a.schnittstelle.wurzel(), sz.wurzel());
    QCOMPARE(a.schnittstelle.schritte().constLast().art, Schnittstelle::Schritt::Art::wurzel);
    QVERIFY(!a.schnittstelle.schritte().constLast().animiert);

    QCOMPARE(sz.wurzel()->titel(), u"Klangor"_qs);
    QCOMPARE(sz.wurzel()->leerTitel(), QStringList{u"Keine Musik"_qs});
    QCOMPARE(sz.wurzel()->leerUntertitel(), QStringList{u"Wähle deinen MP3-Ordner im Hauptfenster von Klangor."_qs});
    QCOMPARE(sz.wurzel()->abschnitte().size(), 1);
    QCOMPARE(zeilen(sz.wurzel()), (QStringList{u"Alle Titel [6 Titel] {music.note.list} >"_qs,
                                               u"A [3 Titel] {folder.fill} >"_qs, u"B [1 Titel] {folder.fill} >"_qs,
                                               u"C [2 Titel] {folder.fill} >"_qs}));

    QVERIFY(!a.jetzt.naechsteAktiv());
    QVERIFY(!a.jetzt.albumInterpretAktiv());
    QCOMPARE(a.jetzt.knoepfe().size(), 2);
    QCOMPARE(a.jetzt.knoepfe()[0].art, JetztVorlage::Knopf::Art::zufall);
    QCOMPARE(a.jetzt.knoepfe()[1].art, JetztVorlage::Knopf::Art::wiederholen);
    QVERIFY(!a.jetztOben());

    // Playing list C lights its row only; pausing puts the light out.
    a.s().spiele(1, a.liste(u"C"_qs));
    QCOMPARE(spielend(sz.wurzel()), QList<int>{3});
    a.s().pause();
    QCOMPARE(spielend(sz.wurzel()), QList<int>{});
}

// With no lists the root has no rows: the car shows its empty view.
void TestCarPlay::leereBibliothek()
{
    Auto a{QStringList()};
    a.verbinde();
    QVERIFY(a.szene->wurzel());
    QCOMPARE(a.szene->wurzel()->eintraege().size(), 0);
    QCOMPARE(a.szene->stand(), u"##-1#false#false#0"_qs);
}

void TestCarPlay::signatur_data()
{
    QTest::addColumn<QList<Ordner>>("listen");
    QTest::addColumn<std::optional<Ordner>>("offen");
    QTest::addColumn<std::optional<int>>("index");
    QTest::addColumn<bool>("spielt");
    QTest::addColumn<bool>("zufall");
    QTest::addColumn<int>("wiederholen");
    QTest::addColumn<QString>("erwartet");

    const Ordner alle{u"*"_qs, u"Alle Titel"_qs, QStringList(12, u"x"_qs)};
    const Ordner a{u"A"_qs, u"A"_qs, QStringList(5, u"x"_qs)};
    QTest::newRow("example") << QList<Ordner>{alle, a} << std::optional<Ordner>(a) << std::optional<int>(3) << true
                             << false << 1 << u"*:12|A:5#A#3#true#false#1"_qs;
    QTest::newRow("nothing open") << QList<Ordner>{a} << std::optional<Ordner>() << std::optional<int>() << false
                                  << true << 2 << u"A:5##-1#false#true#2"_qs;
    // The root folder's own titles have an empty id.
    const Ordner wurzel{QString(), u"Musik"_qs, QStringList(2, u"x"_qs)};
    QTest::newRow("root titles open") << QList<Ordner>{wurzel, a} << std::optional<Ordner>(wurzel)
                                      << std::optional<int>(0) << false << false << 0 << u":2|A:5##0#false#false#0"_qs;
}

void TestCarPlay::signatur()
{
    QFETCH(QList<Ordner>, listen);
    QFETCH(std::optional<Ordner>, offen);
    QFETCH(std::optional<int>, index);
    QFETCH(bool, spielt);
    QFETCH(bool, zufall);
    QFETCH(int, wiederholen);
    QFETCH(QString, erwartet);
    QCOMPARE(CarPlaySzene::signatur(listen, offen, index, spielt, zufall, Wiederholen(wiederholen)), erwartet);
}

namespace {
enum class Aenderung { nichts, bibliothekGleich, index, pause, zufall, wiederholen, neueListe, ordnerWechsel };
}

void TestCarPlay::neuBauenNurBeiAenderung_data()
{
    QTest::addColumn<int>("aenderung");
    QTest::addColumn<bool>("neuGebaut");
    QTest::newRow("player announces, nothing changed") << int(Aenderung::nichts) << false;
    QTest::newRow("library announces, same lists") << int(Aenderung::bibliothekGleich) << false;
    QTest::newRow("other title") << int(Aenderung::index) << true;
    QTest::newRow("paused") << int(Aenderung::pause) << true;
    QTest::newRow("shuffle") << int(Aenderung::zufall) << true;
    QTest::newRow("repeat") << int(Aenderung::wiederholen) << true;
    QTest::newRow("new list") << int(Aenderung::neueListe) << true;
    QTest::newRow("other list open") << int(Aenderung::ordnerWechsel) << true;
}

// Announcements rebuild the rows only when something in the signature changed.
void TestCarPlay::neuBauenNurBeiAenderung()
{
    QFETCH(int, aenderung);
    QFETCH(bool, neuGebaut);
    Auto a;
    a.verbinde();
    a.s().spiele(0, a.liste(u"A"_qs));
    const QString vorher = a.szene->stand();
    QSignalSpy wurzel(a.szene->wurzel(), &Vorlage::geaendert);

    switch (Aenderung(aenderung)) {
    case Aenderung::nichts:
        emit Mitteilungen::zentrale().spielerNeu();
        break;
    case Aenderung::bibliothekGleich:
        emit Mitteilungen::zentrale().bibliothekNeu();
        break;
    case Aenderung::index:
        a.s().spiele(2);
        break;
    case Aenderung::pause:
        a.s().pause();
        break;
    case Aenderung::zufall:
        a.s().setzeZufall(true);
        emit Mitteilungen::zentrale().spielerNeu();
        break;
    case Aenderung::wiederholen:
        a.s().setzeWiederholen(Wiederholen::eins);
        emit Mitteilungen::zentrale().spielerNeu();
        break;
    case Aenderung::neueListe: {
        a.baum.lege(u"D/Sechs - Jahr.mp3"_qs);
        QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
        a.anlage.bibliothek.neuEinlesen();
        QTRY_COMPARE(neu.count(), 1);
        break;
    }
    case Aenderung::ordnerWechsel:
        a.s().oeffne(a.liste(u"B"_qs));
        break;
    }
    QCOMPARE(wurzel.count(), neuGebaut ? 1 : 0);
    QCOMPARE(a.szene->stand() != vorher, neuGebaut);
}

// Choosing a list row pushes that list's titles: title, artist as detail (none without one), no
// symbols, the current title marked whether or not it plays.
void TestCarPlay::listeWaehlenOeffnetTitel()
{
    Auto a;
    a.verbinde();
    a.s().spiele(1, a.liste(u"A"_qs));
    a.s().pause();

    waehle(a.szene->wurzel(), 1);
    QCOMPARE(a.schnittstelle.stapel().size(), 2);
    QCOMPARE(a.oben(), a.szene->titelListe());
    QVERIFY(a.schnittstelle.schritte().constLast().animiert);
    QCOMPARE(a.szene->offen().value_or(Ordner{}).id, u"A"_qs);
    QCOMPARE(a.oben()->titel(), u"A"_qs);
    QCOMPARE(zeilen(a.oben()), (QStringList{u"Abend"_qs, u"Morgen [Eins] *"_qs, u"Mittag [Zwei]"_qs}));

    // The same title open in "Alle Titel" is another list: nothing is marked there.
    a.schnittstelle.zurueck(false);
    waehle(a.szene->wurzel(), 0);
    QCOMPARE(a.oben()->titel(), u"Alle Titel"_qs);
    QCOMPARE(a.oben()->eintraege().size(), 6);
    QCOMPARE(spielend(a.oben()), QList<int>{});
}

// Choosing a title plays it from that list and shows now playing once; choosing another one while
// now playing is on top plays it without pushing again.
void TestCarPlay::titelWaehlenSpieltUndZeigtJetzt()
{
    Auto a;
    a.verbinde();
    waehle(a.szene->wurzel(), 3); // C
    ListenVorlage* titel = a.szene->titelListe();
    waehle(titel, 1);
    QCOMPARE(a.s().ordner().value_or(Ordner{}).id, u"C"_qs);
    QCOMPARE(a.s().index(), std::optional<int>(1));
    QVERIFY(a.s().spielt());
    QVERIFY(a.jetztOben());
    QCOMPARE(a.schnittstelle.stapel().size(), 3);
    QCOMPARE(a.schnittstelle.schritte().constLast().art, Schnittstelle::Schritt::Art::legen);
    QVERIFY(a.schnittstelle.schritte().constLast().animiert);
    // Playing rebuilt the rows: the title list and the root mark what plays.
    QCOMPARE(spielend(titel), QList<int>{1});
    QCOMPARE(spielend(a.szene->wurzel()), QList<int>{3});

    const qsizetype schritte = a.schnittstelle.schritte().size();
    waehle(titel, 0);
    QCOMPARE(a.s().index(), std::optional<int>(0));
    QCOMPARE(a.schnittstelle.stapel().size(), 3);
    QCOMPARE(a.schnittstelle.schritte().size(), schritte);
    QCOMPARE(spielend(titel), QList<int>{0});
}

void TestCarPlay::verbindenWaehrendEsSpielt_data()
{
    QTest::addColumn<bool>("spielt");
    QTest::newRow("playing") << true;
    QTest::newRow("paused") << false;
}

// Connecting while a title plays puts now playing on top at once, without animation.
void TestCarPlay::verbindenWaehrendEsSpielt()
{
    QFETCH(bool, spielt);
    Auto a;
    a.s().spiele(0, a.liste(u"B"_qs));
    if (!spielt)
        a.s().pause();
    a.verbinde();
    QCOMPARE(a.jetztOben(), spielt);
    QCOMPARE(a.schnittstelle.stapel().size(), spielt ? 2 : 1);
    QVERIFY(!a.schnittstelle.schritte().constLast().animiert);
    QCOMPARE(spielend(a.szene->wurzel()), spielt ? QList<int>{2} : QList<int>{});
}

// The layer's row limit caps the root and the title lists alike.
void TestCarPlay::hoechstensSoVieleZeilen()
{
    const auto zurueck = hoechstens(2);
    Auto a;
    a.verbinde();
    QCOMPARE(zeilen(a.szene->wurzel()),
             (QStringList{u"Alle Titel [6 Titel] {music.note.list} >"_qs, u"A [3 Titel] {folder.fill} >"_qs}));
    waehle(a.szene->wurzel(), 1);
    QCOMPARE(zeilen(a.szene->titelListe()), (QStringList{u"Abend"_qs, u"Morgen [Eins]"_qs}));
    // The third title is beyond the rows; playing it marks no row.
    a.s().spiele(2, a.liste(u"A"_qs));
    QCOMPARE(spielend(a.szene->titelListe()), QList<int>{});
}

void TestCarPlay::offeneListeAendertSich_data()
{
    QTest::addColumn<QString>("aendern");
    QTest::addColumn<QStringList>("wurzelDanach");
    QTest::addColumn<QStringList>("titelDanach");
    QTest::newRow("open list removed") << u"weg"_qs
                                       << QStringList{u"Alle Titel"_qs, u"A"_qs, u"C"_qs}
                                       << QStringList{u"Nacht [Drei]"_qs};
    QTest::newRow("open list grows") << u"mehr"_qs
                                     << QStringList{u"Alle Titel"_qs, u"A"_qs, u"B"_qs, u"C"_qs}
                                     << QStringList{u"Nacht [Drei]"_qs, u"Stunde [Sieben]"_qs};
}

// A re-read of the library updates the open title list while its list still exists, and leaves it as
// it was when the list is gone; the root follows the library either way.
void TestCarPlay::offeneListeAendertSich()
{
    QFETCH(QString, aendern);
    QFETCH(QStringList, wurzelDanach);
    QFETCH(QStringList, titelDanach);
    Auto a;
    a.verbinde();
    waehle(a.szene->wurzel(), 2); // B
    ListenVorlage* titel = a.szene->titelListe();
    const QList<EintragZeiger> vorher = titel->eintraege();

    if (aendern == u"weg"_qs)
        QVERIFY(QDir(a.baum.pfad(u"B"_qs)).removeRecursively());
    else
        a.baum.lege(u"B/Sieben - Stunde.mp3"_qs);
    QSignalSpy neu(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu);
    a.anlage.bibliothek.neuEinlesen();
    QTRY_COMPARE(neu.count(), 1);

    QStringList wurzel;
    for (const EintragZeiger& e : a.szene->wurzel()->eintraege())
        wurzel.append(e->text());
    QCOMPARE(wurzel, wurzelDanach);
    QCOMPARE(a.szene->titelListe(), titel);
    QCOMPARE(a.oben(), titel);
    QCOMPARE(zeilen(titel), titelDanach);
    if (aendern == u"weg"_qs)
        QCOMPARE(titel->eintraege(), vorher);
    QCOMPARE(a.szene->offen().value_or(Ordner{}).titel.size(), 1);
}

void TestCarPlay::tagsFolgen_data()
{
    QTest::addColumn<QString>("datei");
    QTest::addColumn<QString>("interpret");
    QTest::addColumn<QString>("titel");
    QTest::addColumn<QStringList>("danach");
    QTest::addColumn<bool>("gemeldet");
    QTest::newRow("artist and title arrive")
        << u"A/Abend.mp3"_qs << u"Sonne"_qs << u"Abendlied"_qs
        << QStringList{u"Abendlied [Sonne]"_qs, u"Morgen [Eins]"_qs, u"Mittag [Zwei]"_qs} << true;
    QTest::newRow("the artist goes") << u"A/Eins - Morgen.mp3"_qs << QString() << u"Morgen"_qs
                                     << QStringList{u"Abend"_qs, u"Morgen"_qs, u"Mittag [Zwei]"_qs} << true;
    QTest::newRow("tags equal the name's parts")
        << u"A/Zwei - Mittag.mp3"_qs << u"Zwei"_qs << u"Mittag"_qs
        << QStringList{u"Abend"_qs, u"Morgen [Eins]"_qs, u"Mittag [Zwei]"_qs} << false;
    QTest::newRow("a title of another list") << u"C/Vier - Tag.mp3"_qs << u"X"_qs << u"Y"_qs
                                             << QStringList{u"Abend"_qs, u"Morgen [Eins]"_qs, u"Mittag [Zwei]"_qs}
                                             << false;
}

// Tag texts arriving for titles of the open title list change its rows in place: the same template
// and the same rows, one announced change, no rebuild of the lists. Texts that stay the same, and
// titles the list does not show, change nothing.
void TestCarPlay::tagsFolgen()
{
    QFETCH(QString, datei);
    QFETCH(QString, interpret);
    QFETCH(QString, titel);
    QFETCH(QStringList, danach);
    QFETCH(bool, gemeldet);
    Auto a;
    a.verbinde();
    waehle(a.szene->wurzel(), 1); // A
    ListenVorlage* liste = a.szene->titelListe();
    const QList<EintragZeiger> zeilenVorher = liste->eintraege();
    const QString stand = a.szene->stand();
    QSignalSpy geaendert(liste, &Vorlage::geaendert);
    QSignalSpy wurzel(a.szene->wurzel(), &Vorlage::geaendert);

    QSignalSpy cache(&a.anlage.tags, &Tags::werteChanged);
    a.anlage.tags.setze(a.baum.pfad(datei), interpret, titel);
    QCOMPARE(cache.count(), 1);
    QCOMPARE(zeilen(liste), danach);
    QCOMPARE(geaendert.count(), gemeldet ? 1 : 0);
    QCOMPARE(liste->eintraege(), zeilenVorher);
    QCOMPARE(a.oben(), liste);
    QCOMPARE(wurzel.count(), 0);
    QCOMPARE(a.szene->stand(), stand);
}

// Only the title list on the car's stack follows the tags, also while now playing covers it; a list
// the car went back from, and the templates of a disconnected car, are left alone.
void TestCarPlay::tagsNurFuerListeAufDemStapel()
{
    Auto a;
    a.verbinde();
    waehle(a.szene->wurzel(), 3); // C
    ListenVorlage* liste = a.szene->titelListe();
    a.szene->zeigeJetzt(false);
    QVERIFY(a.jetztOben());
    a.anlage.tags.setze(a.baum.pfad(u"C/Vier - Tag.mp3"_qs), u"Vier"_qs, u"Sonntag"_qs);
    QCOMPARE(zeilen(liste), (QStringList{u"Woche [Fünf]"_qs, u"Sonntag [Vier]"_qs}));

    a.schnittstelle.zurueck(false);
    a.schnittstelle.zurueck(false);
    QCOMPARE(a.szene->titelListe(), liste);
    QSignalSpy geaendert(liste, &Vorlage::geaendert);
    a.anlage.tags.setze(a.baum.pfad(u"C/Fünf - Woche.mp3"_qs), u"Fünf"_qs, u"Monat"_qs);
    QCOMPARE(zeilen(liste), (QStringList{u"Woche [Fünf]"_qs, u"Sonntag [Vier]"_qs}));
    QCOMPARE(geaendert.count(), 0);

    // Opened again, the list shows the cache's texts; after a disconnect the cache is not listened to.
    waehle(a.szene->wurzel(), 3);
    QCOMPARE(zeilen(a.szene->titelListe()), (QStringList{u"Monat [Fünf]"_qs, u"Sonntag [Vier]"_qs}));
    a.schnittstelle.trenne();
    QCOMPARE(a.szene->beobachter(), 0);
    a.anlage.tags.setze(a.baum.pfad(u"C/Fünf - Woche.mp3"_qs), u"Fünf"_qs, u"Jahr"_qs);
    QVERIFY(!a.szene->titelListe());
}

// Showing now playing from the car changes the screen only: the current title neither restarts nor
// jumps, a paused title stays paused, and a second call pushes nothing.
void TestCarPlay::jetztZeigenLaesstWiedergabe()
{
    Auto a;
    a.verbinde();
    waehle(a.szene->wurzel(), 1); // A
    waehle(a.szene->titelListe(), 2);
    QVERIFY(a.jetztOben());
    QTRY_VERIFY(!a.s().laedt());
    QTRY_VERIFY(a.s().position() > 0.2);
    a.s().pause();
    a.schnittstelle.zurueck(false);
    a.schnittstelle.zurueck(false);
    const double position = a.s().position();
    QSignalSpy gesprungen(a.anlage.spieler.get(), &Spieler::gesprungen);
    QSignalSpy laedt(a.anlage.spieler.get(), &Spieler::laedtChanged);

    a.szene->zeigeJetzt(true);
    QVERIFY(a.jetztOben());
    QCOMPARE(a.schnittstelle.stapel().size(), 2);
    QVERIFY(a.schnittstelle.schritte().constLast().animiert);
    const qsizetype schritte = a.schnittstelle.schritte().size();
    a.szene->zeigeJetzt(true);
    QCOMPARE(a.schnittstelle.schritte().size(), schritte);
    QCOMPARE(a.s().index(), std::optional<int>(2));
    QVERIFY(!a.s().spielt());
    QCOMPARE(a.s().position(), position);
    QCOMPARE(gesprungen.count(), 0);
    QCOMPARE(laedt.count(), 0);
}

// The buttons drive the player's modes (repeat: aus, alle, eins, aus) and the indicators follow each
// press at once.
void TestCarPlay::knoepfeUndAnzeigen()
{
    using W = JetztVorlage::Wiederholart;
    Auto a;
    a.verbinde();
    QCOMPARE(a.jetzt.wiederholart(), W::aus);
    QCOMPARE(a.jetzt.zufallsart(), JetztVorlage::Zufallsart::aus);

    const QList<std::pair<Wiederholen, W>> folge{
        {Wiederholen::alle, W::alle}, {Wiederholen::eins, W::eins}, {Wiederholen::aus, W::aus}};
    for (const auto& [modus, anzeige] : folge) {
        QVERIFY(a.jetzt.druecke(JetztVorlage::Knopf::Art::wiederholen));
        QCOMPARE(a.s().wiederholen(), modus);
        QCOMPARE(a.jetzt.wiederholart(), anzeige);
    }
    QVERIFY(a.jetzt.druecke(JetztVorlage::Knopf::Art::zufall));
    QVERIFY(a.s().zufall());
    QCOMPARE(a.jetzt.zufallsart(), JetztVorlage::Zufallsart::titel);
    QVERIFY(a.jetzt.druecke(JetztVorlage::Knopf::Art::zufall));
    QVERIFY(!a.s().zufall());
    QCOMPARE(a.jetzt.zufallsart(), JetztVorlage::Zufallsart::aus);

    // A mode set elsewhere (the main window, the desktop) shows in the car too.
    a.s().setzeWiederholen(Wiederholen::eins);
    QCOMPARE(a.jetzt.wiederholart(), W::eins);
    QCOMPARE(a.szene->stand().back(), u'2');
}

// Disconnecting lets go of the car's templates and stops listening: later announcements and mode
// changes rebuild nothing. Connecting again forces a fresh build.
void TestCarPlay::trennen()
{
    Auto a;
    a.verbinde();
    waehle(a.szene->wurzel(), 1);
    // The two announcements, the two modes, and the tag cache since a title list was built.
    QCOMPARE(a.szene->beobachter(), 5);
    QPointer<ListenVorlage> alteWurzel = a.szene->wurzel();

    a.schnittstelle.trenne();
    CarPlaySzene& sz = *a.szene;
    QVERIFY(!sz.schnittstelle());
    QVERIFY(!sz.wurzel());
    QVERIFY(!sz.titelListe());
    QVERIFY(!sz.offen());
    QCOMPARE(sz.beobachter(), 0);
    QVERIFY(a.schnittstelle.stapel().isEmpty());
    QVERIFY2(!alteWurzel, "the root template went with the disconnect");

    const QString stand = sz.stand();
    a.s().spiele(0, a.liste(u"C"_qs));
    a.s().setzeZufall(true);
    emit Mitteilungen::zentrale().spielerNeu();
    emit Mitteilungen::zentrale().bibliothekNeu();
    QCOMPARE(sz.stand(), stand);
    QCOMPARE(a.jetzt.zufallsart(), JetztVorlage::Zufallsart::aus);

    a.verbinde();
    QVERIFY(sz.stand() != stand);
    QCOMPARE(sz.beobachter(), 4);
    QVERIFY(a.jetztOben());
    QCOMPARE(a.jetzt.zufallsart(), JetztVorlage::Zufallsart::titel);
}

// ---------------------------------------------------------------------------------------------------
// The head-unit window

namespace {
Autofenster::Umgebung fensterUmgebung(Auto& a)
{
    return Autofenster::Umgebung{a.umgebung(), &a.jetztInfo, &a.fernbedienung};
}

void tippe(Autofenster& f, const QRectF& ziel)
{
    QVERIFY2(!ziel.isEmpty(), "the target is drawn");
    QTest::mouseClick(&f, Qt::LeftButton, {}, ziel.center().toPoint());
}

// Twenty titles named only by their number, as files often are before their tags are read.
QStringList nummernTitel(const QString& ordner)
{
    QStringList r;
    for (int i = 1; i <= 20; ++i)
        r.append(ordner + u"/%1.mp3"_qs.arg(i, 2, 10, QLatin1Char('0')));
    return r;
}

// The height of the window's list area (the window less its top bar) and of one row.
constexpr qreal listenHoehe = 480 - 64;
constexpr qreal zeilenHoehe = 72;
} // namespace

// Opening the window connects its scene, closing it disconnects; the layer's limit is the display's.
void TestCarPlay::fensterVerbindetUndTrennt()
{
    const auto zurueck = hoechstens(7);
    Auto a;
    Autofenster f(fensterUmgebung(a));
    QCOMPARE(f.size(), QSize(800, 480));
    QCOMPARE(ListenVorlage::hoechsteAnzahl(), 100);
    QVERIFY(!f.schnittstelle().verbunden());
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QVERIFY(f.schnittstelle().verbunden());
    QCOMPARE(f.schnittstelle().oben(), f.szene().wurzel());
    QVERIFY(f.zurueckRechteck().isEmpty());
    f.close();
    QVERIFY(!f.schnittstelle().verbunden());
    QVERIFY(!f.szene().schnittstelle());
    QCOMPARE(f.szene().beobachter(), 0);
}

// Taps on rows, the back button, the mode buttons and the transport keys.
void TestCarPlay::fensterTippen()
{
    Auto a;
    Autofenster f(fensterUmgebung(a));
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    Schnittstelle& sn = f.schnittstelle();

    tippe(f, f.zeilenRechteck(1)); // A
    QCOMPARE(sn.stapel().size(), 2);
    QCOMPARE(f.szene().offen().value_or(Ordner{}).id, u"A"_qs);
    tippe(f, f.zurueckRechteck());
    QCOMPARE(sn.stapel().size(), 1);
    QVERIFY(f.zurueckRechteck().isEmpty());

    tippe(f, f.zeilenRechteck(3)); // C
    tippe(f, f.zeilenRechteck(1));
    QCOMPARE(sn.oben(), &f.szene().jetzt());
    QCOMPARE(a.s().ordner().value_or(Ordner{}).id, u"C"_qs);
    QCOMPARE(a.s().index(), std::optional<int>(1));
    QVERIFY(a.s().spielt());
    // A tap below the last row chooses nothing.
    QCOMPARE(f.treffe(QPointF(400, 470)).art, Autofenster::Treffer::Art::nichts);

    tippe(f, f.knopfRechteck(JetztVorlage::Knopf::Art::wiederholen));
    QCOMPARE(a.s().wiederholen(), Wiederholen::alle);
    tippe(f, f.knopfRechteck(JetztVorlage::Knopf::Art::zufall));
    QVERIFY(a.s().zufall());

    // Play/pause goes through the remote commands.
    tippe(f, f.transportRechteck(1));
    QVERIFY(!a.s().spielt());
    tippe(f, f.transportRechteck(1));
    QVERIFY(a.s().spielt());

    // Back to the root; a press on one row released on the title bar chooses nothing.
    tippe(f, f.zurueckRechteck());
    tippe(f, f.zurueckRechteck());
    QCOMPARE(sn.stapel().size(), 1);
    QTest::mousePress(&f, Qt::LeftButton, {}, f.zeilenRechteck(0).center().toPoint());
    QTest::mouseRelease(&f, Qt::LeftButton, {}, QPoint(400, 20));
    QCOMPARE(sn.stapel().size(), 1);
}

// A list longer than the display scrolls; taps hit the row under the finger.
void TestCarPlay::fensterRollen()
{
    QStringList dateien;
    for (int i = 0; i < 20; ++i)
        dateien.append(u"A/Interpret - Lied %1.mp3"_qs.arg(i, 2, 10, QLatin1Char('0')));
    Auto a(dateien);
    Autofenster f(fensterUmgebung(a));
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    tippe(f, f.zeilenRechteck(0));
    QCOMPARE(f.szene().titelListe()->eintraege().size(), 20);

    f.rolle(1e6);
    const qreal ende = f.verschiebung();
    QVERIFY(ende > 0);
    QVERIFY2(f.zeilenRechteck(19).bottom() <= f.height() + 0.5, "the last row ends at the bottom edge");
    QCOMPARE(f.treffe(QPointF(400, f.height() - 10)).zeile, 19);
    tippe(f, f.zeilenRechteck(19));
    QCOMPARE(a.s().index(), std::optional<int>(19));

    // Back in the list, where it was; dragging upwards by five rows' height from the top.
    f.schnittstelle().zurueck(false);
    QCOMPARE(f.verschiebung(), ende);
    f.rolle(-ende);
    QCOMPARE(f.verschiebung(), 0.0);
    const QPoint start(400, 400);
    QTest::mousePress(&f, Qt::LeftButton, {}, start);
    QTest::mouseMove(&f, start - QPoint(0, 180));
    QTest::mouseMove(&f, start - QPoint(0, 360));
    QTest::mouseRelease(&f, Qt::LeftButton, {}, start - QPoint(0, 360));
    QCOMPARE(f.verschiebung(), 360.0);
    QCOMPARE(a.s().index(), std::optional<int>(19)); // a drag chooses nothing
    QCOMPARE(f.treffe(QPointF(400, 70)).zeile, 5);
}

// The now-playing screen draws a mode button differently when its mode is on.
void TestCarPlay::fensterZeigtModi()
{
    Auto a;
    a.s().spiele(0, a.liste(u"A"_qs));
    Autofenster f(fensterUmgebung(a));
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.schnittstelle().oben(), &f.szene().jetzt());
    const QRect knopf = f.knopfRechteck(JetztVorlage::Knopf::Art::zufall).toRect();
    const QImage aus = f.grab(knopf).toImage();
    a.s().setzeZufall(true);
    const QImage an = f.grab(knopf).toImage();
    QVERIFY(aus != an);
    a.s().setzeZufall(false);
    QCOMPARE(f.grab(knopf).toImage(), aus);
}

// A title list opened before its files' tags were read shows the file names; when the reads arrive
// the rows show artist and title, drawn where the list stands, without the list being rebuilt.
void TestCarPlay::fensterTagsKommenSpaeter()
{
    const QStringList dateien = nummernTitel(u"A"_qs);
    Auto a(dateien);
    const QByteArray ton = testinhalt(u"ohne-tags.mp3"_qs);
    for (int i = 0; i < dateien.size(); ++i)
        a.baum.lege(dateien[i], mitId3({{"TIT2", u"Lied %1"_qs.arg(i + 1)}, {"TPE1", u"Band"_qs}}, ton));
    a.anlage.tags.setzeLeser({}); // the files' own tags, read on the pool
    Autofenster f(fensterUmgebung(a));
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));

    tippe(f, f.zeilenRechteck(0)); // A, the only list
    ListenVorlage* liste = f.szene().titelListe();
    QCOMPARE(zeilen(liste).mid(5, 2), (QStringList{u"06"_qs, u"07"_qs}));
    f.rolle(300);
    const QRect zeile = f.zeilenRechteck(5).toRect();
    const QImage vorher = f.grab(zeile).toImage();

    QStringList getaggt;
    for (int i = 1; i <= 20; ++i)
        getaggt.append(u"Lied %1 [Band]"_qs.arg(i));
    QTRY_COMPARE(zeilen(liste), getaggt);
    QCOMPARE(f.szene().titelListe(), liste);
    QCOMPARE(f.schnittstelle().oben(), liste);
    QCOMPARE(f.verschiebung(), 300.0);
    QVERIFY(f.grab(zeile).toImage() != vorher);
}

// While a title is current the lists carry "Läuft gerade" in their top bar; it shows now playing
// and leaves the title where it is, paused or playing.
void TestCarPlay::fensterLaeuftGerade()
{
    Auto a;
    Autofenster f(fensterUmgebung(a));
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    Schnittstelle& sn = f.schnittstelle();
    QVERIFY2(f.jetztRechteck().isEmpty(), "nothing is current yet");

    tippe(f, f.zeilenRechteck(1)); // A
    QVERIFY(f.jetztRechteck().isEmpty());
    tippe(f, f.zeilenRechteck(2));
    QCOMPARE(sn.oben(), &f.szene().jetzt());
    QVERIFY2(f.jetztRechteck().isEmpty(), "now playing has no entry to itself");
    QTRY_VERIFY(!a.s().laedt());
    QTRY_VERIFY(a.s().position() > 0.2);
    a.s().pause();
    tippe(f, f.zurueckRechteck());
    const QRectF knopf = f.jetztRechteck();
    QVERIFY(!knopf.isEmpty());
    QVERIFY2(!knopf.intersects(f.zurueckRechteck()), "the button sits apart from back");
    QVERIFY(knopf.bottom() <= 64 && knopf.right() <= f.width());
    QCOMPARE(f.treffe(knopf.center()).art, Autofenster::Treffer::Art::jetzt);

    const double position = a.s().position();
    QSignalSpy gesprungen(a.anlage.spieler.get(), &Spieler::gesprungen);
    QSignalSpy laedt(a.anlage.spieler.get(), &Spieler::laedtChanged);
    tippe(f, knopf);
    QCOMPARE(sn.oben(), &f.szene().jetzt());
    QCOMPARE(sn.stapel().size(), 3);
    QVERIFY(!a.s().spielt());
    QCOMPARE(a.s().position(), position);

    // From the root, while the title plays on.
    tippe(f, f.transportRechteck(1));
    QVERIFY(a.s().spielt());
    tippe(f, f.zurueckRechteck());
    tippe(f, f.zurueckRechteck());
    QCOMPARE(sn.stapel().size(), 1);
    tippe(f, f.jetztRechteck());
    QCOMPARE(sn.oben(), &f.szene().jetzt());
    QCOMPARE(sn.stapel().size(), 2);
    QVERIFY(a.s().spielt());
    QCOMPARE(a.s().index(), std::optional<int>(2));
    QCOMPARE(gesprungen.count(), 0);
    QCOMPARE(laedt.count(), 0);
}

// Each list keeps its own place: going back shows the list where it was left, also after now
// playing covered it.
void TestCarPlay::fensterBehaeltOrt()
{
    QStringList dateien = nummernTitel(u"A"_qs);
    for (const QString& ordner : {u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs, u"F"_qs, u"G"_qs, u"H"_qs})
        dateien.append(ordner + u"/Lied.mp3"_qs);
    Auto a(dateien);
    Autofenster f(fensterUmgebung(a));
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    Schnittstelle& sn = f.schnittstelle();

    // The root, scrolled to its end, and back from the last list.
    f.rolle(1e6);
    const qreal wurzelEnde = f.verschiebung();
    QCOMPARE(wurzelEnde, 9 * zeilenHoehe - listenHoehe);
    tippe(f, f.zeilenRechteck(8)); // H
    QCOMPARE(f.verschiebung(), 0.0);
    tippe(f, f.zurueckRechteck());
    QCOMPARE(f.verschiebung(), wurzelEnde);

    // A list scrolled part-way, then now playing from one of its rows, then back twice.
    f.rolle(-1e6);
    tippe(f, f.zeilenRechteck(1)); // A
    f.rolle(300);
    tippe(f, f.zeilenRechteck(6));
    QCOMPARE(sn.oben(), &f.szene().jetzt());
    QCOMPARE(a.s().index(), std::optional<int>(6));
    a.s().pause();
    tippe(f, f.zurueckRechteck());
    QCOMPARE(f.verschiebung(), 300.0);
    QCOMPARE(f.treffe(QPointF(400, 70)).zeile, 4);
    tippe(f, f.zurueckRechteck());
    QCOMPARE(f.verschiebung(), 0.0);

    // A list opened again is a new one: its place is not the old one's but where its current title,
    // below the first rows, comes into view.
    tippe(f, f.zeilenRechteck(1));
    QCOMPARE(spielend(f.szene().titelListe()), QList<int>{6});
    QCOMPARE(f.verschiebung(), 6 * zeilenHoehe + zeilenHoehe / 2 - listenHoehe / 2);
}

void TestCarPlay::fensterZeigtAktuelleZeile_data()
{
    QTest::addColumn<int>("aktuell");
    QTest::addColumn<qreal>("verschiebung");
    QTest::newRow("no title current") << -1 << 0.0;
    QTest::newRow("first row") << 0 << 0.0;
    QTest::newRow("last whole row in view") << 4 << 0.0;
    // Rows outside come to the middle of the view, or as near as the list's end allows.
    QTest::newRow("row cut by the bottom edge") << 5 << 5 * zeilenHoehe + zeilenHoehe / 2 - listenHoehe / 2;
    QTest::newRow("far down") << 12 << 12 * zeilenHoehe + zeilenHoehe / 2 - listenHoehe / 2;
    QTest::newRow("last row") << 19 << 20 * zeilenHoehe - listenHoehe;
}

// A title list opened while its current title lies outside the view scrolls that row into view.
void TestCarPlay::fensterZeigtAktuelleZeile()
{
    QFETCH(int, aktuell);
    QFETCH(qreal, verschiebung);
    Auto a(nummernTitel(u"A"_qs));
    if (aktuell >= 0) {
        a.s().spiele(aktuell, a.liste(u"A"_qs));
        a.s().pause();
    }
    Autofenster f(fensterUmgebung(a));
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    tippe(f, f.zeilenRechteck(0)); // A, the only list
    QCOMPARE(f.verschiebung(), verschiebung);
    if (aktuell >= 0) {
        QCOMPARE(spielend(f.szene().titelListe()), QList<int>{aktuell});
        const QRectF zeile = f.zeilenRechteck(aktuell);
        QVERIFY(zeile.top() >= 64 && zeile.bottom() <= f.height());
    }
}

// ---------------------------------------------------------------------------------------------------
// Start-up

// The launch switch opens the head-unit window beside the main window, on the shared objects.
void TestCarPlay::startschalter()
{
    auto fenster = [] {
        QList<Autofenster*> r;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* f = qobject_cast<Autofenster*>(w); f && f->isVisible())
                r.append(f);
        }
        return r;
    };
    {
        KlangorApp ohne;
        ohne.starte();
        QVERIFY(fenster().isEmpty());
    }
    qputenv("KLANGOR_AUTO", "1");
    const auto aufraeumen = qScopeGuard([] { qunsetenv("KLANGOR_AUTO"); });
    KlangorApp app;
    app.starte();
    QCOMPARE(fenster().size(), 1);
    Autofenster* f = fenster().constFirst();
    QCOMPARE(f->size(), QSize(800, 480));
    QVERIFY(f->schnittstelle().verbunden());
    QCOMPARE(&f->szene().jetzt(), &JetztVorlage::shared());
    f->close();
    QVERIFY(!f->szene().schnittstelle());
}

KLANGOR_TEST_MAIN(QApplication, TestCarPlay)
#include "tst_carplay.moc"
