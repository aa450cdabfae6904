#pragma once

// Work on a record store's SQLite file through a connection of its own, as another program would:
// to change it under the store, or to read what the store left in it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <sqlite3.h>

// Runs the statements; false (with SQLite's message as a warning) when one fails.
inline bool sqlAufDatei(const QString& datei, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    bool gut = sqlite3_open(QFile::encodeName(datei).constData(), &db) == SQLITE_OK;
    gut = gut && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!gut)
        qWarning("%s", sqlite3_errmsg(db));
    sqlite3_close(db);
    return gut;
}

// The one number a query yields (-1: it failed).
inline qint64 zahlAusDatei(const QString& datei, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    qint64 r = -1;
    if (sqlite3_open(QFile::encodeName(datei).constData(), &db) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        r = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return r;
}
