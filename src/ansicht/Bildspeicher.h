#pragma once

// Pictures drawn once and kept: the parts of the surface that cost more to draw than to copy
// (lettering with its glow, key bodies, box corners). GUI thread only.

#include <QPainter>
#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace Bildspeicher {

// Where a picture lands on the device's pixels. At a fractional pixel ratio (1.25, 1.5 …) a whole
// logical point is not a whole pixel, and a widget may begin between two pixels: a picture drawn at
// a logical point would be shifted against what is drawn beside it, leaving seams.
struct Raster
{
    qreal dpr = 1;     // device pixels per logical point
    QPointF ursprung;  // logical point of the whole device pixel at or above-left of the place asked
    QPointF rest;      // how far the place lies beyond it, in logical points (under one pixel)
    QPoint pixel;      // that pixel, in device pixels
};
// The raster under `ort` (logical); none when the painter scales or rotates beyond the pixel ratio.
std::optional<Raster> raster(const QPainter& p, QPointF ort);
// A length rounded up to whole device pixels.
qreal ganzePixel(qreal laenge, qreal dpr);

// The picture for `schluessel` (which must name everything it depends on, the pixel ratio too): a
// transparent picture of `groesse` logical points at pixel ratio `dpr`, drawn by `zeichnen` the
// first time. Pictures not used for a while make room for new ones.
QPixmap bild(const QString& schluessel, const QSizeF& groesse, qreal dpr, const std::function<void(QPainter&)>& zeichnen);

} // namespace Bildspeicher
