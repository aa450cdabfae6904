#pragma once

// The few SQLite calls the record store is written with: a prepared statement that finalises itself
// and the store's failure for SQLite's last error. Only the store's own .cpp files include this.

#include "wolke/Datenbank.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <optional>

namespace Sql {

// One prepared statement, finalised when it goes out of scope. A statement that could not be
// prepared fails at its first step, with the preparation's error as the connection's last one.
class Anweisung
{
public:
    Anweisung(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr); }
    ~Anweisung() { sqlite3_finalize(m_st); }
    Anweisung(const Anweisung&) = delete;
    Anweisung& operator=(const Anweisung&) = delete;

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

private:
    sqlite3_stmt* m_st = nullptr;
};

// The connection's last error as the store reports it: a full disk as a full store.
inline Fehler fehler(sqlite3* db)
{
    const int code = db ? sqlite3_errcode(db) : SQLITE_CANTOPEN;
    const QString text = QStringLiteral("SQLite: ")
                         + (db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("not open"));
    if ((code & 0xff) == SQLITE_FULL)
        return Fehler::speicher(Fehlercode::speicherVoll, text);
    return Fehler::speicher(Fehlercode::intern, text);
}

inline std::optional<Fehler> fuehreAus(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fehler(db);
    return std::nullopt;
}

// The single number a query yields.
inline Ergebnis<qint64> einzelwert(sqlite3* db, const char* sql)
{
    Anweisung a(db, sql);
    if (a.schritt() != SQLITE_ROW)
        return fehler(db);
    return a.zahl(0);
}

} // namespace Sql
