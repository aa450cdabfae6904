#pragma once

// The tray item: an icon in the device's look with the tool tip "Klangor". A left click brings the
// window forward (restoring it when minimised); a right click opens the menu "Klangor zeigen" /
// "Klangor beenden". Where the desktop has no tray nothing shows and nothing fails; a tray that
// comes later gets the icon then.
//
// Bringing a window forward is the desktop's decision. On Wayland a client cannot raise or focus
// itself: it asks the compositor through the activation protocol (xdg-activation), and the
// compositor grants it for a valid activation token — one a launcher gave the starting process in
// XDG_ACTIVATION_TOKEN, or one a tray host hands the tray item before activating it. Qt's Wayland
// platform sends the token it finds in XDG_ACTIVATION_TOKEN when a window asks to be activated.

#include <QString>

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
// Brings this window forward, restoring it when minimised. `aktivierung`: the activation token that
// came with the request; none leaves whatever token the platform has (a tray host's).
void nachVorn(QWidget* fenster, const QString& aktivierung = QString());
// Takes the launcher's activation token from this process's environment, so that it is used once,
// for the window it was meant for, and never by a later, unrelated activation.
QString nimmAktivierung();
// The same token, left in the environment (for a hand-over decided before the window system is
// asked for: when this process goes on, the window still takes it).
QString siehAktivierung();

// The item and its menu, once made (tests).
QSystemTrayIcon* eintrag();
QMenu* menueObjekt();
// The tray icon, drawn at a size.
QPixmap symbol(int kante);

} // namespace MacMenueleiste
