#pragma once

// The keys that drive the player from anywhere on the main screen, whichever control holds the
// focus: Ctrl with the arrow keys for the next and previous title, a jump within the title and the
// volume, and the keyboard's media keys. They belong to the screen's window; the owner switches them
// off while a page over the screen takes its own keys.

#include <QList>

class QShortcut;
class QWidget;
class Spieler;

namespace Tastenkuerzel {

inline constexpr double sprungSekunden = 10.0; // Ctrl+Shift+Left and Right
inline constexpr double lautSchritt = 0.05;    // Ctrl+Up and Down, as a notch of the knob's wheel

// Moves the play position by `sekunden`, held within the title; nothing without a known duration.
void springeUm(Spieler& s, double sekunden);
// Changes the volume by `schritt`, held within 0 … 1 (shown on the display like every change).
void lauter(Spieler& s, double schritt);

struct Kuerzel
{
    QList<QShortcut*> geraet; // the Ctrl keys: only while the main screen takes keys
    QList<QShortcut*> medien; // the media keys: whenever the window has the focus
};
// Makes the keys on the window of `ansicht`.
Kuerzel einrichten(QWidget* ansicht, Spieler& s);

} // namespace Tastenkuerzel
