#include "ansicht/Palette.h"

#include <QConicalGradient>
#include <QLinearGradient>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

QBrush linear(QPointF von, QPointF bis, std::initializer_list<std::pair<qreal, qreal>> stopps)
{
    QLinearGradient g(von, bis);
    for (const auto& [ort, w] : stopps)
        g.setColorAt(ort, Color::weiss(w));
    return QBrush(g);
}

QBrush vonObenNachUnten(const QRectF& b, std::initializer_list<std::pair<qreal, qreal>> stopps)
{
    return linear(b.topLeft(), b.bottomLeft(), stopps);
}

} // namespace

namespace Chrom {

QBrush rahmen(const QRectF& b)
{
    return vonObenNachUnten(b, {{0.0, 0.98}, {0.2, 0.55}, {0.5, 0.9}, {0.82, 0.36}, {1.0, 0.78}});
}

QBrush rand(const QRectF& b)
{
    return linear(b.topLeft(), b.bottomRight(), {{0.0, 0.97}, {0.5, 0.42}, {1.0, 0.88}});
}

QBrush ring(const QRectF& b)
{
    // Qt's conic gradient runs counter-clockwise on screen; the ring runs clockwise from 3 o'clock,
    // so each stop sits at the mirrored place.
    QConicalGradient g(b.center(), 0.0);
    for (const auto& [ort, w] : {std::pair{0.0, 0.95}, {0.25, 0.35}, {0.5, 0.9}, {0.75, 0.3}, {1.0, 0.95}})
        g.setColorAt(1.0 - ort, Color::weiss(w));
    return QBrush(g);
}

QBrush taste(const QRectF& b)
{
    return vonObenNachUnten(b, {{0.0, 0.27}, {1.0, 0.06}});
}

QBrush kasten(const QRectF& b)
{
    return vonObenNachUnten(b, {{0.0, 0.13}, {1.0, 0.05}});
}

QBrush griff(const QRectF& b, qreal heller)
{
    // Far brighter than the box's 0.05 to 0.13 at every point, so that it shows at any size.
    QLinearGradient g(b.topLeft(), b.topRight());
    for (const auto& [ort, w] : {std::pair{0.0, 0.6}, {0.45, 0.88}, {1.0, 0.52}})
        g.setColorAt(ort, Color::weiss(std::min(1.0, w + heller)));
    return QBrush(g);
}

} // namespace Chrom
