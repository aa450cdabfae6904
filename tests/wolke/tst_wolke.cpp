#include "gemeinsam/Baum.h"
#include "gemeinsam/FalscherDateiZustand.h"
#include "gemeinsam/SqliteDatei.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Bibliothek.h"
#include "bibliothek/Netz.h"
#include "plattform/Einstellungen.h"
#include "plattform/Mitteilungen.h"
#include "wolke/SpeicherDatenbank.h"
#include "wolke/SqliteDatenbank.h"
#include "wolke/Wolke.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSysInfo>
#include <QtTest>

#include <unistd.h>

#include <cstdio>
#include <memory>

using Aufruf = SpeicherDatenbank::Aufruf;

namespace {

QString daten(const QString& name)
{
    return QStringLiteral(KLANGOR_TESTDATEN "/") + name;
}

QByteArray inhalt(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes of a title of this size (only the size matters to a run).
QByteArray bytes(qsizetype n)
{
    return QByteArray(n, 'x');
}

// A "Titel" record as another run would have stored it.
Datensatz titelSatz(const QString& liste, const QString& pfad, qint64 groesse)
{
    Datensatz d(TvSchema::typTitel, Wolke::kennung(liste, pfad));
    d.setze(TvSchema::Feld::liste, liste);
    d.setze(TvSchema::Feld::pfad, pfad);
    d.setze(TvSchema::Feld::groesse, groesse);
    return d;
}

Datensatz anspruch(const std::optional<QString>& geraet, const std::optional<QString>& name)
{
    Datensatz d(TvSchema::typQuelle, Wolke::quelleID());
    if (geraet)
        d.setze(TvSchema::Feld::geraet, *geraet);
    if (name)
        d.setze(TvSchema::Feld::geraetName, *name);
    return d;
}

// The published titles by their "pfad"; each record's name is checked against its identity.
QMap<QString, Datensatz> titelIn(const SpeicherDatenbank& db)
{
    QMap<QString, Datensatz> r;
    for (const Datensatz& d : db.datensaetze(Wolke::zone())) {
        if (d.typ() != TvSchema::typTitel)
            continue;
        const QString pfad = d.text(TvSchema::Feld::pfad).value_or(QString());
        if (d.id() != Wolke::kennung(d.text(TvSchema::Feld::liste).value_or(QString()), pfad))
            r.insert(u"falscher Name: "_qs + pfad, d);
        else
            r.insert(pfad, d);
    }
    return r;
}

// The record names saved by upload calls, in call order.
QStringList hochgeladen(const SpeicherDatenbank& db)
{
    QStringList r;
    for (const auto& p : db.protokoll()) {
        if (p.aufruf == Aufruf::aendere && p.gesichert.size() == 1 && p.gesichert.at(0) != Wolke::quelleID())
            r.append(p.gesichert.at(0).name);
    }
    return r;
}

int loeschungen(const SpeicherDatenbank& db)
{
    int n = 0;
    for (const auto& p : db.protokoll())
        n += int(p.geloescht.size());
    return n;
}

// The records of the zone in an SQLite store's folder, by name (empty when it cannot be read).
QMap<QString, Datensatz> inSqlite(const QString& ordner)
{
    SqliteSpeicher s(ordner);
    const auto e = s.zonenAenderungen(Wolke::zone(), std::nullopt, std::nullopt, std::nullopt);
    QMap<QString, Datensatz> r;
    if (e.ok()) {
        for (const auto& [id, d] : e.wert().geaendert)
            r.insert(id.name, d.wert());
    }
    return r;
}

QStringList dateienIn(const QString& ordner)
{
    return QDir(ordner).entryList(QDir::Files | QDir::Hidden);
}

// The crash test's child: what it is to work on, handed down through its environment.
constexpr const char* kindWurzel = "TST_WOLKE_KIND_WURZEL";
constexpr const char* kindAblage = "TST_WOLKE_KIND_ABLAGE";
constexpr const char* kindKopien = "TST_WOLKE_KIND_KOPIEN";
constexpr const char* kindMeldung = "im Hochladen\n";

// One run against the SQLite store in the given folder that stops dead inside its first upload, with
// the upload's copy in place, says so on its output and waits there to be killed.
int kindLauf()
{
    Netz::ohneQuelle();
    Netz::shared().melde(true);
    const QString kopien = qEnvironmentVariable(kindKopien);
    Bibliothek b;
    qputenv("KLANGOR_TESTORDNER", qgetenv(kindWurzel));
    b.start();
    if (!QTest::qWaitFor([&b] { return !b.liest(); }, 30000))
        return 2;
    SqliteDatenbank db(u"test"_qs, qEnvironmentVariable(kindAblage));
    // Called on the pool inside every modification; the claim comes before any copy.
    db.speicher().setzeVorAbschluss([kopien] {
        if (QDir(kopien).isEmpty(QDir::Files))
            return;
        std::fputs(kindMeldung, stdout);
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    Wolke::Umgebung u;
    u.bibliothek = &b;
    u.behaelter = &db;
    u.verzugMs = 0;
    u.kopienOrdner = kopien;
    Wolke w(u);
    w.setzeListen({u"A"_qs});
    // A run that ends never reached an upload.
    QObject::connect(&w, &Wolke::arbeitetChanged, &w, [&w] {
        if (!w.arbeitet())
            QCoreApplication::exit(3);
    });
    w.setzeAn(true);
    return QCoreApplication::exec();
}

} // namespace

class TestWolke : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void kennung_data();
    void kennung();
    void geraet();
    void text_data();
    void text();
    void schalterUndListen();
    void nurEinLaufNachEinemSchwall();
    void anfragenImLaufGebenEinenWeiteren();

    void ersterLauf();
    void folgelauf_data();
    void folgelauf();
    void seitenweiseUndUnlesbar();
    void listenUndPfade();
    void waechter();
    void anderesGeraet_data();
    void anderesGeraet();
    void voll();
    void abgebrochen_data();
    void abgebrochen();
    void fehlschlaege_data();
    void fehlschlaege();
    void kopieScheitert();
    void absturzBeimHochladen();
    void loeschenInStapeln();
    void loeschenScheitert_data();
    void loeschenScheitert();
    void fehlerUnterwegs_data();
    void fehlerUnterwegs();
    void vorbedingungen();

    void mitSqlite();

private:
    // A library on the tree, read completely.
    void starteAuf(Bibliothek& b, const QString& wurzel)
    {
        qputenv("KLANGOR_TESTORDNER", wurzel.toUtf8());
        b.start();
        QTRY_VERIFY(!b.liest());
        qunsetenv("KLANGOR_TESTORDNER");
    }
    // Switches on and waits until the run it requests has ended.
    void laufe(Wolke& w)
    {
        QSignalSpy arbeitet(&w, &Wolke::arbeitetChanged);
        w.setzeAn(true);
        QTRY_VERIFY_WITH_TIMEOUT(arbeitet.count() >= 2 && !w.arbeitet(), 20000);
    }
    Wolke::Umgebung umgebung(Bibliothek& b, Behaelter& db)
    {
        Wolke::Umgebung u;
        u.bibliothek = &b;
        u.behaelter = &db;
        u.verzugMs = 20;
        u.holFrist = 0.05;
        u.kopienOrdner = kopienOrdner();
        return u;
    }
    QString kopienOrdner() const { return m_tmp.filePath(u"kopien"_qs); }
    // Files left in the temporary folder, the runs' copies included: they must all be gone.
    QStringList kopien() const
    {
        QStringList r;
        QDirIterator it(m_tmp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            r.append(it.next());
        return r;
    }

    QTemporaryDir m_tmp;
};

void TestWolke::initTestCase()
{
    Netz::ohneQuelle();
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", m_tmp.path().toUtf8());
}

void TestWolke::init()
{
    QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
    Netz::shared().melde(true);
}

void TestWolke::cleanup()
{
    QCOMPARE(kopien(), QStringList());
}

// ---- Identities and texts ---------------------------------------------------------------------

void TestWolke::kennung_data()
{
    QTest::addColumn<QString>("liste");
    QTest::addColumn<QString>("pfad");
    QTest::addColumn<QString>("name");
    QTest::newRow("example") << u"abc"_qs << u"abc/1.mp3"_qs << u"t-d9dc5743db0bb341bc8663cd87b0b35f"_qs;
    QTest::newRow("empty") << QString() << QString() << u"t-4bf5122f344554c53bde2ebb8cd2b7e3"_qs;
}

void TestWolke::kennung()
{
    QFETCH(QString, liste);
    QFETCH(QString, pfad);
    QFETCH(QString, name);
    const DatensatzID id = Wolke::kennung(liste, pfad);
    QCOMPARE(id.name, name);
    QCOMPARE(id.zone, Wolke::zone());
    QCOMPARE(Wolke::zone().name, u"Musik"_qs);
    QCOMPARE(Wolke::zone().besitzer, aktuellerNutzer);

    // The separator keeps the parts apart; text is hashed as it is, without folding or normalising.
    QVERIFY(Wolke::kennung(u"ab"_qs, u"c"_qs).name != Wolke::kennung(u"a"_qs, u"bc"_qs).name);
    QVERIFY(Wolke::kennung(u"A"_qs, u"x.mp3"_qs).name != Wolke::kennung(u"a"_qs, u"x.mp3"_qs).name);
    QVERIFY(Wolke::kennung(u"a"_qs, u"\u00fc.mp3"_qs).name != Wolke::kennung(u"a"_qs, u"u\u0308.mp3"_qs).name);
    QCOMPARE(Wolke::kennung(u"+"_qs, u"ä/ö ß.mp3"_qs).name.size(), 34);
}

void TestWolke::geraet()
{
    const QString erstes = Wolke::geraet();
    QCOMPARE(erstes.size(), 36);
    QCOMPARE(erstes, erstes.toUpper());
    QVERIFY(!QUuid::fromString(erstes).isNull());
    QCOMPARE(Einstellungen::wert(Schluessel::geraeteID).toString(), erstes);
    QCOMPARE(Wolke::geraet(), erstes);

    Einstellungen::setze(Schluessel::geraeteID, u"von früher"_qs);
    QCOMPARE(Wolke::geraet(), u"von früher"_qs);
}

void TestWolke::text_data()
{
    QTest::addColumn<int>("code"); // -1: no store error
    QTest::addColumn<QString>("erwartet");
    QTest::newRow("network unavailable") << 3 << u"Kein Netz"_qs;
    QTest::newRow("network failure") << 4 << u"Kein Netz"_qs;
    QTest::newRow("quota") << 25 << u"iCloud-Speicher voll"_qs;
    QTest::newRow("not authenticated") << 9 << u"Nicht bei iCloud angemeldet"_qs;
    QTest::newRow("another code") << 26 << u"iCloud-Fehler 26"_qs;
    QTest::newRow("no store error") << -1 << u"Fehler: Datei kaputt"_qs;
}

void TestWolke::text()
{
    QFETCH(int, code);
    QFETCH(QString, erwartet);
    const Fehler f = code < 0 ? Fehler::anderer(u"Datei kaputt"_qs) : Fehler::speicher(code, u"egal"_qs);
    QCOMPARE(Wolke::text(f), erwartet);
}

// ---- Switch, lists and requests -------------------------------------------------------------

void TestWolke::schalterUndListen()
{
    Baum baum({u"A/a.mp3"_qs});
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    Einstellungen::setze(Schluessel::tvListen, QStringList{u"A"_qs, u"B"_qs});
    Wolke w(umgebung(b, db));
    QCOMPARE(w.listen(), (QSet<QString>{u"A"_qs, u"B"_qs}));
    QVERIFY(!w.an());
    QCOMPARE(w.stand(), QString());

    // Off: the lists are stored, the library's news is heard, and nothing runs.
    QSignalSpy listen(&w, &Wolke::listenChanged);
    w.setzeListen({u"A"_qs});
    w.setzeListen({u"A"_qs});
    QCOMPARE(listen.count(), 1);
    QCOMPARE(Einstellungen::wert(Schluessel::tvListen).toStringList(), QStringList{u"A"_qs});
    emit Mitteilungen::zentrale().bibliothekNeu();
    QCOMPARE(w.warte(), quint64(0));
    QTest::qWait(100);
    QVERIFY(db.protokoll().isEmpty());

    // "tvAn" is written on every assignment; the signal only on a change.
    QSignalSpy an(&w, &Wolke::anChanged);
    w.setzeAn(false);
    QCOMPARE(an.count(), 0);
    QCOMPARE(Einstellungen::wert(Schluessel::tvAn), QVariant(false));
    Einstellungen::entferne(Schluessel::tvAn);
    w.setzeAn(false);
    QCOMPARE(Einstellungen::wert(Schluessel::tvAn), QVariant(false));

    laufe(w);
    QCOMPARE(an.count(), 1);
    QCOMPARE(Einstellungen::wert(Schluessel::tvAn), QVariant(true));
    QCOMPARE(w.stand(), u"Aktuell: 1 Titel in 1 Listen am Apple TV."_qs);
    QVERIFY(!w.uebernehmen());
    w.setzeAn(false);
    QCOMPARE(w.stand(), QString());
    QCOMPARE(Einstellungen::wert(Schluessel::tvAn), QVariant(false));

    // A new object starts off, with the stored lists.
    Wolke zweite(umgebung(b, db));
    QVERIFY(!zweite.an());
    QCOMPARE(zweite.listen(), QSet<QString>{u"A"_qs});
}

void TestWolke::nurEinLaufNachEinemSchwall()
{
    Baum baum({u"A/a.mp3"_qs});
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    Wolke::Umgebung u = umgebung(b, db);
    u.verzugMs = 300;
    Wolke w(u);
    w.setzeListen({u"A"_qs});
    QSignalSpy arbeitet(&w, &Wolke::arbeitetChanged);
    w.setzeAn(true);
    QTest::qWait(100);
    w.setzeAn(true);
    emit Mitteilungen::zentrale().bibliothekNeu();
    QCOMPARE(w.warte(), quint64(3));
    QVERIFY(db.protokoll().isEmpty());
    QTRY_COMPARE(arbeitet.count(), 2);
    QCOMPARE(db.anzahl(Aufruf::kontostand), 1);
    QTest::qWait(2 * u.verzugMs);
    QCOMPARE(db.anzahl(Aufruf::kontostand), 1);
}

void TestWolke::anfragenImLaufGebenEinenWeiteren()
{
    Baum baum({u"A/a.mp3"_qs});
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs});
    // Each listing of the first run stays open long enough for several debounced requests to fall
    // due while the run is under way.
    bool erster = true;
    db.setzeBeiAufruf([&](Aufruf a) {
        if (a != Aufruf::zonenAenderungen || !erster)
            return;
        erster = false;
        for (int i = 0; i < 5; ++i) {
            emit Mitteilungen::zentrale().bibliothekNeu();
            QTest::qWait(50);
        }
        QVERIFY(w.nochmal());
    });
    QSignalSpy arbeitet(&w, &Wolke::arbeitetChanged);
    w.setzeAn(true);
    QTRY_COMPARE(arbeitet.count(), 4);
    QTRY_VERIFY(!w.arbeitet());
    QVERIFY(!w.nochmal());
    QTest::qWait(200);
    QCOMPARE(db.anzahl(Aufruf::kontostand), 2);
    QCOMPARE(arbeitet.count(), 4);
}

// ---- The run ------------------------------------------------------------------------------------

void TestWolke::ersterLauf()
{
    Baum baum;
    baum.lege(u"Intro.mp3"_qs, bytes(100));
    baum.lege(u"B/Track 10.mp3"_qs, bytes(101));
    baum.lege(u"B/track 2.mp3"_qs, bytes(102));
    baum.lege(u"A/Künstler - Lied.mp3"_qs, bytes(103));
    baum.lege(u"C/nicht gewählt.mp3"_qs, bytes(104));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs, u"B"_qs, QString(), u"*"_qs});
    QStringList staende;
    connect(&w, &Wolke::standChanged, this, [&] { staende.append(w.stand()); });
    laufe(w);

    const QString aktuell = u"Aktuell: 4 Titel in 3 Listen am Apple TV."_qs;
    QCOMPARE(staende, (QStringList{u"Prüft …"_qs, u"Lädt hoch: 1 von 4"_qs, u"Lädt hoch: 2 von 4"_qs,
                                   u"Lädt hoch: 3 von 4"_qs, u"Lädt hoch: 4 von 4"_qs, aktuell}));
    // In file-browser order of the paths; one record per call, with the upload settings.
    QCOMPARE(hochgeladen(db), (QStringList{Wolke::kennung(u"A"_qs, u"A/Künstler - Lied.mp3"_qs).name,
                                           Wolke::kennung(u"B"_qs, u"B/track 2.mp3"_qs).name,
                                           Wolke::kennung(u"B"_qs, u"B/Track 10.mp3"_qs).name,
                                           Wolke::kennung(QString(), u"Intro.mp3"_qs).name}));
    for (const auto& p : db.protokoll()) {
        if (p.aufruf == Aufruf::zonenAenderungen) {
            QCOMPARE(p.seit, std::nullopt);
            QCOMPARE(p.hoechstens, std::nullopt);
            QCOMPARE(p.schluessel, (QStringList{u"liste"_qs, u"listenName"_qs, u"pfad"_qs, u"name"_qs,
                                                u"interpret"_qs, u"titel"_qs, u"groesse"_qs, u"geraet"_qs,
                                                u"geraetName"_qs}));
        }
        if (p.aufruf == Aufruf::aendere) {
            QCOMPARE(p.regel, Sicherungsregel::alleSchluessel);
            QVERIFY(p.atomar);
            QCOMPARE(p.gesichert.size(), 1);
            const bool upload = p.gesichert.at(0) != Wolke::quelleID();
            QCOMPARE(p.konfiguration.has_value(), upload);
            if (upload)
                QCOMPARE(*p.konfiguration, (Konfiguration{false, 900.0}));
        }
    }
    QVERIFY(db.hatZone(Wolke::zone()));

    const auto titel = titelIn(db);
    QCOMPARE(titel.keys(), (QStringList{u"A/Künstler - Lied.mp3"_qs, u"B/Track 10.mp3"_qs, u"B/track 2.mp3"_qs,
                                        u"Intro.mp3"_qs}));
    const Datensatz& lied = titel.value(u"A/Künstler - Lied.mp3"_qs);
    QCOMPARE(lied.text(u"liste"_qs), u"A"_qs);
    QCOMPARE(lied.text(u"listenName"_qs), u"A"_qs);
    QCOMPARE(lied.text(u"name"_qs), u"Künstler - Lied.mp3"_qs);
    QCOMPARE(lied.text(u"interpret"_qs), u"Künstler"_qs);
    QCOMPARE(lied.text(u"titel"_qs), u"Lied"_qs);
    QCOMPARE(lied.zahl(u"groesse"_qs), qint64(103));
    QCOMPARE(inhalt(lied.anhang(u"datei"_qs).value_or(Anhang{}).datei), bytes(103));
    QCOMPARE(titel.value(u"Intro.mp3"_qs).text(u"liste"_qs), QString());
    QCOMPARE(titel.value(u"Intro.mp3"_qs).text(u"listenName"_qs), u"Musik"_qs);

    const Datensatz quelle = db.datensaetze(Wolke::zone()).value(u"quelle"_qs);
    QCOMPARE(quelle.typ(), u"Quelle"_qs);
    QCOMPARE(quelle.text(u"geraet"_qs), Wolke::geraet());
    QCOMPARE(quelle.text(u"geraetName"_qs), QSysInfo::machineHostName());

    // A second run with nothing changed writes nothing.
    db.vergissProtokoll();
    w.setzeAn(false);
    laufe(w);
    QCOMPARE(w.stand(), aktuell);
    QCOMPARE(db.anzahl(Aufruf::aendere), 0);
}

