#pragma once

#include <QPainterPath>
#include <QRectF>

// Shapes shared by the surface's drawings.
namespace Formen {

// A rounded rectangle with continuous corners: each corner's curve starts further along the edges
// than a circular arc of the same radius would and eases into the straight edges without a jump in
// curvature, which reads as a softer, squircle-like corner. The radius is reduced where the rectangle
// is too small for the corner curves to fit; zero or less gives the plain rectangle.
QPainterPath kontinuierlich(const QRectF& rechteck, qreal radius);

} // namespace Formen
