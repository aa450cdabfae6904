#pragma once

// The tray item: an icon in the device's look with the tool tip "Klangor". A left click brings the
// window forward (restoring it when minimised); a right click opens the menu "Klangor zeigen" /
// "Klangor beenden". Where the desktop has no tray nothing shows and nothing fails; a tray that
// comes later gets the icon then.

class QMenu;
class QPixmap;
class QSystemTrayIcon;
class QWidget;

namespace MacMenueleiste {

// Shows the tray item when the desktop has a tray, and from then on whenever a tray comes (the
// panel may start after Klangor, or restart).
void zeigen();
// Opens the tray menu (the launch probe uses it for screenshots).
void menue();
// Brings the window titled "Klangor" forward: a top-level window, not a dialog or a child.
void nachVorn();
// Brings this window forward, restoring it when minimised.
void nachVorn(QWidget* fenster);

// The item and its menu, once made (tests).
QSystemTrayIcon* eintrag();
QMenu* menueObjekt();
// The tray icon, drawn at a size.
QPixmap symbol(int kante);

} // namespace MacMenueleiste