void TestWolke::folgelauf_data()
{
    QTest::addColumn<QString>("aenderung");
    QTest::addColumn<QStringList>("hoch");    // paths uploaded by the second run
    QTest::addColumn<int>("geloescht");       // records it deleted
    QTest::addColumn<QStringList>("danach");  // paths in the zone afterwards
    QTest::addColumn<QString>("stand");
    const QStringList alle{u"A/1.mp3"_qs, u"A/2.mp3"_qs, u"B/x.mp3"_qs};
    const QString drei = u"Aktuell: 3 Titel in 2 Listen am Apple TV."_qs;
    QTest::newRow("nothing changed") << u""_qs << QStringList() << 0 << alle << drei;
    QTest::newRow("size changed") << u"groesser"_qs << QStringList{u"A/2.mp3"_qs} << 0 << alle << drei;
    QTest::newRow("local size 0") << u"leer"_qs << QStringList() << 0 << alle << drei;
    QTest::newRow("stored size 0") << u"gespeichert 0"_qs << QStringList() << 0 << alle << drei;
    QTest::newRow("stored size not an integer") << u"gespeichert Text"_qs << QStringList() << 0 << alle << drei;
    QTest::newRow("title removed") << u"entfernt"_qs << QStringList() << 1
                                   << QStringList{u"A/1.mp3"_qs, u"A/2.mp3"_qs}
                                   << u"Aktuell: 2 Titel in 1 Listen am Apple TV."_qs;
    QTest::newRow("title renamed") << u"umbenannt"_qs << QStringList{u"A/01 neu.mp3"_qs} << 1
                                   << QStringList{u"A/01 neu.mp3"_qs, u"A/2.mp3"_qs, u"B/x.mp3"_qs} << drei;
    QTest::newRow("list no longer chosen") << u"ohne B"_qs << QStringList() << 1
                                           << QStringList{u"A/1.mp3"_qs, u"A/2.mp3"_qs}
                                           << u"Aktuell: 2 Titel in 1 Listen am Apple TV."_qs;
    QTest::newRow("no list chosen") << u"keine"_qs << QStringList() << 3 << QStringList()
                                    << u"Keine Liste gewählt – am Apple TV ist nichts."_qs;
}

