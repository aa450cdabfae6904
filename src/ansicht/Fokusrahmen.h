#pragma once

// The one sign of keyboard focus, drawn the same way on every control: a dashed chrome-white ring on
// a dark underlay, a small gap away from the control's outline (inside the outline on list rows,
// which stand too close together for a ring around them). It uses no colour of a state: amber means
// lit, current and playing, so a focused control never looks switched on, and a lit, current or
// playing one still shows that it has the focus.

#include <QPainter>
#include <QPointF>
#include <QRectF>

namespace Fokusrahmen {

inline constexpr qreal breite = 2.0; // the dashes' line, absolute
inline constexpr qreal luecke = 3.0; // between the control's outline and the ring, absolute

// How far the ring and its underlay reach beyond the outline they surround.
qreal reichweite();

// Around a rounded rectangle of this corner radius (a key), at an opacity (the ring fades in and
// out with the focus).
void umRechteck(QPainter& p, const QRectF& rahmen, qreal radius, qreal deckkraft = 1.0);
// Around a circle (the volume knob with its arcs).
void umKreis(QPainter& p, QPointF mitte, qreal radius, qreal deckkraft = 1.0);
// Inside a rounded rectangle (a list row), clear of a lit row's border.
void inRechteck(QPainter& p, const QRectF& rahmen, qreal radius, qreal deckkraft = 1.0);

} // namespace Fokusrahmen
