#pragma once

// The desktop window's rules: its title, its minimum size with and without the title list, and the
// width it takes when the list is hidden or shown again. Also starts the tray item.

#include <QSizeF>

#include <limits>

class QWidget;

namespace MacEinrichtung {

inline constexpr QSizeF mindestMitListe{520, 270};
inline constexpr QSizeF mindestOhneListe{280, 240};
inline constexpr double anteilOhneListe = 0.48;

// What showing or hiding the list does to a window of width `breite`: its new width, its minimum
// size, and the width to remember (hiding) — `gemerkt` is what was remembered (0: nothing; so is
// anything but a finite positive number). The new width is never wider than `hoechstens` (the
// screen), unless the minimum is.
struct Umbau
{
    double breite = 0;
    QSizeF mindest;
    double merken = 0; // > 0: store under "breiteMitListe"
};
Umbau umbau(bool sichtbar, double breite, double gemerkt,
            double hoechstens = std::numeric_limits<double>::infinity());

// The window joined the screen: title, minimum size by "listeZeigen", the tray item 0.3 s later,
// and with KLANGOR_PROBE = "menue" the tray menu 2 s after that.
void eingerichtet(QWidget* fenster);

// The main screen showed or hid its title list: the window is resized by the rules above.
void listeGeschaltet(QWidget* fenster, bool sichtbar);

} // namespace MacEinrichtung