// A published state, one change, and what the next run does about it.
void TestWolke::folgelauf()
{
    QFETCH(QString, aenderung);
    QFETCH(QStringList, hoch);
    QFETCH(int, geloescht);
    QFETCH(QStringList, danach);
    QFETCH(QString, stand);
    Baum baum;
    baum.lege(u"A/1.mp3"_qs, bytes(10));
    baum.lege(u"A/2.mp3"_qs, bytes(20));
    baum.lege(u"B/x.mp3"_qs, bytes(30));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs, u"B"_qs});
    laufe(w);
    QCOMPARE(titelIn(db).size(), 3);
    w.setzeAn(false);

    if (aenderung == u"groesser"_qs) {
        baum.lege(u"A/2.mp3"_qs, bytes(21));
    } else if (aenderung == u"leer"_qs) {
        baum.lege(u"A/2.mp3"_qs, {});
    } else if (aenderung.startsWith(u"gespeichert"_qs)) {
        Datensatz d = titelIn(db).value(u"A/2.mp3"_qs);
        if (aenderung.endsWith(u"0"_qs))
            d.setze(TvSchema::Feld::groesse, qint64(0));
        else
            d.setze(TvSchema::Feld::groesse, u"21"_qs);
        db.lege({d});
        baum.lege(u"A/2.mp3"_qs, bytes(21));
    } else if (aenderung == u"entfernt"_qs) {
        QVERIFY(QFile::remove(baum.pfad(u"B/x.mp3"_qs)));
    } else if (aenderung == u"umbenannt"_qs) {
        QVERIFY(QFile::rename(baum.pfad(u"A/1.mp3"_qs), baum.pfad(u"A/01 neu.mp3"_qs)));
    } else if (aenderung == u"ohne B"_qs) {
        w.setzeListen({u"A"_qs});
    } else if (aenderung == u"keine"_qs) {
        w.setzeListen({});
    }
    b.neuEinlesen();
    QTRY_VERIFY(!b.liest());
    db.vergissProtokoll();
    laufe(w);

    QStringList erwartet;
    for (const QString& p : hoch)
        erwartet.append(Wolke::kennung(p.section(u'/', 0, 0), p).name);
    QCOMPARE(hochgeladen(db), erwartet);
    QCOMPARE(loeschungen(db), geloescht);
    QCOMPARE(titelIn(db).keys(), danach);
    QVERIFY(db.datensaetze(Wolke::zone()).contains(u"quelle"_qs));
    QCOMPARE(w.stand(), stand);
}

