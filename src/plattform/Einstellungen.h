#pragma once

#include <QString>
#include <QVariant>

// The program's persistent settings: one QSettings file of organisation and application "Klangor"
// (on Linux ~/.config/Klangor/Klangor.conf). Only the GUI thread reads and writes them.
namespace Schluessel {
inline const QString ordnerMerker = QStringLiteral("ordnerMerker");   // reference to the chosen folder
inline const QString fremdeMerker = QStringLiteral("fremdeMerker");   // references to the foreign titles
inline const QString zufall = QStringLiteral("zufall");               // shuffle on/off
inline const QString wiederholen = QStringLiteral("wiederholen");     // repeat mode as integer
inline const QString ordner = QStringLiteral("ordner");               // id of the open list
inline const QString titel = QStringLiteral("titel");                 // file name of the current title
inline const QString position = QStringLiteral("position");           // seconds into it to go on from
inline const QString lautstaerke = QStringLiteral("lautstaerke");     // volume 0..1
inline const QString listeZeigen = QStringLiteral("listeZeigen");     // title list shown
inline const QString breiteMitListe = QStringLiteral("breiteMitListe"); // window width with the list
inline const QString fenster = QStringLiteral("fenster");             // window size, place and screen
inline const QString tvListen = QStringLiteral("tvListen");           // ids of the lists for the TV
inline const QString tvAn = QStringLiteral("tvAn");                   // publishing switch
inline const QString liedtexte = QStringLiteral("liedtexte");         // lyrics shown
inline const QString geraeteID = QStringLiteral("geraeteID");         // this device's publishing identity
} // namespace Schluessel

namespace Einstellungen {

inline const QString organisation = QStringLiteral("Klangor");
inline const QString anwendung = QStringLiteral("Klangor");
// A settings file larger than this is none of ours (it holds a few short keys and references).
inline constexpr qint64 dateiHoechstens = qint64(16) << 20;
// A write that failed (a full disk) keeps the old file and is tried again this much later.
inline constexpr int wiederholenMs = 2000;

QVariant wert(const QString& schluessel, const QVariant& vorgabe = {});
bool hat(const QString& schluessel);
void setze(const QString& schluessel, const QVariant& wert);
// Stores a plain value (a switch, a number, a text) only when the file does not already hold it as
// the file writes it: settings restored at start then write nothing, and a stored value the program
// does not take is replaced.
void setzeGeaendert(const QString& schluessel, const QVariant& wert);
// A file or folder name. The settings file holds UTF-8 text only: a name with bytes that are no
// UTF-8 is kept as those bytes, so that it comes back exactly.
void setzeName(const QString& schluessel, const QString& name);
QString name(const QString& schluessel);
void entferne(const QString& schluessel);
// Writes pending changes to disk now (they are written from the event loop soon after a change, and
// the program calls this when it quits).
void sichern();
// The settings file's path, for the README and for tests.
QString dateipfad();

} // namespace Einstellungen
