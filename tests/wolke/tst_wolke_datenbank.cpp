#include "gemeinsam/SqliteDatei.h"
#include "gemeinsam/TestUmgebung.h"

#include "wolke/SpeicherDatenbank.h"
#include "wolke/SqliteDatenbank.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace {

const ZonenID zone{u"Musik"_qs, aktuellerNutzer};

DatensatzID id(const QString& name)
{
    return {name, zone};
}

Datensatz titel(const QString& name, const QString& text, qint64 zahl)
{
    Datensatz d(u"Titel"_qs, id(name));
    d.setze(u"text"_qs, text);
    d.setze(u"zahl"_qs, zahl);
    return d;
}

QByteArray inhalt(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void schreibe(const QString& pfad, const QByteArray& bytes)
{
    QFile f(pfad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList dateienIn(const QString& ordner)
{
    return QDir(ordner).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Waits for the answer of one call; counts answers that came within the call.
int g_sofort = 0;

template <typename T, typename Aufruf> Ergebnis<T> warte(Aufruf&& aufruf)
{
    std::optional<Ergebnis<T>> r;
    QObject kontext;
    aufruf(&kontext, [&r](const Ergebnis<T>& e) { r = e; });
    if (r)
        ++g_sofort;
    if (!QTest::qWaitFor([&r] { return r.has_value(); }, 10000))
        return Fehler::anderer(u"no answer"_qs);
    return *r;
}

} // namespace

class TestDatenbank : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { QCOMPARE(g_sofort, 0); }

    // Both stores, through the interface.
    void zoneFehlt_data() { arten(); }
    void zoneFehlt();
    void sichernUndLesen_data() { arten(); }
    void sichernUndLesen();
    void seitenUndMarken_data() { arten(); }
    void seitenUndMarken();
    void atomar_data();
    void atomar();
    void regeln_data();
    void regeln();
    void zuVieleAufEinmal_data() { arten(); }
    void zuVieleAufEinmal();
    void anhang_data() { arten(); }
    void anhang();
    void loeschungenAbDemStart_data() { arten(); }
    void loeschungenAbDemStart();

    // The SQLite store on its own.
    void bleibtNachDemSchliessen();
    void absturzVorDemAbschluss();
    void speicherFehlerImAufruf_data();
    void speicherFehlerImAufruf();
    void loeschungenNachDemOeffnen();
    void ohneVersion();
    void verweigert_data();
    void verweigert();
    void schadenImBetrieb_data();
    void schadenImBetrieb();

private:
    static void arten()
    {
        QTest::addColumn<QString>("art");
        QTest::newRow("sqlite") << u"sqlite"_qs;
        QTest::newRow("memory") << u"speicher"_qs;
    }

    std::unique_ptr<Datenbank> neu(const QString& art, int seite = 400)
    {
        if (art == u"sqlite"_qs)
            return std::make_unique<SqliteDatenbank>(u"test"_qs, m_ordner->path() + u"/db"_qs, seite);
        auto s = std::make_unique<SpeicherDatenbank>();
        s->setzeSeite(seite);
        return s;
    }

    static Ergebnis<ZonenID> sichereZone(Datenbank& db)
    {
        return warte<ZonenID>([&](QObject* k, auto f) { db.sichereZone(k, zone, f); });
    }
    static Ergebnis<Aenderungen> aenderungen(Datenbank& db, const std::optional<QByteArray>& seit = std::nullopt,
                                             const std::optional<QStringList>& schluessel = std::nullopt,
                                             std::optional<int> hoechstens = std::nullopt)
    {
        return warte<Aenderungen>(
            [&](QObject* k, auto f) { db.zonenAenderungen(k, zone, seit, schluessel, hoechstens, f); });
    }
    static Ergebnis<Aenderungsergebnis> aendere(Datenbank& db, const QList<Datensatz>& sichern,
                                                const QList<DatensatzID>& loeschen = {},
                                                Sicherungsregel regel = Sicherungsregel::alleSchluessel,
                                                bool atomar = true)
    {
        return warte<Aenderungsergebnis>(
            [&](QObject* k, auto f) { db.aendere(k, sichern, loeschen, regel, atomar, std::nullopt, f); });
    }
    // Every record of the zone, by name.
    static QMap<QString, Datensatz> alle(Datenbank& db, const std::optional<QStringList>& schluessel = std::nullopt)
    {
        QMap<QString, Datensatz> r;
        std::optional<QByteArray> marke;
        for (;;) {
            const auto e = aenderungen(db, marke, schluessel);
            if (!e.ok())
                return {};
            for (const auto& [i, d] : e.wert().geaendert)
                r.insert(i.name, d.wert());
            for (const DatensatzID& g : e.wert().geloescht)
                r.remove(g.name);
            if (!e.wert().mehrKommt)
                return r;
            marke = e.wert().marke;
        }
    }

    QString sqliteOrdner() const { return m_ordner->path() + u"/db"_qs; }
    QString sqliteDatei() const { return sqliteOrdner() + u"/datenbank.sqlite"_qs; }
    // An SQLite store with three records, two of them with a file, and nothing else in its folder.
    void legeBestand();

    std::unique_ptr<QTemporaryDir> m_ordner;
};

void TestDatenbank::init()
{
    g_sofort = 0;
    m_ordner = std::make_unique<QTemporaryDir>();
}

void TestDatenbank::zoneFehlt()
{
    QFETCH(QString, art);
    auto db = neu(art);
    const auto liste = aenderungen(*db);
    QVERIFY(!liste.ok());
    QCOMPARE(liste.fehler().code, Fehlercode::zoneFehlt);

    const auto e = aendere(*db, {titel(u"a"_qs, u"x"_qs, 1)});
    QVERIFY(e.ok());
    QCOMPARE(e.wert().gesichert.value(id(u"a"_qs), Fehler{}).fehler().code, Fehlercode::zoneFehlt);

    QVERIFY(sichereZone(*db).ok());
    QVERIFY(sichereZone(*db).ok()); // saving an existing zone changes nothing
    QVERIFY(aenderungen(*db).ok());
    QVERIFY(alle(*db).isEmpty());
}

void TestDatenbank::sichernUndLesen()
{
    QFETCH(QString, art);
    auto db = neu(art);
    QVERIFY(sichereZone(*db).ok());
    Datensatz a = titel(u"a"_qs, u"Ä – „x“ …"_qs, Q_INT64_C(5000000000));
    a.setze(u"leer"_qs, QString());
    const auto e = aendere(*db, {a, titel(u"b"_qs, u"y"_qs, -1)});
    QVERIFY(e.ok());
    const Datensatz gespeichert = e.wert().gesichert.value(id(u"a"_qs), Fehler{}).wert();
    QVERIFY(!gespeichert.marke().isEmpty());

    const auto r = alle(*db);
    QCOMPARE(r.keys(), (QStringList{u"a"_qs, u"b"_qs}));
    const Datensatz& gelesen = r.value(u"a"_qs);
    QCOMPARE(gelesen.typ(), u"Titel"_qs);
    QCOMPARE(gelesen.id(), id(u"a"_qs));
    QCOMPARE(gelesen.marke(), gespeichert.marke());
    QCOMPARE(gelesen.text(u"text"_qs), u"Ä – „x“ …"_qs);
    QCOMPARE(gelesen.text(u"leer"_qs), QString());
    QCOMPARE(gelesen.zahl(u"zahl"_qs), Q_INT64_C(5000000000));
    QCOMPARE(gelesen.text(u"zahl"_qs), std::nullopt); // a field has one type
    QCOMPARE(r.value(u"b"_qs).zahl(u"zahl"_qs), qint64(-1));

    // Only the fields asked for, and none that the record lacks.
    const auto auswahl = alle(*db, QStringList{u"zahl"_qs, u"fehlt"_qs});
    QCOMPARE(auswahl.value(u"a"_qs).felder().keys(), QStringList{u"zahl"_qs});

    // Deleting leaves the other record; deleting what is not there is no failure.
    const auto l = aendere(*db, {}, {id(u"a"_qs), id(u"gibtsnicht"_qs)}, Sicherungsregel::wennUnveraendert);
    QVERIFY(l.ok());
    QCOMPARE(l.wert().geloescht.value(id(u"a"_qs)), std::nullopt);
    QCOMPARE(l.wert().geloescht.value(id(u"gibtsnicht"_qs)), std::nullopt);
    QCOMPARE(alle(*db).keys(), QStringList{u"b"_qs});
}

void TestDatenbank::seitenUndMarken()
{
    QFETCH(QString, art);
    auto db = neu(art, 2);
    QVERIFY(sichereZone(*db).ok());
    QList<Datensatz> fuenf;
    for (int i = 1; i <= 5; ++i)
        fuenf.append(titel(u"r"_qs + QString::number(i), u"x"_qs, i));
    QVERIFY(aendere(*db, fuenf).ok());

    // The store's page of 2: three pages, in the order of the changes.
    QStringList gesehen;
    std::optional<QByteArray> marke;
    int seiten = 0;
    for (bool mehr = true; mehr; ++seiten) {
        const auto e = aenderungen(*db, marke);
        QVERIFY(e.ok());
        QVERIFY(e.wert().geaendert.size() <= 2);
        for (const auto& [i, d] : e.wert().geaendert)
            gesehen.append(i.name);
        mehr = e.wert().mehrKommt;
        marke = e.wert().marke;
    }
    QCOMPARE(seiten, 3);
    QCOMPARE(gesehen, (QStringList{u"r1"_qs, u"r2"_qs, u"r3"_qs, u"r4"_qs, u"r5"_qs}));
    // A smaller limit from the caller counts too.
    const auto eins = aenderungen(*db, std::nullopt, std::nullopt, 1);
    QCOMPARE(eins.wert().geaendert.size(), 1);
    QVERIFY(eins.wert().mehrKommt);

    // From the last token: only what changed since, deletions included.
    const QByteArray stand = *marke;
    QVERIFY(aendere(*db, {titel(u"r2"_qs, u"neu"_qs, 2)}, {id(u"r4"_qs)}).ok());
    const auto seit = aenderungen(*db, stand);
    QVERIFY(seit.ok());
    QCOMPARE(seit.wert().geaendert.size(), 1);
    QCOMPARE(seit.wert().geaendert.at(0).first.name, u"r2"_qs);
    QCOMPARE(seit.wert().geaendert.at(0).second.wert().text(u"text"_qs), u"neu"_qs);
    QCOMPARE(seit.wert().geloescht, QList<DatensatzID>{id(u"r4"_qs)});
    QVERIFY(!seit.wert().mehrKommt);
    const auto nichts = aenderungen(*db, seit.wert().marke);
    QVERIFY(nichts.wert().geaendert.isEmpty() && nichts.wert().geloescht.isEmpty());

    for (const QByteArray& falsch : {QByteArray("kaputt"), QByteArray("-1"), QByteArray("99999")}) {
        const auto e = aenderungen(*db, falsch);
        QVERIFY(!e.ok());
        QCOMPARE(e.fehler().code, Fehlercode::markeAbgelaufen);
    }
}

void TestDatenbank::atomar_data()
{
    QTest::addColumn<QString>("art");
    QTest::addColumn<bool>("atomar");
    QTest::addColumn<bool>("loeschen"); // the failing item is a deletion (else a save)
    for (const QString& art : {u"sqlite"_qs, u"speicher"_qs}) {
        for (const bool loeschen : {false, true}) {
            const char* was = loeschen ? "deletion" : "save";
            QTest::addRow("%s atomic, failing %s", qPrintable(art), was) << art << true << loeschen;
            QTest::addRow("%s one by one, failing %s", qPrintable(art), was) << art << false << loeschen;
        }
    }
}

// A call with one failing item: atomically nothing is applied, otherwise the rest is. Either way the
// call names the failing item's own failure.
void TestDatenbank::atomar()
{
    QFETCH(QString, art);
    QFETCH(bool, atomar);
    QFETCH(bool, loeschen);
    auto db = neu(art);
    QVERIFY(sichereZone(*db).ok());
    QVERIFY(aendere(*db, {titel(u"alt"_qs, u"v1"_qs, 1), titel(u"weg"_qs, u"w"_qs, 1)}).ok());
    const Datensatz veraltet = alle(*db).value(u"alt"_qs);
    QVERIFY(aendere(*db, {titel(u"alt"_qs, u"v2"_qs, 2)}).ok()); // someone else saved it meanwhile

    QList<Datensatz> sichern{titel(u"neu"_qs, u"n"_qs, 1)};
    QList<DatensatzID> weg{id(u"weg"_qs)};
    if (loeschen) {
        weg.append(DatensatzID{u"x"_qs, ZonenID{u"Fehlt"_qs, aktuellerNutzer}});
    } else {
        Datensatz konflikt = veraltet;
        konflikt.setze(u"text"_qs, u"v3"_qs);
        sichern.append(konflikt);
    }
    const auto e = aendere(*db, sichern, weg, Sicherungsregel::wennUnveraendert, atomar);
    QVERIFY(e.ok());
    const int code = loeschen ? Fehlercode::zoneFehlt : Fehlercode::serverGeaendert;
    QCOMPARE(e.wert().fehler().value_or(Fehler{}).code, code);
    if (!loeschen)
        QCOMPARE(e.wert().gesichert.value(id(u"alt"_qs), Fehler{}).fehler().code, code);
    const auto r = alle(*db);
    QCOMPARE(r.value(u"alt"_qs).text(u"text"_qs), u"v2"_qs);
    if (atomar) {
        QCOMPARE(e.wert().gesichert.value(id(u"neu"_qs), Fehler{}).fehler().code, Fehlercode::stapelGescheitert);
        QCOMPARE(e.wert().geloescht.value(id(u"weg"_qs))->code, Fehlercode::stapelGescheitert);
        QCOMPARE(r.keys(), (QStringList{u"alt"_qs, u"weg"_qs}));
    } else {
        QVERIFY(e.wert().gesichert.value(id(u"neu"_qs), Fehler{}).ok());
        QCOMPARE(e.wert().geloescht.value(id(u"weg"_qs)), std::nullopt);
        QCOMPARE(r.keys(), (QStringList{u"alt"_qs, u"neu"_qs}));
    }
}

void TestDatenbank::regeln_data()
{
    QTest::addColumn<QString>("art");
    QTest::addColumn<int>("regel");
    QTest::addColumn<bool>("ausgehaendigt"); // the saved record is the one the store handed out
    QTest::addColumn<bool>("zwischendurch"); // another writer changed field b after that
    QTest::addColumn<int>("fehler");          // 0: saved
    QTest::addColumn<QStringList>("felder");  // "key=value" afterwards
    const int unveraendert = int(Sicherungsregel::wennUnveraendert);
    const int geaendert = int(Sicherungsregel::geaenderteSchluessel);
    const int alle = int(Sicherungsregel::alleSchluessel);
    for (const QString& art : {u"sqlite"_qs, u"speicher"_qs}) {
        const QByteArray a = art.toLatin1();
        QTest::addRow("%s unchanged-only, current version", a.constData())
            << art << unveraendert << true << false << 0 << QStringList{u"a=neu"_qs, u"b=alt-b"_qs};
        QTest::addRow("%s unchanged-only, stale version", a.constData())
            << art << unveraendert << true << true << Fehlercode::serverGeaendert
            << QStringList{u"a=alt-a"_qs, u"b=fremd"_qs};
        QTest::addRow("%s unchanged-only, new record over a stored one", a.constData())
            << art << unveraendert << false << false << Fehlercode::serverGeaendert
            << QStringList{u"a=alt-a"_qs, u"b=alt-b"_qs};
        QTest::addRow("%s changed keys keep the other writer's field", a.constData())
            << art << geaendert << true << true << 0 << QStringList{u"a=neu"_qs, u"b=fremd"_qs};
        QTest::addRow("%s all keys overwrite it", a.constData())
            << art << alle << true << true << 0 << QStringList{u"a=neu"_qs, u"b=alt-b"_qs};
    }
}

void TestDatenbank::regeln()
{
    QFETCH(QString, art);
    QFETCH(int, regel);
    QFETCH(bool, ausgehaendigt);
    QFETCH(bool, zwischendurch);
    QFETCH(int, fehler);
    QFETCH(QStringList, felder);
    auto db = neu(art);
    QVERIFY(sichereZone(*db).ok());
    Datensatz alt(u"T"_qs, id(u"x"_qs));
    alt.setze(u"a"_qs, u"alt-a"_qs);
    alt.setze(u"b"_qs, u"alt-b"_qs);
    QVERIFY(aendere(*db, {alt}).ok());

    Datensatz neuer = ausgehaendigt ? alle(*db).value(u"x"_qs) : Datensatz(u"T"_qs, id(u"x"_qs));
    if (zwischendurch) {
        Datensatz anderer = alle(*db).value(u"x"_qs);
        anderer.setze(u"b"_qs, u"fremd"_qs);
        QVERIFY(aendere(*db, {anderer}, {}, Sicherungsregel::wennUnveraendert).wert().gesichert.value(
                    id(u"x"_qs), Fehler{}).ok());
    }
    neuer.setze(u"a"_qs, u"neu"_qs);
    const auto e = aendere(*db, {neuer}, {}, Sicherungsregel(regel));
    QVERIFY(e.ok());
    const auto& r = e.wert().gesichert.value(id(u"x"_qs), Fehler{});
    if (fehler)
        QCOMPARE(r.fehler().code, fehler);
    else
        QVERIFY(r.ok());
    QStringList nachher;
    const Datensatz gelesen = alle(*db).value(u"x"_qs);
    for (auto it = gelesen.felder().cbegin(); it != gelesen.felder().cend(); ++it)
        nachher.append(it.key() + u'=' + std::get<QString>(*it));
    QCOMPARE(nachher, felder);
}

void TestDatenbank::zuVieleAufEinmal()
{
    QFETCH(QString, art);
    auto db = neu(art);
    QVERIFY(sichereZone(*db).ok());
    QList<DatensatzID> ids;
    for (int i = 0; i < Speicherregel::hoechstensJeAufruf; ++i)
        ids.append(id(QString::number(i)));
    QVERIFY(aendere(*db, {}, ids).ok());
    const auto e = aendere(*db, {titel(u"eins-zu-viel"_qs, u"x"_qs, 1)}, ids);
    QVERIFY(!e.ok());
    QCOMPARE(e.fehler().code, Fehlercode::zuViele);
    QVERIFY(alle(*db).isEmpty());
}

// The store keeps its own copy of an attached file, and lets go of it when it is replaced.
void TestDatenbank::anhang()
{
    QFETCH(QString, art);
    auto db = neu(art);
    QVERIFY(sichereZone(*db).ok());
    const QString quelle = m_ordner->filePath(u"lied.mp3"_qs);
    schreibe(quelle, QByteArray(100000, 'a'));
    Datensatz d(u"Titel"_qs, id(u"t"_qs));
    d.setze(u"datei"_qs, Anhang{quelle});
    QVERIFY(aendere(*db, {d}).ok());
    QFile::remove(quelle);

    const QString erste = alle(*db).value(u"t"_qs).anhang(u"datei"_qs).value_or(Anhang{}).datei;
    QCOMPARE(inhalt(erste), QByteArray(100000, 'a'));
    // A listing without the field hands out no file.
    QCOMPARE(alle(*db, QStringList{u"x"_qs}).value(u"t"_qs).anhang(u"datei"_qs), std::nullopt);

    schreibe(quelle, "zweite Fassung");
    QVERIFY(aendere(*db, {d}).ok());
    const QString zweite = alle(*db).value(u"t"_qs).anhang(u"datei"_qs).value_or(Anhang{}).datei;
    QCOMPARE(inhalt(zweite), QByteArray("zweite Fassung"));
    if (art == u"sqlite"_qs) {
        QVERIFY(!QFile::exists(erste));
        QCOMPARE(QDir(QFileInfo(zweite).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // A file that cannot be read fails its record.
    Datensatz fehlt(u"Titel"_qs, id(u"f"_qs));
    fehlt.setze(u"datei"_qs, Anhang{m_ordner->filePath(u"gibtsnicht.mp3"_qs)});
    const auto e = aendere(*db, {fehlt});
    QVERIFY(e.ok());
    QCOMPARE(e.wert().gesichert.value(id(u"f"_qs), Fehler{}).fehler().code, Fehlercode::dateiFehlt);
    QVERIFY(!alle(*db).contains(u"f"_qs));
}

// A reader that begins from no token never held what was deleted before it began: no page of its
// listing names those deletions, while one made between its pages is named.
void TestDatenbank::loeschungenAbDemStart()
{
    QFETCH(QString, art);
    auto db = neu(art, 2);
    QVERIFY(sichereZone(*db).ok());
    QVERIFY(aendere(*db, {titel(u"r1"_qs, u"x"_qs, 1), titel(u"r2"_qs, u"x"_qs, 2), titel(u"r3"_qs, u"x"_qs, 3),
                          titel(u"r4"_qs, u"x"_qs, 4)})
                .ok());
    QVERIFY(aendere(*db, {}, {id(u"r1"_qs)}).ok());

    const auto erste = aenderungen(*db);
    QVERIFY(erste.ok());
    QCOMPARE(erste.wert().geaendert.size(), 2);
    QVERIFY(erste.wert().geloescht.isEmpty());
    QVERIFY(erste.wert().mehrKommt);
    const QString gesehen = erste.wert().geaendert.at(0).first.name;
    QVERIFY(aendere(*db, {}, {id(gesehen)}).ok());

    const auto zweite = aenderungen(*db, erste.wert().marke);
    QVERIFY(zweite.ok());
    QCOMPARE(zweite.wert().geaendert.size(), 1);
    QCOMPARE(zweite.wert().geloescht, QList<DatensatzID>{id(gesehen)});
    QVERIFY(!zweite.wert().mehrKommt);
}

void TestDatenbank::bleibtNachDemSchliessen()
{
    const QString ordner = m_ordner->path() + u"/db"_qs;
    {
        SqliteSpeicher s(ordner);
        QVERIFY(s.sichereZone(zone).ok());
        QVERIFY(s.aendere({titel(u"a"_qs, u"x"_qs, 7)}, {}, Sicherungsregel::alleSchluessel, true).ok());
    }
    SqliteSpeicher wieder(ordner);
    const auto e = wieder.zonenAenderungen(zone, std::nullopt, std::nullopt, std::nullopt);
    QVERIFY(e.ok());
    QCOMPARE(e.wert().geaendert.size(), 1);
    QCOMPARE(e.wert().geaendert.at(0).second.wert().zahl(u"zahl"_qs), qint64(7));
}

// A process that dies inside a modification, with the new file written and the rows changed but not
// committed: the next opening finds the old records with their old files, and no stray file.
void TestDatenbank::absturzVorDemAbschluss()
{
    const QString ordner = m_ordner->path() + u"/db"_qs;
    const QString quelle = m_ordner->filePath(u"lied.mp3"_qs);
    schreibe(quelle, "alt");
    QString alteDatei;
    {
        SqliteSpeicher s(ordner);
        QVERIFY(s.sichereZone(zone).ok());
        Datensatz d = titel(u"t"_qs, u"alt"_qs, 1);
        d.setze(u"datei"_qs, Anhang{quelle});
        QVERIFY(s.aendere({d, titel(u"weg"_qs, u"w"_qs, 1)}, {}, Sicherungsregel::alleSchluessel, true).ok());
        alteDatei = s.zonenAenderungen(zone, std::nullopt, std::nullopt, std::nullopt)
                        .wert().geaendert.at(0).second.wert().anhang(u"datei"_qs)->datei;
    }
    schreibe(quelle, "neu");

    const pid_t kind = ::fork();
    if (kind == 0) {
        SqliteSpeicher s(ordner);
        s.setzeVorAbschluss([] { ::_exit(0); });
        Datensatz d = titel(u"t"_qs, u"neu"_qs, 2);
        d.setze(u"datei"_qs, Anhang{quelle});
        s.aendere({d, titel(u"neu"_qs, u"n"_qs, 1)}, {id(u"weg"_qs)}, Sicherungsregel::alleSchluessel, true);
        ::_exit(3); // the hook was not reached
    }
    QVERIFY(kind > 0);
    int status = 0;
    QCOMPARE(::waitpid(kind, &status, 0), kind);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The dead process left its new file behind.
    QCOMPARE(QDir(ordner + u"/dateien"_qs).entryList(QDir::Files).size(), 2);

    SqliteSpeicher s(ordner);
    const auto e = s.zonenAenderungen(zone, std::nullopt, std::nullopt, std::nullopt);
    QVERIFY(e.ok());
    QMap<QString, Datensatz> r;
    for (const auto& [i, d] : e.wert().geaendert)
        r.insert(i.name, d.wert());
    QCOMPARE(r.keys(), (QStringList{u"t"_qs, u"weg"_qs}));
    QCOMPARE(r.value(u"t"_qs).text(u"text"_qs), u"alt"_qs);
    QCOMPARE(r.value(u"t"_qs).anhang(u"datei"_qs)->datei, alteDatei);
    QCOMPARE(inhalt(alteDatei), QByteArray("alt"));
    QCOMPARE(QDir(ordner + u"/dateien"_qs).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(alteDatei).fileName()});
    QVERIFY(s.aendere({titel(u"danach"_qs, u"d"_qs, 1)}, {}, Sicherungsregel::alleSchluessel, true).ok());
}

void TestDatenbank::speicherFehlerImAufruf_data()
{
    QTest::addColumn<bool>("atomar");
    QTest::newRow("atomic") << true;
    QTest::newRow("one by one") << false;
}

// A statement that fails inside the store is no item's failure: the call fails, and nothing of it is
// applied, its files included.
void TestDatenbank::speicherFehlerImAufruf()
{
    QFETCH(bool, atomar);
    legeBestand();
    QVERIFY(sqlAufDatei(sqliteDatei(), "CREATE TRIGGER nein BEFORE DELETE ON datensaetze WHEN old.name = 'b' "
                                       "BEGIN SELECT RAISE(ABORT, 'Schreibfehler'); END"));
    const QStringList dateien = dateienIn(sqliteOrdner() + u"/dateien"_qs);

    SqliteSpeicher s(sqliteOrdner());
    Datensatz d = titel(u"d"_qs, u"x"_qs, 4);
    d.setze(u"datei"_qs, Anhang{m_ordner->filePath(u"lied.mp3"_qs)});
    const auto e = s.aendere({d}, {id(u"a"_qs), id(u"b"_qs)}, Sicherungsregel::alleSchluessel, atomar);
    QVERIFY(!e.ok());
    QCOMPARE(e.fehler().code, Fehlercode::intern);
    QVERIFY2(e.fehler().beschreibung.contains(u"Schreibfehler"_qs), qPrintable(e.fehler().beschreibung));
    const auto liste = s.zonenAenderungen(zone, std::nullopt, std::nullopt, std::nullopt);
    QVERIFY(liste.ok());
    QStringList namen;
    for (const auto& [i, gelesen] : liste.wert().geaendert)
        namen.append(i.name);
    QCOMPARE(namen, (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    QCOMPARE(dateienIn(sqliteOrdner() + u"/dateien"_qs), dateien);
    // The store goes on working.
    QVERIFY(!s.aendere({d}, {id(u"a"_qs)}, Sicherungsregel::alleSchluessel, atomar).wert().fehler());
}

// Deletions are kept for the tokens of the session that made them: opening again forgets them and
// refuses a token from before, while new tokens work as ever.
void TestDatenbank::loeschungenNachDemOeffnen()
{
    QByteArray alteMarke;
    {
        SqliteSpeicher s(sqliteOrdner());
        QVERIFY(s.sichereZone(zone).ok());
        QVERIFY(s.aendere({titel(u"a"_qs, u"x"_qs, 1), titel(u"b"_qs, u"x"_qs, 2)}, {},
                          Sicherungsregel::alleSchluessel, true).ok());
        alteMarke = s.zonenAenderungen(zone, std::nullopt, std::nullopt, std::nullopt).wert().marke;
        QVERIFY(s.aendere({}, {id(u"a"_qs)}, Sicherungsregel::alleSchluessel, true).ok());
        const auto e = s.zonenAenderungen(zone, alteMarke, std::nullopt, std::nullopt);
        QVERIFY(e.ok());
        QCOMPARE(e.wert().geloescht, QList<DatensatzID>{id(u"a"_qs)});
    }
    QCOMPARE(zahlAusDatei(sqliteDatei(), "SELECT count(*) FROM loeschungen"), qint64(1));

    SqliteSpeicher s(sqliteOrdner());
    const auto alt = s.zonenAenderungen(zone, alteMarke, std::nullopt, std::nullopt);
    QVERIFY(!alt.ok());
    QCOMPARE(alt.fehler().code, Fehlercode::markeAbgelaufen);
    QCOMPARE(zahlAusDatei(sqliteDatei(), "SELECT count(*) FROM loeschungen"), qint64(0));

    const auto voll = s.zonenAenderungen(zone, std::nullopt, std::nullopt, std::nullopt);
    QVERIFY(voll.ok());
    QCOMPARE(voll.wert().geaendert.size(), 1);
    QVERIFY(s.aendere({}, {id(u"b"_qs)}, Sicherungsregel::alleSchluessel, true).ok());
    const auto neu = s.zonenAenderungen(zone, voll.wert().marke, std::nullopt, std::nullopt);
    QVERIFY(neu.ok());
    QCOMPARE(neu.wert().geloescht, QList<DatensatzID>{id(u"b"_qs)});
}

// A store file as the program wrote it before it stamped a version into it: it is read as it is,
// stamped, and keeps its records and their files.
void TestDatenbank::ohneVersion()
{
    QVERIFY(QDir().mkpath(sqliteOrdner() + u"/dateien"_qs));
    schreibe(sqliteOrdner() + u"/dateien/alt.mp3"_qs, "alte Musik");
    schreibe(sqliteOrdner() + u"/dateien/streuner.mp3"_qs, "von einem Absturz");
    QVERIFY(sqlAufDatei(sqliteDatei(), R"sql(
PRAGMA foreign_keys = ON;
PRAGMA journal_mode = WAL;
PRAGMA synchronous = FULL;
CREATE TABLE IF NOT EXISTS zaehler (folge INTEGER NOT NULL);
INSERT INTO zaehler SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM zaehler);
CREATE TABLE IF NOT EXISTS zonen (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, besitzer TEXT NOT NULL, UNIQUE (name, besitzer));
CREATE TABLE IF NOT EXISTS datensaetze (
  zone INTEGER NOT NULL REFERENCES zonen (id) ON DELETE CASCADE,
  name TEXT NOT NULL, typ TEXT NOT NULL, folge INTEGER NOT NULL, PRIMARY KEY (zone, name));
CREATE INDEX IF NOT EXISTS datensaetze_folge ON datensaetze (zone, folge);
CREATE TABLE IF NOT EXISTS felder (
  zone INTEGER NOT NULL, name TEXT NOT NULL, schluessel TEXT NOT NULL, art INTEGER NOT NULL, wert,
  PRIMARY KEY (zone, name, schluessel),
  FOREIGN KEY (zone, name) REFERENCES datensaetze (zone, name) ON DELETE CASCADE);
CREATE TABLE IF NOT EXISTS loeschungen (
  zone INTEGER NOT NULL, name TEXT NOT NULL, folge INTEGER NOT NULL, PRIMARY KEY (zone, name));
INSERT INTO zonen VALUES (1, 'Musik', '__defaultOwner__');
INSERT INTO datensaetze VALUES (1, 't', 'Titel', 1);
INSERT INTO felder VALUES (1, 't', 'text', 0, 'Lied'), (1, 't', 'zahl', 1, 7), (1, 't', 'datei', 2, 'alt.mp3');
UPDATE zaehler SET folge = 1;
)sql"));
    QCOMPARE(zahlAusDatei(sqliteDatei(), "PRAGMA user_version"), qint64(0));

    {
        SqliteSpeicher s(sqliteOrdner());
        const auto e = s.zonenAenderungen(zone, std::nullopt, std::nullopt, std::nullopt);
        QVERIFY2(e.ok(), qPrintable(e.ok() ? QString() : e.fehler().beschreibung));
        QCOMPARE(e.wert().geaendert.size(), 1);
        const Datensatz t = e.wert().geaendert.at(0).second.wert();
        QCOMPARE(t.text(u"text"_qs), u"Lied"_qs);
        QCOMPARE(t.zahl(u"zahl"_qs), qint64(7));
        QCOMPARE(inhalt(t.anhang(u"datei"_qs).value_or(Anhang{}).datei), QByteArray("alte Musik"));
        QVERIFY(s.aendere({titel(u"neu"_qs, u"n"_qs, 1)}, {}, Sicherungsregel::alleSchluessel, true).ok());
    }
    QCOMPARE(zahlAusDatei(sqliteDatei(), "PRAGMA user_version"), qint64(1));
    QCOMPARE(dateienIn(sqliteOrdner() + u"/dateien"_qs), QStringList{u"alt.mp3"_qs});
    SqliteSpeicher wieder(sqliteOrdner());
    QCOMPARE(wieder.zonenAenderungen(zone, std::nullopt, std::nullopt, std::nullopt).wert().geaendert.size(), 2);
}

void TestDatenbank::legeBestand()
{
    const QString quelle = m_ordner->filePath(u"lied.mp3"_qs);
    schreibe(quelle, "Musik");
    SqliteSpeicher s(sqliteOrdner());
    QVERIFY(s.sichereZone(zone).ok());
    Datensatz a = titel(u"a"_qs, u"x"_qs, 1);
    a.setze(u"datei"_qs, Anhang{quelle});
    Datensatz b = titel(u"b"_qs, u"y"_qs, 2);
    b.setze(u"datei"_qs, Anhang{quelle});
    QVERIFY(!s.aendere({a, b, titel(u"c"_qs, u"z"_qs, 3)}, {}, Sicherungsregel::alleSchluessel, true)
                 .wert().fehler());
    QCOMPARE(dateienIn(s.dateienOrdner()).size(), 2);
}

void TestDatenbank::verweigert_data()
{
    QTest::addColumn<QByteArray>("sql");   // what another program did to the file
    QTest::addColumn<QString>("grund");    // what the error says
    QTest::newRow("newer version") << QByteArray("PRAGMA user_version = 2")
                                   << u"neueren Klangor-Version (Schema 2, dieses Programm kennt bis 1)"_qs;
    QTest::newRow("unknown version") << QByteArray("PRAGMA user_version = -3") << u"unbekannte Schema-Version -3"_qs;
    QTest::newRow("table renamed") << QByteArray("ALTER TABLE felder RENAME TO felder_alt")
                                   << u"Tabelle „felder“ fehlt"_qs;
    QTest::newRow("column renamed") << QByteArray("ALTER TABLE felder RENAME COLUMN wert TO inhalt")
                                    << u"Tabelle „felder“ hat einen unbekannten Aufbau"_qs;
    QTest::newRow("table removed, unversioned")
        << QByteArray("DROP TABLE loeschungen; PRAGMA user_version = 0") << u"Tabelle „loeschungen“ fehlt"_qs;
    QTest::newRow("counter emptied") << QByteArray("DELETE FROM zaehler") << u"der Zähler ist beschädigt"_qs;
}

// A file this program does not know, or one whose layout was changed: opening refuses it with an
// error that says why, on every call, and touches neither the file nor a single stored file.
void TestDatenbank::verweigert()
{
    QFETCH(QByteArray, sql);
    QFETCH(QString, grund);
    legeBestand();
    QVERIFY(sqlAufDatei(sqliteDatei(), sql));
    // A file no record names, which a working store would remove on opening.
    schreibe(sqliteOrdner() + u"/dateien/streuner.mp3"_qs, "x");
    const QStringList dateien = dateienIn(sqliteOrdner() + u"/dateien"_qs);
    const QByteArray vorher = inhalt(sqliteDatei());

    SqliteDatenbank db(u"test"_qs, sqliteOrdner());
    for (int versuch = 0; versuch < 2; ++versuch) {
        const auto e = aenderungen(db);
        QVERIFY(!e.ok());
        QCOMPARE(e.fehler().code, std::nullopt);
        QVERIFY2(e.fehler().beschreibung.startsWith(u"TV-Datenbank "_qs + sqliteDatei() + u" nicht nutzbar: "_qs)
                     && e.fehler().beschreibung.contains(grund),
                 qPrintable(e.fehler().beschreibung));
        QVERIFY(!aendere(db, {titel(u"d"_qs, u"x"_qs, 4)}).ok());
    }
    QCOMPARE(dateienIn(sqliteOrdner() + u"/dateien"_qs), dateien);
    QCOMPARE(inhalt(sqliteDatei()), vorher);
}

void TestDatenbank::schadenImBetrieb_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::newRow("fields' table renamed") << QByteArray("ALTER TABLE felder RENAME TO felder_alt");
    QTest::newRow("fields' column renamed") << QByteArray("ALTER TABLE felder RENAME COLUMN wert TO inhalt");
    QTest::newRow("records' table renamed") << QByteArray("ALTER TABLE datensaetze RENAME TO alt");
}

// The layout changes under an open store: a listing fails rather than hand out records without
// their fields, a modification fails, and no stored file goes.
void TestDatenbank::schadenImBetrieb()
{
    QFETCH(QByteArray, sql);
    legeBestand();
    const QStringList dateien = dateienIn(sqliteOrdner() + u"/dateien"_qs);
    SqliteDatenbank db(u"test"_qs, sqliteOrdner());
    QCOMPARE(alle(db).size(), 3);

    QVERIFY(sqlAufDatei(sqliteDatei(), sql));
    const auto e = aenderungen(db);
    QVERIFY(!e.ok());
    QCOMPARE(e.fehler().code, Fehlercode::intern);
    QVERIFY(!aendere(db, {titel(u"d"_qs, u"x"_qs, 4)}, {id(u"a"_qs)}).ok());
    QCOMPARE(dateienIn(sqliteOrdner() + u"/dateien"_qs), dateien);
}

KLANGOR_TEST_MAIN(QCoreApplication, TestDatenbank)
#include "tst_wolke_datenbank.moc"