// A listing in pages, and records that cannot be read, which count as missing.
void TestWolke::seitenweiseUndUnlesbar()
{
    Baum baum;
    for (int i = 1; i <= 7; ++i)
        baum.lege(u"A/%1.mp3"_qs.arg(i), bytes(i));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs});
    laufe(w);
    QCOMPARE(titelIn(db).size(), 7);

    db.setzeSeite(3);
    db.scheitereBeimLesen(Wolke::kennung(u"A"_qs, u"A/5.mp3"_qs).name, Fehler::speicher(Fehlercode::intern));
    db.vergissProtokoll();
    w.setzeAn(false);
    laufe(w);
    QCOMPARE(db.anzahl(Aufruf::zonenAenderungen), 3);
    QCOMPARE(db.protokoll().at(2).seit, std::nullopt);
    QVERIFY(db.protokoll().at(3).seit.has_value());
    QCOMPARE(hochgeladen(db), QStringList{Wolke::kennung(u"A"_qs, u"A/5.mp3"_qs).name});
    QCOMPARE(loeschungen(db), 0);
    QCOMPARE(w.stand(), u"Aktuell: 7 Titel in 1 Listen am Apple TV."_qs);
}

// Foreign titles go by their file name; one path in one list is one record, in two lists two.
void TestWolke::listenUndPfade()
{
    Baum baum;
    baum.lege(u"A/x.mp3"_qs, bytes(1));
    baum.lege(u"B/y.mp3"_qs, bytes(2));
    Baum aussen1({}, u"Draussen1"_qs);
    Baum aussen2({}, u"Draussen2"_qs);
    aussen1.lege(u"gleich.mp3"_qs, bytes(3));
    aussen2.lege(u"gleich.mp3"_qs, bytes(4));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    QVERIFY(b.fremd(aussen1.pfad(u"gleich.mp3"_qs)));
    QVERIFY(b.fremd(aussen2.pfad(u"gleich.mp3"_qs)));
    SpeicherDatenbank db;
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs, u"+"_qs, u"*"_qs});
    laufe(w);

    const auto titel = titelIn(db);
    QCOMPARE(titel.keys(), (QStringList{u"A/x.mp3"_qs, u"gleich.mp3"_qs}));
    // The later of the two foreign titles wins.
    QCOMPARE(titel.value(u"gleich.mp3"_qs).zahl(u"groesse"_qs), qint64(4));
    QCOMPARE(titel.value(u"gleich.mp3"_qs).text(u"liste"_qs), u"+"_qs);
    QCOMPARE(titel.value(u"gleich.mp3"_qs).text(u"listenName"_qs), u"Fremde Titel"_qs);
    QCOMPARE(w.stand(), u"Aktuell: 2 Titel in 2 Listen am Apple TV."_qs);

    // The same pfad in two lists gives two records.
    Baum drei;
    drei.lege(u"y.mp3"_qs, bytes(6));
    Einstellungen::entferne(Schluessel::fremdeMerker);
    Bibliothek b3;
    starteAuf(b3, drei.wurzel());
    QVERIFY(b3.fremd(baum.pfad(u"B/y.mp3"_qs)));
    SpeicherDatenbank db3;
    Wolke w3(umgebung(b3, db3));
    w3.setzeListen({QString(), u"+"_qs});
    laufe(w3);
    QCOMPARE(db3.datensaetze(Wolke::zone()).size(), 3);
    QVERIFY(db3.datensaetze(Wolke::zone()).contains(Wolke::kennung(QString(), u"y.mp3"_qs).name));
    QVERIFY(db3.datensaetze(Wolke::zone()).contains(Wolke::kennung(u"+"_qs, u"y.mp3"_qs).name));
}

