#pragma once

// A screen's area without its panels, where a window of ours may open. Qt knows it on X11 (from the
// window manager's work area); on Wayland a client is told no such area, and Qt gives the whole
// output. Stacking compositors keep a new window off their panels themselves, but sway places a
// floating window centred on the output at the size it asks for, and one as tall as the output then
// runs under the bar. sway tells its clients the area through its IPC socket (the workspace's
// rectangle), so there it is asked.

#include <QByteArray>
#include <QRect>
#include <QString>

#include <optional>

class QScreen;

namespace Arbeitsflaeche {

// What the panels take from each edge of an output, in the compositor's pixels.
struct Raender
{
    int links = 0;
    int oben = 0;
    int rechts = 0;
    int unten = 0;
    bool operator==(const Raender&) const = default;
};

// The margins of output `ausgabe` from sway's answers to GET_OUTPUTS and GET_WORKSPACES (JSON): the
// workspace shown on it against the output's rectangle. None when the answers are no such JSON, name
// no such active output, or give margins that leave less than half the output (no panel does that).
// With a single active output, that one whatever its name.
std::optional<Raender> raenderAus(const QByteArray& ausgaben, const QByteArray& arbeitsflaechen,
                                  const QString& ausgabe, QSize* ausgabeGroesse = nullptr);

// Asks the sway instance at `socket` for the margins of `ausgabe`, waiting at most `fristMs` for each
// answer; none when there is no answer in time or it makes no sense.
std::optional<Raender> frageSway(const QString& socket, const QString& ausgabe, int fristMs,
                                 QSize* ausgabeGroesse = nullptr);

// `ganz` (the screen in the program's pixels) less the margins, which are in the compositor's pixels
// of an output `ausgabeGroesse` large.
QRect abzueglich(const QRect& ganz, const Raender& raender, const QSize& ausgabeGroesse);

// The screen's available area: Qt's, narrowed by sway's margins when the program runs under sway.
QRect verfuegbar(const QScreen* schirm);

} // namespace Arbeitsflaeche
