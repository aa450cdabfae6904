#pragma once

#include "wolke/Datenbank.h"

#include <optional>

struct sqlite3;

// The layout of the record store's SQLite file and its versions. The file carries its version as
// SQLite's user version; a new layout raises `version` and adds one step that takes a file of the
// version before to it (SqliteAufbau.cpp), and the check that follows the steps compares the file
// with the new layout.
namespace SqliteAufbau {

constexpr int version = 1;

// Why a file of this version cannot be used (newer than this program, or no version at all);
// none when it can be brought up to date.
std::optional<Fehler> pruefeVersion(qint64 version);

// Inside the caller's write transaction: takes the file from `von` to `version` and checks that its
// tables are then exactly those of the current layout. The failure says why the file cannot be
// used: a query that failed, or how its layout differs. On failure the caller rolls back, so a file
// it refuses stays as it was. Does not stamp the version.
std::optional<Fehler> stelleUm(sqlite3* db, qint64 von);

} // namespace SqliteAufbau