void TestWolke::waechter()
{
    Baum leer;
    Bibliothek b;
    starteAuf(b, leer.wurzel());
    QVERIFY(b.ordner().isEmpty());
    SpeicherDatenbank db;
    db.lege({anspruch(Wolke::geraet(), u"hier"_qs), titelSatz(u"A"_qs, u"A/1.mp3"_qs, 5)});
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs});
    laufe(w);
    QCOMPARE(w.stand(), u"MP3-Ordner gerade nicht lesbar – am Apple TV bleibt alles, wie es ist."_qs);
    QCOMPARE(db.anzahl(Aufruf::aendere), 0);
    QCOMPARE(titelIn(db).keys(), QStringList{u"A/1.mp3"_qs});

    // With no list chosen the same library empties the zone.
    w.setzeAn(false);
    w.setzeListen({});
    laufe(w);
    QCOMPARE(w.stand(), u"Keine Liste gewählt – am Apple TV ist nichts."_qs);
    QVERIFY(titelIn(db).isEmpty());
}

void TestWolke::anderesGeraet_data()
{
    QTest::addColumn<bool>("mitName");
    QTest::addColumn<QString>("stand");
    QTest::newRow("with a name") << true << u"Wird schon von „Wohnzimmer-Mac“ bereitgestellt. "
                                            u"Aus- und wieder einschalten = hier übernehmen."_qs;
    QTest::newRow("without a name") << false << u"Wird schon von „einem anderen Gerät“ bereitgestellt. "
                                                u"Aus- und wieder einschalten = hier übernehmen."_qs;
}

void TestWolke::anderesGeraet()
{
    QFETCH(bool, mitName);
    QFETCH(QString, stand);
    Baum baum;
    baum.lege(u"A/1.mp3"_qs, bytes(1));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    db.lege({anspruch(u"ANDERES-GERAET"_qs, mitName ? std::optional(u"Wohnzimmer-Mac"_qs) : std::nullopt),
             titelSatz(u"Z"_qs, u"Z/alt.mp3"_qs, 5)});
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs});
    laufe(w);
    // The switch-on took over at once; a later request without switching keeps away.
    QCOMPARE(w.stand(), u"Aktuell: 1 Titel in 1 Listen am Apple TV."_qs);
    QCOMPARE(db.datensaetze(Wolke::zone()).value(u"quelle"_qs).text(u"geraet"_qs), Wolke::geraet());

    db.lege({anspruch(u"ANDERES-GERAET"_qs, mitName ? std::optional(u"Wohnzimmer-Mac"_qs) : std::nullopt)});
    db.vergissProtokoll();
    QSignalSpy arbeitet(&w, &Wolke::arbeitetChanged);
    w.anstossen();
    QTRY_COMPARE(arbeitet.count(), 2);
    QCOMPARE(w.stand(), stand);
    QCOMPARE(db.anzahl(Aufruf::aendere), 0);
    QCOMPARE(db.datensaetze(Wolke::zone()).value(u"quelle"_qs).text(u"geraet"_qs), u"ANDERES-GERAET"_qs);

    // Off and on again takes over.
    w.setzeAn(false);
    laufe(w);
    QCOMPARE(w.stand(), u"Aktuell: 1 Titel in 1 Listen am Apple TV."_qs);
    const Datensatz quelle = db.datensaetze(Wolke::zone()).value(u"quelle"_qs);
    QCOMPARE(quelle.text(u"geraet"_qs), Wolke::geraet());
    QCOMPARE(quelle.text(u"geraetName"_qs), QSysInfo::machineHostName());
}

void TestWolke::voll()
{
    Baum baum;
    for (int i = 1; i <= 10; ++i)
        baum.lege(u"A/%1.mp3"_qs.arg(i, 2, 10, QLatin1Char('0')), bytes(i));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    // The claim is the first modification, so the 4th upload is the 5th.
    db.scheitere(Aufruf::aendere, Fehler::speicher(Fehlercode::speicherVoll), 5);
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs});
    laufe(w);
    QCOMPARE(w.stand(), u"iCloud-Speicher voll – 3 von 10 hochgeladen."_qs);
    QCOMPARE(titelIn(db).keys(), (QStringList{u"A/01.mp3"_qs, u"A/02.mp3"_qs, u"A/03.mp3"_qs}));
    QCOMPARE(db.anzahl(Aufruf::aendere), 5);

    // A full store reported for the record alone ends the run the same way.
    db.scheitereDatensatz(Wolke::kennung(u"A"_qs, u"A/04.mp3"_qs).name, Fehler::speicher(Fehlercode::speicherVoll));
    w.setzeAn(false);
    laufe(w);
    QCOMPARE(w.stand(), u"iCloud-Speicher voll – 0 von 7 hochgeladen."_qs);
}

void TestWolke::abgebrochen_data()
{
    QTest::addColumn<QString>("wann");
    QTest::addColumn<QString>("wie");
    QTest::addColumn<QString>("stand");
    QTest::addColumn<int>("oben"); // titles in the zone afterwards
    QTest::newRow("off during the listing") << u"liste"_qs << u"aus"_qs << u"Unterbrochen – 0 von 3 hochgeladen."_qs << 0;
    QTest::newRow("off during the 2nd upload") << u"2"_qs << u"aus"_qs << u"Unterbrochen – 2 von 3 hochgeladen."_qs << 2;
    QTest::newRow("network lost during the 2nd upload")
        << u"2"_qs << u"netz"_qs << u"Unterbrochen – 2 von 3 hochgeladen."_qs << 2;
}

