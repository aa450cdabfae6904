#pragma once

// Qt's own dialogs (the folder picker) speak German like the rest of the program, with Qt's
// translations from the system (Debian's qt6-translations-l10n). Loaded when such a dialog is first
// wanted rather than at start: the first frame does not wait for it.
namespace QtUebersetzung {

// Installs Qt's German translation once per process; later calls do nothing. False when the
// translation is not there (the dialogs then speak English).
bool lade();

} // namespace QtUebersetzung
