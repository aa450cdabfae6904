#pragma once

// Pictures drawn once and kept: the parts of the surface that cost more to draw than to copy
// (lettering with its glow, key bodies, box corners). GUI thread only.

#include <QPainter>
#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <functional>

namespace Bildspeicher {

// The picture for `schluessel` (which must name everything it depends on, the pixel ratio too): a
// transparent picture of `groesse` logical points at pixel ratio `dpr`, drawn by `zeichnen` the
// first time. Pictures not used for a while make room for new ones.
QPixmap bild(const QString& schluessel, const QSizeF& groesse, qreal dpr, const std::function<void(QPainter&)>& zeichnen);

} // namespace Bildspeicher
