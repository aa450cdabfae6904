#pragma once

#include "plattform/Dateinamen.h"

#include <QString>
#include <QtGlobal>

// Launch switches: environment variables that change behaviour only when they are set.
namespace Startschalter {

inline constexpr char testOrdner[] = "KLANGOR_TESTORDNER"; // library root, source "test"
inline constexpr char testName[] = "KLANGOR_TESTNAME";     // source label while the root is a test folder
inline constexpr char autostart[] = "KLANGOR_AUTOSTART";   // "1": play once the open list has titles
inline constexpr char stumm[] = "KLANGOR_STUMM";           // "1": the engine's volume stays 0
inline constexpr char probe[] = "KLANGOR_PROBE";           // "cover", "einstellungen", "menue"
inline constexpr char autofenster[] = "KLANGOR_AUTO";      // "1": also open the head-unit window

inline bool gesetzt(const char* name) { return qEnvironmentVariableIsSet(name); }
inline QString wert(const char* name) { return qEnvironmentVariable(name); }
// A path, kept to its exact bytes.
inline QString pfad(const char* name) { return Dateinamen::ausBytes(qgetenv(name)); }
// "1" exactly, as the on/off switches are read.
inline bool an(const char* name) { return qEnvironmentVariable(name) == QLatin1String("1"); }

} // namespace Startschalter
