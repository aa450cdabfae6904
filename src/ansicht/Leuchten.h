#pragma once

// Soft shadows and glows: the shape of a drawing, blurred and tinted, drawn behind it. Blurring costs
// a few milliseconds at large sizes, so callers render once per size and state and keep the result.

#include <QColor>
#include <QImage>
#include <QPointF>

namespace Leuchten {

// How far a blur of this radius (logical points) reaches beyond the shape.
qreal reichweite(qreal radius);

// The shadow of `quelle`'s opaque parts (its alpha), blurred with a Gaussian whose standard
// deviation is `radius` logical points and coloured `farbe` (whose opacity scales the shadow). The
// result is larger than the source by reichweite(radius) on every side and carries the source's
// device pixel ratio; draw it at the source's position minus that margin.
QImage schatten(const QImage& quelle, const QColor& farbe, qreal radius);

// Adds `betrag` (0..1) to every colour channel wherever the image is drawn, in proportion to its
// opacity (a pressed key looks brighter; transparent parts stay transparent).
void aufhellen(QImage& bild, qreal betrag);

} // namespace Leuchten