void TestWolke::abgebrochen()
{
    QFETCH(QString, wann);
    QFETCH(QString, wie);
    QFETCH(QString, stand);
    QFETCH(int, oben);
    Baum baum;
    for (const char* n : {"A/1.mp3", "A/2.mp3", "A/3.mp3"})
        baum.lege(QString::fromLatin1(n), bytes(9));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    db.lege({anspruch(u"ANDERES"_qs, u"Woanders"_qs), titelSatz(u"Z"_qs, u"Z/alt.mp3"_qs, 5)});
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs});
    bool erledigt = false;
    QString standDanach = u"nicht gesetzt"_qs;
    db.setzeBeiAufruf([&](Aufruf a) {
        // The call is in the record before this is called: the n-th upload sees n uploads.
        const bool jetzt = wann == u"liste"_qs ? a == Aufruf::zonenAenderungen
                                               : a == Aufruf::aendere && hochgeladen(db).size() == wann.toInt();
        if (!jetzt || erledigt)
            return;
        erledigt = true;
        if (wie == u"aus"_qs) {
            w.setzeAn(false);
            standDanach = w.stand();
        } else {
            Netz::shared().melde(false);
        }
    });
    laufe(w);
    QCOMPARE(w.stand(), stand);
    if (wie == u"aus"_qs)
        QCOMPARE(standDanach, QString());
    // The claim and the deletions are done all the same.
    QCOMPARE(db.datensaetze(Wolke::zone()).value(u"quelle"_qs).text(u"geraet"_qs), Wolke::geraet());
    QVERIFY(!titelIn(db).contains(u"Z/alt.mp3"_qs));
    QCOMPARE(titelIn(db).size(), oben);
}

void TestWolke::fehlschlaege_data()
{
    QTest::addColumn<QString>("wie");
    QTest::newRow("record fails") << u"datensatz"_qs;
    QTest::newRow("call fails") << u"aufruf"_qs;
    QTest::newRow("call fails with no store error") << u"anders"_qs;
    QTest::newRow("file cannot be fetched") << u"holen"_qs;
}

// A title that fails is counted, the run goes on, and the next run tries it again.
void TestWolke::fehlschlaege()
{
    QFETCH(QString, wie);
    Baum baum;
    for (const char* n : {"A/1.mp3", "A/2.mp3", "A/3.mp3", "A/4.mp3", "A/5.mp3"})
        baum.lege(QString::fromLatin1(n), bytes(9));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs});
    const QString zwei = baum.pfad(u"A/2.mp3"_qs);
    const QString name = Wolke::kennung(u"A"_qs, u"A/2.mp3"_qs).name;
    std::unique_ptr<FalscherDateiZustand> wolke;
    if (wie == u"datensatz"_qs)
        db.scheitereDatensatz(name, Fehler::speicher(Fehlercode::intern));
    else if (wie == u"aufruf"_qs)
        db.scheitere(Aufruf::aendere, Fehler::speicher(Fehlercode::netzFehler), 3);
    else if (wie == u"anders"_qs)
        db.scheitere(Aufruf::aendere, Fehler::anderer(u"kaputt"_qs), 3);
    else if (wie == u"holen"_qs) {
        wolke = std::make_unique<FalscherDateiZustand>();
        wolke->wolke(zwei, {});
    }
    QStringList staende;
    connect(&w, &Wolke::standChanged, this, [&] { staende.append(w.stand()); });
    laufe(w);
    QCOMPARE(w.stand(), u"4 von 5 Titeln am Apple TV. 1 ließen sich nicht hochladen."_qs);
    QVERIFY(!titelIn(db).contains(u"A/2.mp3"_qs));
    QCOMPARE(titelIn(db).size(), 4);
    // The failed title does not move the count on.
    QCOMPARE(staende, (QStringList{u"Prüft …"_qs, u"Lädt hoch: 1 von 5"_qs, u"Lädt hoch: 2 von 5"_qs,
                                   u"Lädt hoch: 3 von 5"_qs, u"Lädt hoch: 4 von 5"_qs, w.stand()}));

    db.scheitereDatensatz(name, std::nullopt);
    wolke.reset();
    db.vergissProtokoll();
    w.setzeAn(false);
    laufe(w);
    QCOMPARE(hochgeladen(db), QStringList{name});
    QCOMPARE(w.stand(), u"Aktuell: 5 Titel in 1 Listen am Apple TV."_qs);
}

// The temporary copy cannot be made: each such title fails, and the run goes on to the end.
void TestWolke::kopieScheitert()
{
    Baum baum;
    baum.lege(u"A/1.mp3"_qs, bytes(1));
    baum.lege(u"A/2.mp3"_qs, bytes(2));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    // A file where the folder of the copies should be.
    Baum::legeIn(m_tmp.path(), {u"keinOrdner/x"_qs});
    Wolke::Umgebung u = umgebung(b, db);
    u.kopienOrdner = m_tmp.filePath(u"keinOrdner/x/kopien"_qs);
    Wolke w(u);
    w.setzeListen({u"A"_qs});
    laufe(w);
    QCOMPARE(w.stand(), u"0 von 2 Titeln am Apple TV. 2 ließen sich nicht hochladen."_qs);
    QVERIFY(hochgeladen(db).isEmpty());
    QVERIFY(QDir(m_tmp.filePath(u"keinOrdner"_qs)).removeRecursively());
}

// A process killed with SIGKILL in the middle of an upload leaves its copy; the next run removes it
// before anything else, and finishes what the killed one began.
void TestWolke::absturzBeimHochladen()
{
    Baum baum;
    baum.lege(u"A/1.mp3"_qs, bytes(11));
    baum.lege(u"A/2.mp3"_qs, bytes(12));
    QTemporaryDir ablage;
    QTemporaryDir kindHeim;
    QProcess kind;
    QProcessEnvironment umwelt = QProcessEnvironment::systemEnvironment();
    umwelt.insert(QString::fromLatin1(kindWurzel), baum.wurzel());
    umwelt.insert(QString::fromLatin1(kindAblage), ablage.path());
    umwelt.insert(QString::fromLatin1(kindKopien), kopienOrdner());
    // The child's settings and caches go to a folder this process removes.
    umwelt.insert(u"HOME"_qs, kindHeim.path());
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        umwelt.remove(QString::fromLatin1(v));
    kind.setProcessEnvironment(umwelt);
    kind.setProgram(QCoreApplication::applicationFilePath());
    kind.start();
    QVERIFY(kind.waitForStarted(10000));

    QByteArray ausgabe;
    QDeadlineTimer frist(60000);
    while (!ausgabe.contains(kindMeldung) && kind.waitForReadyRead(int(frist.remainingTime())))
        ausgabe += kind.readAllStandardOutput();
    QVERIFY2(ausgabe.contains(kindMeldung), kind.readAllStandardError().constData());
    QCOMPARE(dateienIn(kopienOrdner()).size(), 1);
    kind.kill();
    QVERIFY(kind.waitForFinished(10000));
    QCOMPARE(kind.exitStatus(), QProcess::CrashExit);
    QCOMPARE(dateienIn(kopienOrdner()).size(), 1);

    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SqliteDatenbank db(u"test"_qs, ablage.path());
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs});
    QStringList beimStart{u"nicht gesehen"_qs};
    connect(&w, &Wolke::arbeitetChanged, this, [&] {
        if (w.arbeitet())
            beimStart = dateienIn(kopienOrdner());
    });
    laufe(w);
    QCOMPARE(beimStart, QStringList());
    QCOMPARE(w.stand(), u"Aktuell: 2 Titel in 1 Listen am Apple TV."_qs);
    QCOMPARE(inSqlite(ablage.path()).size(), 3);
    // The killed upload's own file in the store went with the store's clean-up.
    QCOMPARE(dateienIn(ablage.filePath(u"dateien"_qs)).size(), 2);
}

