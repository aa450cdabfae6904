#pragma once

// The Wayland compositor of the private desktop (sway, tools/klangwelt.sh --wayland) as the test
// sees and drives it: its commands and window tree through swaymsg, screenshots through grim.

#include <QImage>
#include <QRect>
#include <QString>

namespace Sway {

// One program's window as the compositor has it.
struct Fenster
{
    int anzahl = 0;          // the program's windows (the fields below are of the first)
    QString appId;           // xdg-toplevel app id
    QString titel;
    QString shell;           // "xdg_shell" for a native Wayland window
    QString arbeitsflaeche;  // the workspace's name; "__i3_scratch" in the scratchpad
    QRect rahmen;            // on the output, window and border
    QSize groesse;           // the window's own surface
    bool sichtbar = false;
    bool fokussiert = false;
    bool dringend = false;   // urgent: activation asked for but not granted
    QString text() const;
};

// The windows of process `pid`.
Fenster fenster(qint64 pid);

// The area the visible workspace leaves free of panels (the bar), on the output; empty when sway
// does not say.
QRect freieFlaeche();

// Runs a sway command; empty when it succeeded, else what went wrong.
QString befehl(const QString& befehl);

// A screenshot of `bereich` of the output; a null image with the reason in `fehler` when it fails.
QImage bild(const QRect& bereich, QString* fehler);

} // namespace Sway
