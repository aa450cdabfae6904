#include "wolke/SqliteDatenbank.h"

#include "wolke/SqliteAnweisung.h"
#include "wolke/SqliteAufbau.h"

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

#include <fcntl.h>
#include <unistd.h>

using Sql::Anweisung;
using Sql::einzelwert;

namespace {

// How a field's value is stored.
constexpr int artText = 0;
constexpr int artZahl = 1;
constexpr int artAnhang = 2; // the file's name in the files folder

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
    schliesse();
}

QString SqliteSpeicher::dateienOrdner() const
{
    return m_ordner + QStringLiteral("/dateien");
}

QString SqliteSpeicher::datei() const
{
    return m_ordner + QStringLiteral("/datenbank.sqlite");
}

Fehler SqliteSpeicher::sqlFehler() const
{
    return Sql::fehler(m_db);
}

std::optional<Fehler> SqliteSpeicher::ausfuehren(const char* sql)
{
    return Sql::fuehreAus(m_db, sql);
}

void SqliteSpeicher::schliesse()
{
    if (m_db)
        sqlite3_close(m_db); // rolls back a transaction still open
    m_db = nullptr;
}

void SqliteSpeicher::verwirf()
{
    // A transaction that cannot be rolled back is ended by closing; the next call opens again.
    if (ausfuehren("ROLLBACK"))
        schliesse();
}

std::optional<Fehler> SqliteSpeicher::oeffne()
{
    if (m_db)
        return std::nullopt;
    const auto unbrauchbar = [this](const QString& grund) {
        return Fehler::anderer(QStringLiteral("TV-Datenbank %1 nicht nutzbar: %2").arg(datei(), grund));
    };
    if (!QDir().mkpath(m_ordner))
        return unbrauchbar(QStringLiteral("der Ordner lässt sich nicht anlegen"));
    const QByteArray pfad = QFile::encodeName(datei());
    if (sqlite3_open_v2(pfad.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const Fehler f = sqlFehler();
        schliesse();
        return unbrauchbar(f.beschreibung);
    }
    sqlite3_busy_timeout(m_db, 5000);
    if (auto f = richteEin()) {
        schliesse();
        return unbrauchbar(f->beschreibung);
    }
    return std::nullopt;
}

// Checks the file's version and layout, brings an older file up to date, forgets the deletions of
// earlier sessions and removes the files no record names, all in one transaction. Any query that
// fails stops it before anything is removed.
std::optional<Fehler> SqliteSpeicher::richteEin()
{
    // Nothing is written before the version is known: a file of a newer program stays as it is.
    const auto gelesen = einzelwert(m_db, "PRAGMA user_version");
    if (!gelesen.ok())
        return gelesen.fehler();
    if (auto f = SqliteAufbau::pruefeVersion(gelesen.wert()))
        return f;
    if (auto f = ausfuehren("PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL;"))
        return f;
    if (auto f = ausfuehren("BEGIN IMMEDIATE"))
        return f;
    // Another process may have moved the file on before the lock was taken.
    const auto version = einzelwert(m_db, "PRAGMA user_version");
    if (!version.ok())
        return version.fehler();
    if (auto f = SqliteAufbau::stelleUm(m_db, version.wert()))
        return f;
    if (version.wert() != SqliteAufbau::version) {
        const QByteArray stempel = "PRAGMA user_version = " + QByteArray::number(SqliteAufbau::version);
        if (auto f = ausfuehren(stempel.constData()))
            return f;
    }
    // A deletion is kept for the readers that hold a token from this session; no token outlives
    // the session that handed it out (the program's listings start from none every time).
    const auto stand = einzelwert(m_db, "SELECT folge FROM zaehler");
    if (!stand.ok())
        return stand.fehler();
    if (auto f = ausfuehren("DELETE FROM loeschungen"))
        return f;
    // Under the write lock no other writer is between writing its files and its commit.
    if (!QDir().mkpath(dateienOrdner()))
        return Fehler::anderer(QStringLiteral("der Ordner %1 lässt sich nicht anlegen").arg(dateienOrdner()));
    if (auto f = raeumeAuf())
        return f;
    if (auto f = ausfuehren("COMMIT"))
        return f;
    // Only a file found good changes its journal.
    if (auto f = ausfuehren("PRAGMA journal_mode = WAL"))
        return f;
    m_vergessenBis = stand.wert();
    return std::nullopt;
}

// Removes every file in the files folder that no record names: files of a modification that never
// committed, files whose removal after a commit was cut short, and unfinished temporary files.
std::optional<Fehler> SqliteSpeicher::raeumeAuf()
{
    QSet<QString> benannt;
    Anweisung a(m_db, "SELECT wert FROM felder WHERE art = 2");
    int rc = SQLITE_ROW;
    while ((rc = a.schritt()) == SQLITE_ROW)
        benannt.insert(a.text(0));
    if (rc != SQLITE_DONE)
        return sqlFehler();
    QDir dateien(dateienOrdner());
    const QStringList alle = dateien.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& d : alle) {
        if (!benannt.contains(d))
            dateien.remove(d);
    }
    return std::nullopt;
}

