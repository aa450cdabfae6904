#pragma once

// The window's size and place: fitted to the screen it opens on, and remembered across starts under
// "fenster" as a short text "900x600+120+80 HDMI-1" (size, the frame's top-left corner, the screen's
// name). The width with the list keeps its own key ("breiteMitListe"), which only the list switch
// uses.

#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <optional>

class QWidget;

namespace Fensterlage {

// Longer edges than this are no window of ours: a hand-edited or damaged value.
inline constexpr int groesstKante = 100000;
// How long the window keeps still before its size and place are written.
inline constexpr int ruheMs = 500;

struct Lage
{
    QRect rahmen; // size of the content, top-left corner of the frame
    QString schirm;
    bool operator==(const Lage&) const = default;
};

QString text(const Lage& lage);
// The stored value, or none when it is no such text (wrong type, no positive size, too large).
std::optional<Lage> lies(const QVariant& wert);

// The wished size shrunk to the available area, keeping its proportions (they decide the main
// screen's arrangement), and never below the minimum as far as the area holds it: a minimum wider
// or taller than the area gives way to the area. A window larger than its screen hides its keys and
// cannot be grabbed to be made smaller, while the device is drawn at its smallest scale in any size
// and may run over the window's edge.
QSize einpassen(const QSizeF& wunsch, const QSizeF& mindest, const QSizeF& verfuegbar);
// The minimum size as far as the available area holds it.
QSize mindestImSchirm(const QSizeF& mindest, const QSizeF& verfuegbar);

struct Schirm
{
    QString name;
    QRect verfuegbar; // the screen without its panels, in the program's own pixels
};

struct Platz
{
    QSize groesse;
    std::optional<QPoint> ort; // none: the window system places the window
    int schirm = 0;            // index into the screens handed in
};

// Where the window opens: the stored size and place on the screen it names (the first screen when
// that is gone), fitted to it, or the wished size on the first screen. A stored place that lies on
// no screen makes the stored value count as none. `platzieren`: the window system lets a program
// place its window (X11; not Wayland, where the compositor does).
Platz waehle(const std::optional<Lage>& gemerkt, const QSizeF& wunsch, const QSizeF& mindest,
             const QList<Schirm>& schirme, bool platzieren);

// The screens as the program sees them, the first one the screen the window opens on when nothing
// says otherwise (Qt's choice for it; the primary screen without a window).
QList<Schirm> schirme(const QWidget* fenster = nullptr);
bool darfPlatzieren();
// The room the window's own content has on its screen: the free area less the window's frame (known
// once it is shown).
QSize freiFuerInhalt(const QWidget* fenster);
// The same within `flaeche`, the free area already asked for.
QSize freiFuerInhalt(const QWidget* fenster, const QRect& flaeche);

// Gives the window, not yet shown, its size and place (the stored ones with `merken`, which also
// keeps them stored from then on); returns its size.
QSize richteEin(QWidget* fenster, const QSizeF& wunsch, const QSizeF& mindest, bool merken = true);

} // namespace Fensterlage
