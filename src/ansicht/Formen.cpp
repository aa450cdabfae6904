#include "ansicht/Formen.h"

#include <algorithm>

namespace {

// The corner as three cubic Bézier segments, in multiples of the radius measured from the corner:
// the curve leaves each edge this far from the corner...
constexpr qreal auslauf = 1.52866483;
// ...and these are the control and joining points of the top-right corner, as (along the top edge
// from the corner, down from the top edge); the other corners are its mirror images.
struct Punkt
{
    qreal quer;
    qreal tief;
};
constexpr Punkt ecke[] = {
    {1.08849296, 0.0},        {0.86840694, 0.0},        {0.63149399, 0.07491100}, // first segment
    {0.37282383, 0.16905716}, {0.16905716, 0.37282383}, {0.07491100, 0.63149399}, // middle segment
    {0.0, 0.86840694},        {0.0, 1.08849296},        {0.0, auslauf},           // last segment
};

} // namespace

QPainterPath Formen::kontinuierlich(const QRectF& rechteck, qreal radius)
{
    const QRectF r = rechteck.normalized();
    QPainterPath pfad;
    const qreal rad = std::min(radius, std::min(r.width(), r.height()) / (2 * auslauf));
    if (rad <= 0) {
        pfad.addRect(r);
        return pfad;
    }

    // A corner point at (quer, tief) relative to one corner: `ex`/`ey` are the corner, `sx`/`sy`
    // point from it into the rectangle; `getauscht` walks the corner from the vertical edge first.
    auto punkt = [&](qreal ex, qreal ey, qreal sx, qreal sy, const Punkt& q, bool getauscht) {
        const qreal dx = getauscht ? q.tief : q.quer;
        const qreal dy = getauscht ? q.quer : q.tief;
        return QPointF(ex + sx * dx * rad, ey + sy * dy * rad);
    };
    auto ecken = [&](qreal ex, qreal ey, qreal sx, qreal sy, bool getauscht) {
        for (int i = 0; i < 9; i += 3)
            pfad.cubicTo(punkt(ex, ey, sx, sy, ecke[i], getauscht), punkt(ex, ey, sx, sy, ecke[i + 1], getauscht),
                         punkt(ex, ey, sx, sy, ecke[i + 2], getauscht));
    };

    // Clockwise from the top edge's start: the top-right corner walks from the top edge down, the
    // bottom-right from the right edge to the left, and so on; every second corner runs mirrored.
    pfad.moveTo(r.left() + auslauf * rad, r.top());
    pfad.lineTo(r.right() - auslauf * rad, r.top());
    ecken(r.right(), r.top(), -1, 1, false);
    pfad.lineTo(r.right(), r.bottom() - auslauf * rad);
    ecken(r.right(), r.bottom(), -1, -1, true);
    pfad.lineTo(r.left() + auslauf * rad, r.bottom());
    ecken(r.left(), r.bottom(), 1, -1, false);
    pfad.lineTo(r.left(), r.top() + auslauf * rad);
    ecken(r.left(), r.top(), 1, 1, true);
    pfad.closeSubpath();
    return pfad;
}