void TestWolke::loeschenInStapeln()
{
    Baum baum;
    baum.lege(u"A/1.mp3"_qs, bytes(1));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    QList<Datensatz> alt{anspruch(Wolke::geraet(), u"hier"_qs)};
    for (int i = 0; i < 450; ++i)
        alt.append(titelSatz(u"Z"_qs, u"Z/%1.mp3"_qs.arg(i), 5));
    db.lege(alt);
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs});
    laufe(w);
    QList<qsizetype> stapel;
    for (const auto& p : db.protokoll()) {
        if (!p.geloescht.isEmpty()) {
            QVERIFY(p.gesichert.isEmpty());
            QVERIFY(p.atomar);
            QCOMPARE(p.regel, Sicherungsregel::wennUnveraendert);
            stapel.append(p.geloescht.size());
        }
    }
    QCOMPARE(stapel, (QList<qsizetype>{200, 200, 50}));
    QCOMPARE(titelIn(db).keys(), QStringList{u"A/1.mp3"_qs});
    QCOMPARE(w.stand(), u"Aktuell: 1 Titel in 1 Listen am Apple TV."_qs);

    // A failing batch ends the run; the batches before it stay done, nothing is uploaded.
    alt.removeFirst();
    db.lege(alt);
    QFile::remove(baum.pfad(u"A/1.mp3"_qs));
    baum.lege(u"A/1.mp3"_qs, bytes(2));
    db.scheitere(Aufruf::aendere, Fehler::speicher(Fehlercode::keinNetz), 2);
    db.vergissProtokoll();
    w.setzeAn(false);
    laufe(w);
    QCOMPARE(w.stand(), u"Kein Netz"_qs);
    QCOMPARE(titelIn(db).size(), 1 + 250);
    QVERIFY(hochgeladen(db).isEmpty());
}

void TestWolke::loeschenScheitert_data()
{
    QTest::addColumn<QString>("art");
    QTest::addColumn<QString>("stand");
    // An item of the batch fails and the store answers it item by item.
    QTest::newRow("memory: one record") << u"speicher"_qs << u"iCloud-Fehler 14"_qs;
    // A statement fails inside the store while it deletes.
    QTest::newRow("sqlite: the store") << u"sqlite"_qs << u"iCloud-Fehler 1"_qs;
}

// A delete batch that fails ends the run with its error, before any upload; nothing of the batch is
// deleted.
void TestWolke::loeschenScheitert()
{
    QFETCH(QString, art);
    QFETCH(QString, stand);
    Baum baum;
    baum.lege(u"A/1.mp3"_qs, bytes(1));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    const QList<Datensatz> alt{titelSatz(u"Z"_qs, u"Z/1.mp3"_qs, 5), titelSatz(u"Z"_qs, u"Z/2.mp3"_qs, 5),
                               titelSatz(u"Z"_qs, u"Z/3.mp3"_qs, 5)};
    const QString schuldig = Wolke::kennung(u"Z"_qs, u"Z/2.mp3"_qs).name;
    QTemporaryDir ablage;
    std::unique_ptr<Behaelter> db;
    if (art == u"sqlite"_qs) {
        {
            SqliteSpeicher s(ablage.path());
            QVERIFY(s.sichereZone(Wolke::zone()).ok());
            QVERIFY(!s.aendere(alt, {}, Sicherungsregel::alleSchluessel, true).wert().fehler());
        }
        QVERIFY(sqlAufDatei(ablage.filePath(u"datenbank.sqlite"_qs),
                            "CREATE TRIGGER nein BEFORE DELETE ON datensaetze WHEN old.name = '" + schuldig.toLatin1()
                                + "' BEGIN SELECT RAISE(ABORT, 'Schreibfehler'); END"));
        db = std::make_unique<SqliteDatenbank>(u"test"_qs, ablage.path());
    } else {
        auto speicher = std::make_unique<SpeicherDatenbank>();
        speicher->lege(alt);
        speicher->scheitereLoeschen(schuldig, Fehler::speicher(Fehlercode::serverGeaendert));
        db = std::move(speicher);
    }
    Wolke w(umgebung(b, *db));
    w.setzeListen({u"A"_qs});
    laufe(w);
    QCOMPARE(w.stand(), stand);
    QStringList danach;
    const auto zone = art == u"sqlite"_qs ? inSqlite(ablage.path())
                                          : static_cast<SpeicherDatenbank&>(*db).datensaetze(Wolke::zone());
    for (const Datensatz& d : zone)
        danach.append(d.text(TvSchema::Feld::pfad).value_or(d.id().name));
    danach.sort();
    QCOMPARE(danach, (QStringList{u"Z/1.mp3"_qs, u"Z/2.mp3"_qs, u"Z/3.mp3"_qs, u"quelle"_qs}));
}

void TestWolke::fehlerUnterwegs_data()
{
    QTest::addColumn<int>("aufruf");
    QTest::addColumn<int>("code"); // -1: no store error
    QTest::addColumn<bool>("nurDatensatz"); // the claim's record fails, not the call
    QTest::addColumn<QString>("stand");
    QTest::newRow("account: network") << int(Aufruf::kontostand) << 3 << false << u"Kein Netz"_qs;
    QTest::newRow("account: other error") << int(Aufruf::kontostand) << -1 << false << u"Fehler: kaputt"_qs;
    QTest::newRow("zone save fails: ignored") << int(Aufruf::sichereZone) << 4 << false
                                              << u"Aktuell: 1 Titel in 1 Listen am Apple TV."_qs;
    QTest::newRow("listing") << int(Aufruf::zonenAenderungen) << 26 << false << u"iCloud-Fehler 26"_qs;
    QTest::newRow("claim") << int(Aufruf::aendere) << 9 << false << u"Nicht bei iCloud angemeldet"_qs;
    QTest::newRow("claim's record") << int(Aufruf::aendere) << 14 << true << u"iCloud-Fehler 14"_qs;
}

