#include "wolke/SqliteAufbau.h"

#include "wolke/SqliteAnweisung.h"

#include <QMap>
#include <QStringList>

#include <array>

using Sql::Anweisung;

namespace {

// The tables of the current version and the counter's one row.
constexpr const char* aufbau = R"sql(
CREATE TABLE zaehler (folge INTEGER NOT NULL);
INSERT INTO zaehler VALUES (0);
CREATE TABLE zonen (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, besitzer TEXT NOT NULL, UNIQUE (name, besitzer));
CREATE TABLE datensaetze (
  zone INTEGER NOT NULL REFERENCES zonen (id) ON DELETE CASCADE,
  name TEXT NOT NULL, typ TEXT NOT NULL, folge INTEGER NOT NULL, PRIMARY KEY (zone, name));
CREATE INDEX datensaetze_folge ON datensaetze (zone, folge);
CREATE TABLE felder (
  zone INTEGER NOT NULL, name TEXT NOT NULL, schluessel TEXT NOT NULL, art INTEGER NOT NULL, wert,
  PRIMARY KEY (zone, name, schluessel),
  FOREIGN KEY (zone, name) REFERENCES datensaetze (zone, name) ON DELETE CASCADE);
CREATE TABLE loeschungen (
  zone INTEGER NOT NULL, name TEXT NOT NULL, folge INTEGER NOT NULL, PRIMARY KEY (zone, name));
)sql";

// The steps that take a file from one version to the next: entry v takes version v to v + 1.

std::optional<Fehler> version0zu1(sqlite3* db)
{
    // Version 0 is a new, empty file, or one written before versions were stamped, which has the
    // layout of version 1 already. Anything else in it is left for the layout check to refuse: a
    // missing table is never made up beside data whose other half it held.
    const auto tabellen = Sql::einzelwert(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    if (!tabellen.ok())
        return tabellen.fehler();
    if (tabellen.wert() > 0)
        return std::nullopt;
    return Sql::fuehreAus(db, aufbau);
}

using Umstellung = std::optional<Fehler> (*)(sqlite3*);
constexpr std::array<Umstellung, SqliteAufbau::version> umstellungen{&version0zu1};

// The columns of each table (name, type, not null, part of the key), in order.
Ergebnis<QMap<QString, QStringList>> spalten(sqlite3* db)
{
    QMap<QString, QStringList> r;
    Anweisung t(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    int rc = SQLITE_ROW;
    while ((rc = t.schritt()) == SQLITE_ROW)
        r.insert(t.text(0), {});
    if (rc != SQLITE_DONE)
        return Sql::fehler(db);
    for (auto it = r.begin(); it != r.end(); ++it) {
        Anweisung s(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)");
        s.mit(1, it.key());
        while ((rc = s.schritt()) == SQLITE_ROW)
            it->append(s.text(0) + u' ' + s.text(1) + u' ' + s.text(2) + u' ' + s.text(3));
        if (rc != SQLITE_DONE)
            return Sql::fehler(db);
    }
    return r;
}

// Where the file's tables differ from the current layout (none: they match). Tables of its own are
// allowed; every table of the layout must be there with exactly its columns.
Ergebnis<std::optional<QString>> abweichung(sqlite3* db)
{
    sqlite3* muster = nullptr;
    if (sqlite3_open_v2(":memory:", &muster, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const Fehler f = Sql::fehler(muster);
        sqlite3_close(muster);
        return f;
    }
    const std::optional<Fehler> f = Sql::fuehreAus(muster, aufbau);
    const auto soll = f ? Ergebnis<QMap<QString, QStringList>>(*f) : spalten(muster);
    sqlite3_close(muster);
    if (!soll.ok())
        return soll.fehler();
    const auto ist = spalten(db);
    if (!ist.ok())
        return ist.fehler();
    for (auto it = soll.wert().cbegin(); it != soll.wert().cend(); ++it) {
        const auto da = ist.wert().constFind(it.key());
        if (da == ist.wert().cend())
            return std::optional(QStringLiteral("Tabelle „%1“ fehlt").arg(it.key()));
        if (*da != *it)
            return std::optional(QStringLiteral("Tabelle „%1“ hat einen unbekannten Aufbau").arg(it.key()));
    }
    const auto zeilen = Sql::einzelwert(db, "SELECT count(*) FROM zaehler");
    if (!zeilen.ok())
        return zeilen.fehler();
    if (zeilen.wert() != 1)
        return std::optional(QStringLiteral("der Zähler ist beschädigt"));
    return std::optional<QString>();
}

} // namespace

namespace SqliteAufbau {

std::optional<Fehler> pruefeVersion(qint64 v)
{
    if (v > version) {
        return Fehler::anderer(QStringLiteral("sie stammt von einer neueren Klangor-Version (Schema %1, dieses "
                                              "Programm kennt bis %2) und bleibt unverändert")
                                   .arg(v)
                                   .arg(version));
    }
    if (v < 0)
        return Fehler::anderer(QStringLiteral("unbekannte Schema-Version %1").arg(v));
    return std::nullopt;
}

std::optional<Fehler> stelleUm(sqlite3* db, qint64 von)
{
    if (auto f = pruefeVersion(von))
        return f;
    for (qint64 v = von; v < version; ++v) {
        if (auto f = umstellungen.at(std::size_t(v))(db))
            return f;
    }
    const auto anders = abweichung(db);
    if (!anders.ok())
        return anders.fehler();
    if (anders.wert())
        return Fehler::anderer(QStringLiteral("unbekannter Aufbau: ") + *anders.wert());
    return std::nullopt;
}

} // namespace SqliteAufbau
