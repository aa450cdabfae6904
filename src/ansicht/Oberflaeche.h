#pragma once

// The shared look of the device front: the groove pattern, the front plate, the logo lettering and
// the inset box. Each is a pure painting function (testable as an image) with a thin widget where a
// view of its own is needed.

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QWidget>

#include "ansicht/Vorbild.h"

class QScrollBar;

namespace Rillen {
// The pattern of one column, `hoehe` points high, at a pixel ratio.
QImage streifen(qreal hoehe, qreal abstand, qreal dpr);
// Grooves with this period across the whole rectangle: near-black ground, from y = 2 a lit edge of
// 0.24·abstand and a black shadow of 0.2·abstand, every `abstand`.
void male(QPainter& p, const QRectF& bereich, qreal abstand);
} // namespace Rillen

namespace Kasten {
// The box's ground, behind the content. `nur`: only that part is painted now (a repaint of part of
// the box); where it lies wholly inside the outline a plain colour fills just it.
void grund(QPainter& p, const QRectF& bereich, const QBrush& grund, qreal radius, const QRectF& nur = QRectF());
// Its chrome border, over the content, stroked inside the outline; nothing when `rand` ≤ 0. `nur`:
// only that part is painted now; nothing is done when no border lies in it.
void rand(QPainter& p, const QRectF& bereich, qreal radius, qreal rand, const QRectF& nur = QRectF());
} // namespace Kasten

// The scroll thumb's measures, in logical pixels.
namespace Griff {
inline constexpr int schmalstens = 8;  // narrower is hard to hit with the mouse
inline constexpr int kuerzestens = 24; // shorter is hard to grab
// Its width in a margin of `platz` beside the rows: the margin, but at least `schmalstens`.
int breite(qreal platz);
// Its least length beside rows of pitch `takt` in a track `spur` long: three rows, at least
// `kuerzestens`, but at most half the track, which leaves it room to move.
int mindestLaenge(qreal takt, int spur);
} // namespace Griff

// The device's slim scroll bar on no track, without arrow buttons (the list box's and the settings
// page's): a chrome thumb `breite` pixels wide and as long as the view's share of the content, but
// at least `mindestLaenge`, brighter under the pointer and brighter still while held. Setting the
// same measures again changes nothing.
void schlankeLeiste(QScrollBar* leiste, int breite, int mindestLaenge = Griff::kuerzestens);

// A rounded outline stroked fully inside `bereich` (continuous corners).
void innenKontur(QPainter& p, const QRectF& bereich, qreal radius, qreal breite, const QBrush& pinsel);

// The chrome front plate with the grooved inner panel; fills its widget.
class Frontplatte : public QWidget
{
    Q_OBJECT

public:
    explicit Frontplatte(QWidget* parent = nullptr);
    void setzeF(qreal f);
    qreal f() const { return m_f; }

    static void male(QPainter& p, const QRectF& bereich, qreal f);
    // Draws the plate for the next paint on a helper thread (Vorbild.h).
    void zeichneVoraus();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Stand
    {
        qreal f = 1.0;
        QSize groesse;
        bool operator==(const Stand&) const = default;
    };
    static void maleStand(QPainter& p, const Stand& s);

    qreal m_f = 1.0;
    QImage m_zwischen; // the plate at the current size, f and pixel ratio
    bool m_zwischenGeplant = false;
    Vorbild<Stand> m_vorbild;
};

// The logo lettering "klangor MP3" on its dark chrome-bordered plate: 36·f high, as wide as its text.
class Schriftzug : public QWidget
{
    Q_OBJECT

public:
    explicit Schriftzug(QWidget* parent = nullptr);
    void setzeF(qreal f);
    qreal f() const { return m_f; }
    QSize sizeHint() const override;

    // The lettering's size at this f.
    static QSizeF groesse(qreal f);
    // Makes the letters' outlines, which every f scales (any thread): ahead of the first layout.
    static void formenVorbereiten();
    // Paints the lettering with its top-left corner at `ort`; the glows reach beyond it.
    static void male(QPainter& p, QPointF ort, qreal f);
    // Draws the lettering for the next paint on a helper thread (Vorbild.h).
    void zeichneVoraus();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Stand
    {
        qreal f = 1.0;
        QSize groesse;
        bool operator==(const Stand&) const = default;
    };
    static void maleStand(QPainter& p, const Stand& s);

    qreal m_f = 1.0;
    Vorbild<Stand> m_vorbild;
};