Ergebnis<std::optional<qint64>> SqliteSpeicher::zonenNummer(const ZonenID& zone)
{
    Anweisung a(m_db, "SELECT id FROM zonen WHERE name = ?1 AND besitzer = ?2");
    a.mit(1, zone.name).mit(2, zone.besitzer);
    switch (a.schritt()) {
    case SQLITE_ROW:
        return std::optional(a.zahl(0));
    case SQLITE_DONE:
        return std::optional<qint64>();
    default:
        return sqlFehler();
    }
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

// The record as stored (none: nothing is stored under its ID), or the failure of reading it.
Ergebnis<std::optional<Datensatz>> lade(sqlite3* db, qint64 zonenNr, const DatensatzID& id, const QString& dateien,
                                        const std::optional<QStringList>& schluessel)
{
    Anweisung kopf(db, "SELECT typ, folge FROM datensaetze WHERE zone = ?1 AND name = ?2");
    kopf.mit(1, zonenNr).mit(2, id.name);
    const int rc = kopf.schritt();
    if (rc == SQLITE_DONE)
        return std::optional<Datensatz>();
    if (rc != SQLITE_ROW)
        return Sql::fehler(db);
    QMap<QString, Feldwert> felder;
    Anweisung f(db, "SELECT schluessel, art, wert FROM felder WHERE zone = ?1 AND name = ?2");
    f.mit(1, zonenNr).mit(2, id.name);
    int frc = SQLITE_ROW;
    while ((frc = f.schritt()) == SQLITE_ROW) {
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
    if (frc != SQLITE_DONE)
        return Sql::fehler(db);
    return std::optional(Datensatz::gespeichert(kopf.text(0), id, QString::number(kopf.zahl(1)), std::move(felder)));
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
        ~Ende() { s->verwirf(); }
    } ende{this};

    const auto nr = zonenNummer(zone);
    if (!nr.ok())
        return nr.fehler();
    if (!nr.wert())
        return Fehler::speicher(Fehlercode::zoneFehlt, QStringLiteral("zone not found: ") + zone.name);
    const auto stand = einzelwert(m_db, "SELECT folge FROM zaehler");
    if (!stand.ok())
        return stand.fehler();
    const auto marke = Speicherregel::leseMarke(seit, stand.wert(), m_vergessenBis);
    if (!marke.ok())
        return marke.fehler();
    const qint64 ab = marke.wert().ab;
    const qint64 loeschungenAb = std::max(ab, marke.wert().loeschungenAb);
    const int grenze = hoechstens && *hoechstens > 0 ? std::min(*hoechstens, m_seite) : m_seite;

    Anweisung a(m_db, "SELECT name, folge, 0 FROM datensaetze WHERE zone = ?1 AND folge > ?2 "
                      "UNION ALL SELECT name, folge, 1 FROM loeschungen WHERE zone = ?1 AND folge > ?4 "
                      "ORDER BY 2 LIMIT ?3");
    a.mit(1, *nr.wert()).mit(2, ab).mit(3, qint64(grenze) + 1).mit(4, loeschungenAb);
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
            continue;
        }
        const auto d = lade(m_db, *nr.wert(), id, dateienOrdner(), schluessel);
        if (!d.ok())
            return d.fehler();
        if (d.wert())
            r.geaendert.append({id, *d.wert()});
    }
    r.marke = Speicherregel::markeText(r.mehrKommt ? Speicherregel::Marke{zeilen.last().folge, marke.wert().loeschungenAb}
                                                   : Speicherregel::Marke{stand.wert(), stand.wert()});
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
    // A failure of the store itself (a statement that fails) ends the whole call: it is no item's
    // fault, and what the call did so far is rolled back.
    std::optional<Fehler> speicherFehler;
    auto kaputt = [&speicherFehler](const Fehler& f) {
        if (!speicherFehler)
            speicherFehler = f;
        return *speicherFehler;
    };
    auto naechsteFolge = [this]() -> Ergebnis<qint64> {
        return einzelwert(m_db, "UPDATE zaehler SET folge = folge + 1 RETURNING folge");
    };
    // The attached files a record names now.
    auto anhaenge = [this](qint64 nr, const QString& name, const std::optional<QString>& schluessel) -> Ergebnis<QStringList> {
        QStringList r;
        Anweisung a(m_db, schluessel ? "SELECT wert FROM felder WHERE zone = ?1 AND name = ?2 AND art = 2 AND schluessel = ?3"
                                     : "SELECT wert FROM felder WHERE zone = ?1 AND name = ?2 AND art = 2");
        a.mit(1, nr).mit(2, name);
        if (schluessel)
            a.mit(3, *schluessel);
        int rc = SQLITE_ROW;
        while ((rc = a.schritt()) == SQLITE_ROW)
            r.append(a.text(0));
        if (rc != SQLITE_DONE)
            return sqlFehler();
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
        // Unbuffered: a write that fails only when a buffer is flushed on commit would still let the
        // save file replace its target.
        QSaveFile ziel(dateien + u'/' + name);
        if (!ziel.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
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
        if (!nr.ok())
            return kaputt(nr.fehler());
        if (!nr.wert())
            return Fehler::speicher(Fehlercode::zoneFehlt, QStringLiteral("zone not found: ") + d.id().zone.name);
        std::optional<QString> gespeichert;
        {
            Anweisung a(m_db, "SELECT folge FROM datensaetze WHERE zone = ?1 AND name = ?2");
            a.mit(1, *nr.wert()).mit(2, d.id().name);
            const int rc = a.schritt();
            if (rc == SQLITE_ROW)
                gespeichert = QString::number(a.zahl(0));
            else if (rc != SQLITE_DONE)
                return kaputt(sqlFehler());
        }
        if (auto f = Speicherregel::pruefe(d, gespeichert, regel))
            return *f;
        const auto folge = naechsteFolge();
        if (!folge.ok())
            return kaputt(folge.fehler());
        {
            Anweisung a(m_db, "INSERT INTO datensaetze (zone, name, typ, folge) VALUES (?1, ?2, ?3, ?4) "
                              "ON CONFLICT (zone, name) DO UPDATE SET typ = excluded.typ, folge = excluded.folge");
            a.mit(1, *nr.wert()).mit(2, d.id().name).mit(3, d.typ()).mit(4, folge.wert());
            if (a.schritt() != SQLITE_DONE)
                return kaputt(sqlFehler());
        }
        {
            Anweisung a(m_db, "DELETE FROM loeschungen WHERE zone = ?1 AND name = ?2");
            a.mit(1, *nr.wert()).mit(2, d.id().name);
            if (a.schritt() != SQLITE_DONE)
                return kaputt(sqlFehler());
        }
        const QMap<QString, Feldwert> felder = Speicherregel::zuSchreiben(d, regel);
        for (auto it = felder.cbegin(); it != felder.cend(); ++it) {
            const auto alt = anhaenge(*nr.wert(), d.id().name, it.key());
            if (!alt.ok())
                return kaputt(alt.fehler());
            schritt.alt += alt.wert();
            Anweisung a(m_db, "INSERT OR REPLACE INTO felder (zone, name, schluessel, art, wert) "
                              "VALUES (?1, ?2, ?3, ?4, ?5)");
            a.mit(1, *nr.wert()).mit(2, d.id().name).mit(3, it.key());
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
                return kaputt(sqlFehler());
        }
        const auto neu = lade(m_db, *nr.wert(), d.id(), dateien, std::nullopt);
        if (!neu.ok())
            return kaputt(neu.fehler());
        if (!neu.wert())
            return kaputt(Fehler::speicher(Fehlercode::intern, QStringLiteral("saved record not found")));
        return *neu.wert();
    };

    auto loescheEins = [&](const DatensatzID& id, Schritt& schritt) -> std::optional<Fehler> {
        const auto nr = zonenNummer(id.zone);
        if (!nr.ok())
            return kaputt(nr.fehler());
        if (!nr.wert())
            return Fehler::speicher(Fehlercode::zoneFehlt, QStringLiteral("zone not found: ") + id.zone.name);
        const auto alt = anhaenge(*nr.wert(), id.name, std::nullopt);
        if (!alt.ok())
            return kaputt(alt.fehler());
        Anweisung a(m_db, "DELETE FROM datensaetze WHERE zone = ?1 AND name = ?2");
        a.mit(1, *nr.wert()).mit(2, id.name);
        if (a.schritt() != SQLITE_DONE)
            return kaputt(sqlFehler());
        if (sqlite3_changes(m_db) == 0)
            return std::nullopt; // nothing stored under that ID: nothing to delete
        schritt.alt += alt.wert();
        const auto folge = naechsteFolge();
        if (!folge.ok())
            return kaputt(folge.fehler());
        Anweisung t(m_db, "INSERT OR REPLACE INTO loeschungen (zone, name, folge) VALUES (?1, ?2, ?3)");
        t.mit(1, *nr.wert()).mit(2, id.name).mit(3, folge.wert());
        if (t.schritt() != SQLITE_DONE)
            return kaputt(sqlFehler());
        return std::nullopt;
    };

    Aenderungsergebnis r;
    Schritt gesamt;
    bool gescheitert = false;
    // Each item in a savepoint of its own, so that a failed item leaves nothing behind.
    auto einzeln = [&](auto&& arbeit) -> std::optional<Fehler> {
        if (auto f = ausfuehren("SAVEPOINT eins"))
            return kaputt(*f);
        Schritt schritt;
        std::optional<Fehler> fehler = arbeit(schritt);
        if (speicherFehler) {
            schritt.verwirf(dateien);
            return speicherFehler;
        }
        if (fehler) {
            schritt.verwirf(dateien);
            if (auto f = ausfuehren("ROLLBACK TO eins"))
                return kaputt(*f);
        } else {
            gesamt.nimm(schritt);
        }
        if (auto f = ausfuehren("RELEASE eins"))
            return kaputt(*f);
        return fehler;
    };
    for (const Datensatz& d : sichern) {
        if (speicherFehler)
            break;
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
        if (speicherFehler)
            break;
        if (gescheitert) {
            r.geloescht.insert(id, Fehler::speicher(Fehlercode::stapelGescheitert));
            continue;
        }
        const auto fehler = einzeln([&](Schritt& s) { return loescheEins(id, s); });
        r.geloescht.insert(id, fehler);
        if (fehler)
            gescheitert = atomar;
    }

    if (speicherFehler) {
        verwirf();
        gesamt.verwirf(dateien);
        return *speicherFehler;
    }
    if (gescheitert) {
        verwirf();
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
        verwirf();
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
