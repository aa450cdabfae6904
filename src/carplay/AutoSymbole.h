#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The named symbols the car display shows, as plain vector drawings in one colour. Each is drawn into
// the largest square centred in `feld`.
namespace AutoSymbole {

// Whether a drawing exists for this name.
bool bekannt(const QString& name);
// Draws the symbol; an unknown name draws nothing.
void zeichne(QPainter& p, const QString& name, const QRectF& feld, const QColor& farbe);

} // namespace AutoSymbole
