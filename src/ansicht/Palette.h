#pragma once

// The device's colours: the amber of the LCD, its dark ground, the red needle, and the five chrome
// gradients. A gradient is resolved against the bounds of the shape it paints.

#include <QBrush>
#include <QColor>
#include <QRectF>

namespace Color {
inline const QColor lcd = QColor::fromRgbF(1.0f, 0.7f, 0.12f);       // LCD text, lit keys, glows, ticks
inline const QColor lcdGrund = QColor::fromRgbF(0.07f, 0.045f, 0.0f); // LCD ground, lit keys' fill
inline const QColor nadel = QColor::fromRgbF(1.0f, 0.27f, 0.12f);     // the scale's needle
// The keyboard focus ring: chrome white, the colour of no state (Fokusrahmen.h).
inline const QColor fokus = QColor::fromRgbF(0.96f, 0.96f, 0.96f);

// The grey with red = green = blue = w, at an opacity.
inline QColor weiss(qreal w, qreal deckkraft = 1.0)
{
    return QColor::fromRgbF(float(w), float(w), float(w), float(deckkraft));
}
// A colour at another opacity.
inline QColor mitDeckkraft(QColor farbe, qreal deckkraft)
{
    farbe.setAlphaF(float(deckkraft));
    return farbe;
}
} // namespace Color

namespace Chrom {
QBrush rahmen(const QRectF& bereich); // front plate: top → bottom
QBrush rand(const QRectF& bereich);   // bezels and borders: top-left → bottom-right corner
QBrush ring(const QRectF& bereich);   // knob body: conic, from 3 o'clock clockwise round the centre
QBrush taste(const QRectF& bereich);  // resting key: top → bottom
QBrush kasten(const QRectF& bereich); // list box: top → bottom
// A scroll thumb: a chrome bar, lit along its middle, left → right across `bereich`; brighter by
// `heller` (added to each white) under the pointer and while held.
QBrush griff(const QRectF& bereich, qreal heller = 0.0);
} // namespace Chrom
