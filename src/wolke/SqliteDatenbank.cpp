#include "wolke/SqliteDatenbank.h"

#include "plattform/Hintergrund.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUuid>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How a field's value is stored.
constexpr int artText = 0;
constexpr int artZahl = 1;
constexpr int artAnhang = 2; // the file's name in the files folder

constexpr const char* schema = R"sql(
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
)sql";

// One prepared statement, finalised when it goes out of scope.
class Anweisung
{
public:
    Anweisung(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr); }
    ~Anweisung() { sqlite3_finalize(m_st); }
    Anweisung(const Anweisung&) = delete;
    Anweisung& operator=(const Anweisung&) = delete;

    bool ok() const { return m_st != nullptr; }
    Anweisung& mit(int i, const QString& s)
    {
        const QByteArray u = s.toUtf8();
        sqlite3_bind_text(m_st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Anweisung& mit(int i, qint64 v)
    {
        sqlite3_bind_int64(m_st, i, v);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int schritt() { return m_st ? sqlite3_step(m_st) : SQLITE_ERROR; }
    QString text(int i) const
    {
        const auto* z = reinterpret_cast<const char*>(sqlite3_column_text(m_st, i));
        return QString::fromUtf8(z, sqlite3_column_bytes(m_st, i));
    }
    qint64 zahl(int i) const { return sqlite3_column_int64(m_st, i); }
    int typ(int i) const { return sqlite3_column_type(m_st, i); }

private:
    sqlite3_stmt* m_st = nullptr;
};

// Whether a failed write ran out of space.
bool platzVoll(const QString& ordner)
{
    QStorageInfo info(ordner);
    return info.isValid() && info.bytesAvailable() < 1024 * 1024;
}

// Makes the directory entries of renamed files durable.
void ordnerSichern(const QString& ordner)
{
    const int fd = ::open(QFile::encodeName(ordner).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// The files a modification adds and the ones it replaces, for one item or the whole call.
struct SqliteSpeicher::Schritt
{
    QStringList neu;  // files written for this modification (removed if it is rolled back)
    QStringList alt;  // files no longer named once it is committed

    void nimm(const Schritt& s)
    {
        neu += s.neu;
        alt += s.alt;
    }
    void verwirf(const QString& ordner) const
    {
        for (const QString& d : neu)
            QFile::remove(ordner + u'/' + d);
    }
};

SqliteSpeicher::SqliteSpeicher(QString ordner, int seite)
    : m_ordner(std::move(ordner))
    , m_seite(std::max(1, seite))
{
}

SqliteSpeicher::~SqliteSpeicher()
{
    if (m_db)
        sqlite3_close(m_db);
}

QString SqliteSpeicher::dateienOrdner() const
{
    return m_ordner + QStringLiteral("/dateien");
}

Fehler SqliteSpeicher::sqlFehler() const
{
    const int code = m_db ? sqlite3_errcode(m_db) : SQLITE_CANTOPEN;
    const QString text = QStringLiteral("SQLite: ")
                         + (m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not open"));
    if ((code & 0xff) == SQLITE_FULL)
        return Fehler::speicher(Fehlercode::speicherVoll, text);
    return Fehler::speicher(Fehlercode::intern, text);
}

std::optional<Fehler> SqliteSpeicher::ausfuehren(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return sqlFehler();
    return std::nullopt;
}

std::optional<Fehler> SqliteSpeicher::oeffne()
{
    if (m_db)
        return std::nullopt;
    if (!QDir().mkpath(dateienOrdner()))
        return Fehler::speicher(Fehlercode::intern, QStringLiteral("cannot create ") + dateienOrdner());
    const QByteArray pfad = QFile::encodeName(m_ordner + QStringLiteral("/datenbank.sqlite"));
    if (sqlite3_open_v2(pfad.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const Fehler f = sqlFehler();
        sqlite3_close(m_db);
        m_db = nullptr;
        return f;
    }
    sqlite3_busy_timeout(m_db, 5000);
    if (auto f = ausfuehren(schema)) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return f;
    }
    raeumeAuf();
    return std::nullopt;
}

// Removes every file in the files folder that no record names: files of a modification that never
// committed, files whose removal after a commit was cut short, and unfinished temporary files.
void SqliteSpeicher::raeumeAuf()
{
    QSet<QString> benannt;
    Anweisung a(m_db, "SELECT wert FROM felder WHERE art = 2");
    while (a.schritt() == SQLITE_ROW)
        benannt.insert(a.text(0));
    QDir dateien(dateienOrdner());
    const QStringList alle = dateien.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& d : alle) {
        if (!benannt.contains(d))
            dateien.remove(d);
    }
}

std::optional<qint64> SqliteSpeicher::zonenNummer(const ZonenID& zone)
{
    Anweisung a(m_db, "SELECT id FROM zonen WHERE name = ?1 AND besitzer = ?2");
    a.mit(1, zone.name).mit(2, zone.besitzer);
    if (a.schritt() == SQLITE_ROW)
        return a.zahl(0);
    return std::nullopt;
}

Ergebnis<ZonenID> SqliteSpeicher::sichereZone(const ZonenID& zone)
{
    QMutexLocker sperre(&m_mutex);
    if (auto f = oeffne())
        return *f;
    Anweisung a(m_db, "INSERT OR IGNORE INTO zonen (name, besitzer) VALUES (?1, ?2)");
    a.mit(1, zone.name).mit(2, zone.besitzer);
    if (a.schritt() != SQLITE_DONE)
        return sqlFehler();
    return zone;
}

namespace {

std::optional<Datensatz> lade(sqlite3* db, qint64 zonenNr, const DatensatzID& id, const QString& dateien,
                              const std::optional<QStringList>& schluessel)
{
    Anweisung kopf(db, "SELECT typ, folge FROM datensaetze WHERE zone = ?1 AND name = ?2");
    kopf.mit(1, zonenNr).mit(2, id.name);
    if (kopf.schritt() != SQLITE_ROW)
        return std::nullopt;
    QMap<QString, Feldwert> felder;
    Anweisung f(db, "SELECT schluessel, art, wert FROM felder WHERE zone = ?1 AND name = ?2");
    f.mit(1, zonenNr).mit(2, id.name);
    while (f.schritt() == SQLITE_ROW) {
        const QString s = f.text(0);
        if (schluessel && !schluessel->contains(s))
            continue;
        switch (f.zahl(1)) {
        case artZahl:
            felder.insert(s, f.zahl(2));
            break;
        case artAnhang:
            felder.insert(s, Anhang{dateien + u'/' + f.text(2)});
            break;
        default:
            felder.insert(s, f.text(2));
        }
    }
    return Datensatz::gespeichert(kopf.text(0), id, QString::number(kopf.zahl(1)), std::move(felder));
}

} // namespace

Ergebnis<Aenderungen> SqliteSpeicher::zonenAenderungen(const ZonenID& zone, const std::optional<QByteArray>& seit,
                                                       const std::optional<QStringList>& schluessel,
                                                       std::optional<int> hoechstens)
{
    QMutexLocker sperre(&m_mutex);
    if (auto f = oeffne())
        return *f;
    if (auto f = ausfuehren("BEGIN"))
        return *f;
    // The read transaction gives one consistent view; it only reads, so it always ends in a rollback.
    struct Ende
    {
        SqliteSpeicher* s;
        ~Ende() { s->ausfuehren("ROLLBACK"); }
    } ende{this};

    const auto nr = zonenNummer(zone);
    if (!nr)
        return Fehler::speicher(Fehlercode::zoneFehlt, QStringLiteral("zone not found: ") + zone.name);
    qint64 stand = 0;
    {
        Anweisung a(m_db, "SELECT folge FROM zaehler");
        if (a.schritt() != SQLITE_ROW)
            return sqlFehler();
        stand = a.zahl(0);
    }
    qint64 ab = 0;
    if (seit) {
        bool gut = false;
        ab = QString::fromLatin1(*seit).toLongLong(&gut);
        if (!gut || ab < 0 || ab > stand)
            return Fehler::speicher(Fehlercode::markeAbgelaufen, QStringLiteral("change token not valid"));
    }
    const int grenze = hoechstens && *hoechstens > 0 ? std::min(*hoechstens, m_seite) : m_seite;

    Anweisung a(m_db, "SELECT name, folge, 0 FROM datensaetze WHERE zone = ?1 AND folge > ?2 "
                      "UNION ALL SELECT name, folge, 1 FROM loeschungen WHERE zone = ?1 AND folge > ?2 "
                      "ORDER BY 2 LIMIT ?3");
    a.mit(1, *nr).mit(2, ab).mit(3, qint64(grenze) + 1);
    struct Zeile
    {
        QString name;
        qint64 folge;
        bool geloescht;
    };
    QList<Zeile> zeilen;
    int rc = SQLITE_ROW;
    while ((rc = a.schritt()) == SQLITE_ROW)
        zeilen.append({a.text(0), a.zahl(1), a.zahl(2) == 1});
    if (rc != SQLITE_DONE)
        return sqlFehler();

    Aenderungen r;
    r.mehrKommt = zeilen.size() > grenze;
    if (r.mehrKommt)
        zeilen.resize(grenze);
    for (const Zeile& z : zeilen) {
        const DatensatzID id{z.name, zone};
        if (z.geloescht) {
            r.geloescht.append(id);
        } else if (auto d = lade(m_db, *nr, id, dateienOrdner(), schluessel)) {
            r.geaendert.append({id, *d});
        }
    }
    r.marke = QByteArray::number(r.mehrKommt ? zeilen.last().folge : stand);
    return r;
}

Ergebnis<Aenderungsergebnis> SqliteSpeicher::aendere(const QList<Datensatz>& sichern, const QList<DatensatzID>& loeschen,
                                                     Sicherungsregel regel, bool atomar)
{
    QMutexLocker sperre(&m_mutex);
    if (auto f = oeffne())
        return *f;
    if (sichern.size() + loeschen.size() > Speicherregel::hoechstensJeAufruf)
        return Fehler::speicher(Fehlercode::zuViele, QStringLiteral("too many records in one call"));
    if (auto f = ausfuehren("BEGIN IMMEDIATE"))
        return *f;

    const QString dateien = dateienOrdner();
    auto naechsteFolge = [this]() -> std::optional<qint64> {
        Anweisung a(m_db, "UPDATE zaehler SET folge = folge + 1 RETURNING folge");
        if (a.schritt() != SQLITE_ROW)
            return std::nullopt;
        return a.zahl(0);
    };
    // The attached files a record names now.
    auto anhaenge = [this](qint64 nr, const QString& name, const std::optional<QString>& schluessel) {
        QStringList r;
        Anweisung a(m_db, schluessel ? "SELECT wert FROM felder WHERE zone = ?1 AND name = ?2 AND art = 2 AND schluessel = ?3"
                                     : "SELECT wert FROM felder WHERE zone = ?1 AND name = ?2 AND art = 2");
        a.mit(1, nr).mit(2, name);
        if (schluessel)
            a.mit(3, *schluessel);
        while (a.schritt() == SQLITE_ROW)
            r.append(a.text(0));
        return r;
    };

    // Copies an attached file into the files folder under a new name; the copy is complete and on
    // disk before the name appears.
    auto kopiere = [&dateien](const Anhang& anhang, Schritt& schritt) -> Ergebnis<QString> {
        QFile quelle(anhang.datei);
        if (!quelle.open(QIODevice::ReadOnly))
            return Fehler::speicher(Fehlercode::dateiFehlt, QStringLiteral("cannot read ") + anhang.datei);
        const QString endung = QFileInfo(anhang.datei).suffix();
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces)
                             + (endung.isEmpty() ? QString() : u'.' + endung);
        QSaveFile ziel(dateien + u'/' + name);
        if (!ziel.open(QIODevice::WriteOnly))
            return Fehler::speicher(platzVoll(dateien) ? Fehlercode::speicherVoll : Fehlercode::intern,
                                    QStringLiteral("cannot write ") + ziel.fileName());
        QByteArray puffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = quelle.read(puffer.data(), puffer.size());
            if (n < 0)
                return Fehler::speicher(Fehlercode::dateiFehlt, QStringLiteral("cannot read ") + anhang.datei);
            if (n == 0)
                break;
            if (ziel.write(puffer.constData(), n) != n)
                return Fehler::speicher(platzVoll(dateien) ? Fehlercode::speicherVoll : Fehlercode::intern,
                                        QStringLiteral("cannot write ") + ziel.fileName());
        }
        if (!ziel.commit())
            return Fehler::speicher(platzVoll(dateien) ? Fehlercode::speicherVoll : Fehlercode::intern,
                                    QStringLiteral("cannot write ") + ziel.fileName());
        schritt.neu.append(name);
        return name;
    };

    auto speichereEins = [&](const Datensatz& d, Schritt& schritt) -> Ergebnis<Datensatz> {
        const auto nr = zonenNummer(d.id().zone);
        if (!nr)
            return Fehler::speicher(Fehlercode::zoneFehlt, QStringLiteral("zone not found: ") + d.id().zone.name);
        std::optional<QString> gespeichert;
        {
            Anweisung a(m_db, "SELECT folge FROM datensaetze WHERE zone = ?1 AND name = ?2");
            a.mit(1, *nr).mit(2, d.id().name);
            if (a.schritt() == SQLITE_ROW)
                gespeichert = QString::number(a.zahl(0));
        }
        if (auto f = Speicherregel::pruefe(d, gespeichert, regel))
            return *f;
        const auto folge = naechsteFolge();
        if (!folge)
            return sqlFehler();
        {
            Anweisung a(m_db, "INSERT INTO datensaetze (zone, name, typ, folge) VALUES (?1, ?2, ?3, ?4) "
                              "ON CONFLICT (zone, name) DO UPDATE SET typ = excluded.typ, folge = excluded.folge");
            a.mit(1, *nr).mit(2, d.id().name).mit(3, d.typ()).mit(4, *folge);
            if (a.schritt() != SQLITE_DONE)
                return sqlFehler();
        }
        {
            Anweisung a(m_db, "DELETE FROM loeschungen WHERE zone = ?1 AND name = ?2");
            a.mit(1, *nr).mit(2, d.id().name);
            if (a.schritt() != SQLITE_DONE)
                return sqlFehler();
        }
        const QMap<QString, Feldwert> felder = Speicherregel::zuSchreiben(d, regel);
        for (auto it = felder.cbegin(); it != felder.cend(); ++it) {
            schritt.alt += anhaenge(*nr, d.id().name, it.key());
            Anweisung a(m_db, "INSERT OR REPLACE INTO felder (zone, name, schluessel, art, wert) "
                              "VALUES (?1, ?2, ?3, ?4, ?5)");
            a.mit(1, *nr).mit(2, d.id().name).mit(3, it.key());
            if (const auto* s = std::get_if<QString>(&*it)) {
                a.mit(4, qint64(artText)).mit(5, *s);
            } else if (const auto* z = std::get_if<qint64>(&*it)) {
                a.mit(4, qint64(artZahl)).mit(5, *z);
            } else {
                const auto name = kopiere(std::get<Anhang>(*it), schritt);
                if (!name.ok())
                    return name.fehler();
                a.mit(4, qint64(artAnhang)).mit(5, name.wert());
            }
            if (a.schritt() != SQLITE_DONE)
                return sqlFehler();
        }
        if (auto neu = lade(m_db, *nr, d.id(), dateien, std::nullopt))
            return *neu;
        return sqlFehler();
    };

    auto loescheEins = [&](const DatensatzID& id, Schritt& schritt) -> std::optional<Fehler> {
        const auto nr = zonenNummer(id.zone);
        if (!nr)
            return Fehler::speicher(Fehlercode::zoneFehlt, QStringLiteral("zone not found: ") + id.zone.name);
        const QStringList alt = anhaenge(*nr, id.name, std::nullopt);
        Anweisung a(m_db, "DELETE FROM datensaetze WHERE zone = ?1 AND name = ?2");
        a.mit(1, *nr).mit(2, id.name);
        if (a.schritt() != SQLITE_DONE)
            return sqlFehler();
        if (sqlite3_changes(m_db) == 0)
            return std::nullopt; // nothing stored under that ID: nothing to delete
        schritt.alt += alt;
        const auto folge = naechsteFolge();
        if (!folge)
            return sqlFehler();
        Anweisung t(m_db, "INSERT OR REPLACE INTO loeschungen (zone, name, folge) VALUES (?1, ?2, ?3)");
        t.mit(1, *nr).mit(2, id.name).mit(3, *folge);
        if (t.schritt() != SQLITE_DONE)
            return sqlFehler();
        return std::nullopt;
    };

    Aenderungsergebnis r;
    Schritt gesamt;
    bool gescheitert = false;
    // Each item in a savepoint of its own, so that a failed item leaves nothing behind.
    auto einzeln = [&](auto&& arbeit) -> std::optional<Fehler> {
        if (auto f = ausfuehren("SAVEPOINT eins"))
            return f;
        Schritt schritt;
        std::optional<Fehler> fehler = arbeit(schritt);
        if (fehler) {
            ausfuehren("ROLLBACK TO eins");
            schritt.verwirf(dateien);
        } else {
            gesamt.nimm(schritt);
        }
        ausfuehren("RELEASE eins");
        return fehler;
    };
    for (const Datensatz& d : sichern) {
        if (gescheitert) {
            r.gesichert.insert(d.id(), Fehler::speicher(Fehlercode::stapelGescheitert));
            continue;
        }
        std::optional<Datensatz> neu;
        const auto fehler = einzeln([&](Schritt& s) -> std::optional<Fehler> {
            const auto e = speichereEins(d, s);
            if (!e.ok())
                return e.fehler();
            neu = e.wert();
            return std::nullopt;
        });
        if (fehler) {
            r.gesichert.insert(d.id(), *fehler);
            gescheitert = atomar;
        } else {
            r.gesichert.insert(d.id(), *neu);
        }
    }
    for (const DatensatzID& id : loeschen) {
        if (gescheitert) {
            r.geloescht.insert(id, Fehler::speicher(Fehlercode::stapelGescheitert));
            continue;
        }
        const auto fehler = einzeln([&](Schritt& s) { return loescheEins(id, s); });
        r.geloescht.insert(id, fehler);
        if (fehler)
            gescheitert = atomar;
    }

    if (gescheitert) {
        ausfuehren("ROLLBACK");
        gesamt.verwirf(dateien);
        // Items that had gone through are not applied either.
        for (auto it = r.gesichert.begin(); it != r.gesichert.end(); ++it) {
            if (it->ok())
                *it = Fehler::speicher(Fehlercode::stapelGescheitert);
        }
        for (auto it = r.geloescht.begin(); it != r.geloescht.end(); ++it) {
            if (!*it)
                *it = Fehler::speicher(Fehlercode::stapelGescheitert);
        }
        return r;
    }
    if (!gesamt.neu.isEmpty())
        ordnerSichern(dateien);
    if (m_vorAbschluss)
        m_vorAbschluss();
    if (auto f = ausfuehren("COMMIT")) {
        ausfuehren("ROLLBACK");
        gesamt.verwirf(dateien);
        return *f;
    }
    for (const QString& d : gesamt.alt)
        QFile::remove(dateien + u'/' + d);
    return r;
}

// ---- The asynchronous store ------------------------------------------------------------------

SqliteDatenbank::SqliteDatenbank(const QString& kennung)
    : SqliteDatenbank(kennung, ordnerFuer(kennung))
{
}

SqliteDatenbank::SqliteDatenbank(const QString& kennung, const QString& ordner, int seite)
    : m_kennung(kennung)
    , m_speicher(std::make_shared<SqliteSpeicher>(ordner, seite))
{
}

QString SqliteDatenbank::ordnerFuer(const QString& kennung)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/wolke/") + kennung;
}

void SqliteDatenbank::kontostand(QObject* kontext, Antwort<Kontostand> fertig)
{
    QMetaObject::invokeMethod(
        kontext, [fertig = std::move(fertig)] { fertig(Kontostand::verfuegbar); }, Qt::QueuedConnection);
}

void SqliteDatenbank::sichereZone(QObject* kontext, const ZonenID& zone, Antwort<ZonenID> fertig)
{
    Hintergrund::starte(
        kontext, [s = m_speicher, zone] { return s->sichereZone(zone); },
        [fertig = std::move(fertig)](const Ergebnis<ZonenID>& e) { fertig(e); });
}

void SqliteDatenbank::zonenAenderungen(QObject* kontext, const ZonenID& zone, const std::optional<QByteArray>& seit,
                                       const std::optional<QStringList>& schluessel, std::optional<int> hoechstens,
                                       Antwort<Aenderungen> fertig)
{
    Hintergrund::starte(
        kontext, [s = m_speicher, zone, seit, schluessel, hoechstens] {
            return s->zonenAenderungen(zone, seit, schluessel, hoechstens);
        },
        [fertig = std::move(fertig)](const Ergebnis<Aenderungen>& e) { fertig(e); });
}

void SqliteDatenbank::aendere(QObject* kontext, const QList<Datensatz>& sichern, const QList<DatensatzID>& loeschen,
                              Sicherungsregel regel, bool atomar, const std::optional<Konfiguration>&,
                              Antwort<Aenderungsergebnis> fertig)
{
    // The transfer settings concern a network; a store on this computer has none to apply.
    Hintergrund::starte(
        kontext, [s = m_speicher, sichern, loeschen, regel, atomar] {
            return s->aendere(sichern, loeschen, regel, atomar);
        },
        [fertig = std::move(fertig)](const Ergebnis<Aenderungsergebnis>& e) { fertig(e); });
}