void TestWolke::fehlerUnterwegs()
{
    QFETCH(int, aufruf);
    QFETCH(int, code);
    QFETCH(bool, nurDatensatz);
    QFETCH(QString, stand);
    Baum baum;
    baum.lege(u"A/1.mp3"_qs, bytes(1));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    SpeicherDatenbank db;
    db.lege({titelSatz(u"Z"_qs, u"Z/alt.mp3"_qs, 5)});
    const Fehler f = code < 0 ? Fehler::anderer(u"kaputt"_qs) : Fehler::speicher(code);
    if (nurDatensatz)
        db.scheitereDatensatz(u"quelle"_qs, f);
    else
        db.scheitere(Aufruf(aufruf), f);
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs});
    laufe(w);
    QCOMPARE(w.stand(), stand);
    const bool weiter = Aufruf(aufruf) == Aufruf::sichereZone;
    QCOMPARE(titelIn(db).contains(u"Z/alt.mp3"_qs), !weiter);
    QCOMPARE(titelIn(db).contains(u"A/1.mp3"_qs), weiter);
}

void TestWolke::vorbedingungen()
{
    Baum baum;
    baum.lege(u"A/1.mp3"_qs, bytes(1));
    Bibliothek b; // not started: it counts as reading
    SpeicherDatenbank db;
    db.setzeKontostand(Kontostand::keinKonto);
    Wolke w(umgebung(b, db));
    w.setzeListen({u"A"_qs});
    QSignalSpy arbeitet(&w, &Wolke::arbeitetChanged);

    // No network: the text, and no run.
    Netz::shared().melde(false);
    w.setzeAn(true);
    QTRY_COMPARE(w.stand(), u"Kein Netz"_qs);
    Netz::shared().melde(true);

    // A library that is reading: no run and no text.
    w.setzeAn(false);
    w.setzeAn(true);
    QTest::qWait(100);
    QCOMPARE(w.stand(), QString());
    QCOMPARE(arbeitet.count(), 0);
    QVERIFY(db.protokoll().isEmpty());

    // Its news after the read asks for the next run.
    starteAuf(b, baum.wurzel());
    QTRY_COMPARE(arbeitet.count(), 2);
    QCOMPARE(w.stand(), u"Nicht bei iCloud angemeldet"_qs);
    QCOMPARE(db.anzahl(Aufruf::kontostand), 1);
}

// ---- The same path against the SQLite store, read back as the TV edition sees it ---------------

void TestWolke::mitSqlite()
{
    Baum baum;
    baum.lege(u"Rock/Der Song.mp3"_qs, inhalt(daten(u"id3v2-mit-bild.mp3"_qs)));
    baum.lege(u"Rock/Künstler - Lied.mp3"_qs, bytes(1234));
    baum.lege(u"Jazz/x.mp3"_qs, bytes(99));
    Bibliothek b;
    starteAuf(b, baum.wurzel());
    QTemporaryDir ordner;
    SqliteDatenbank db(u"test"_qs, ordner.path());
    Wolke w(umgebung(b, db));
    w.setzeListen({u"Rock"_qs, u"Jazz"_qs});
    laufe(w);
    QCOMPARE(w.stand(), u"Aktuell: 3 Titel in 2 Listen am Apple TV."_qs);
    laufe(w);
    QCOMPARE(w.stand(), u"Aktuell: 3 Titel in 2 Listen am Apple TV."_qs);

    SqliteSpeicher tv(ordner.path());
    const auto e = tv.zonenAenderungen({u"Musik"_qs, aktuellerNutzer}, std::nullopt, std::nullopt, std::nullopt);
    QVERIFY(e.ok());
    QMap<QString, Datensatz> zone;
    for (const auto& [id, d] : e.wert().geaendert)
        zone.insert(id.name, d.wert());
    QCOMPARE(zone.size(), 4);

    const Datensatz quelle = zone.value(u"quelle"_qs);
    QCOMPARE(quelle.typ(), u"Quelle"_qs);
    QCOMPARE(quelle.felder().keys(), (QStringList{u"geraet"_qs, u"geraetName"_qs}));
    QCOMPARE(quelle.text(u"geraet"_qs), Wolke::geraet());
    QCOMPARE(quelle.text(u"geraetName"_qs), QSysInfo::machineHostName());

    struct Erwartet
    {
        QString liste, pfad, interpret, titel;
    };
    const QList<Erwartet> titel{
        {u"Rock"_qs, u"Rock/Der Song.mp3"_qs, u"Der Interpret"_qs, u"Der Titel"_qs},
        {u"Rock"_qs, u"Rock/Künstler - Lied.mp3"_qs, u"Künstler"_qs, u"Lied"_qs},
        {u"Jazz"_qs, u"Jazz/x.mp3"_qs, QString(), u"x"_qs},
    };
    for (const Erwartet& t : titel) {
        const QString name = Wolke::kennung(t.liste, t.pfad).name;
        QVERIFY2(zone.contains(name), qPrintable(t.pfad));
        const Datensatz& d = zone.value(name);
        QCOMPARE(d.typ(), u"Titel"_qs);
        QCOMPARE(d.felder().keys(), (QStringList{u"datei"_qs, u"groesse"_qs, u"interpret"_qs, u"liste"_qs,
                                                 u"listenName"_qs, u"name"_qs, u"pfad"_qs, u"titel"_qs}));
        QCOMPARE(d.text(u"liste"_qs), t.liste);
        QCOMPARE(d.text(u"listenName"_qs), t.liste);
        QCOMPARE(d.text(u"pfad"_qs), t.pfad);
        QCOMPARE(d.text(u"name"_qs), t.pfad.section(u'/', -1));
        QCOMPARE(d.text(u"interpret"_qs), t.interpret);
        QCOMPARE(d.text(u"titel"_qs), t.titel);
        const QByteArray original = inhalt(baum.pfad(t.pfad));
        QCOMPARE(d.zahl(u"groesse"_qs), qint64(original.size()));
        QCOMPARE(inhalt(d.anhang(u"datei"_qs).value_or(Anhang{}).datei), original);
    }
}

int main(int argc, char* argv[])
{
    // The crash test's child lives in the world its parent made for it: a temporary home of its own
    // would outlive it, since a killed process removes nothing.
    if (qEnvironmentVariableIsSet(kindWurzel)) {
        QCoreApplication app(argc, argv);
        KlangorApp::benenne(app);
        QStandardPaths::setTestModeEnabled(true);
        return kindLauf();
    }
    TestUmgebung umgebung;
    QCoreApplication app(argc, argv);
    KlangorApp::benenne(app);
    QStandardPaths::setTestModeEnabled(true);
    TestWolke test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_wolke.moc"
