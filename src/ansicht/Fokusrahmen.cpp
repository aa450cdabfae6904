#include "ansicht/Fokusrahmen.h"

#include "ansicht/Formen.h"
#include "ansicht/Palette.h"

#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace {

constexpr qreal unterlage = 1.0;           // the dark underlay stands out this far on each side
constexpr qreal unterlageDeckkraft = 0.75; // keeps the dashes readable on chrome as on the dark box
constexpr qreal strich = 2.0;              // dash and space, in line widths
constexpr qreal zwischenraum = 1.5;
constexpr qreal randInnen = 3.0; // a row's ring keeps clear of its 2-point border

void male(QPainter& p, const QPainterPath& ring, qreal deckkraft)
{
    if (deckkraft <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setOpacity(p.opacity() * std::min<qreal>(deckkraft, 1.0));
    p.setPen(QPen(Color::weiss(0.0, unterlageDeckkraft), Fokusrahmen::breite + 2 * unterlage));
    p.drawPath(ring);
    QPen striche(Color::fokus, Fokusrahmen::breite, Qt::CustomDashLine, Qt::FlatCap);
    striche.setDashPattern({strich, zwischenraum});
    p.setPen(striche);
    p.drawPath(ring);
    p.restore();
}

} // namespace

namespace Fokusrahmen {

qreal reichweite()
{
    return luecke + breite + unterlage;
}

void umRechteck(QPainter& p, const QRectF& rahmen, qreal radius, qreal deckkraft)
{
    const qreal d = luecke + breite / 2;
    male(p, Formen::kontinuierlich(rahmen.adjusted(-d, -d, d, d), radius + d), deckkraft);
}

void umKreis(QPainter& p, QPointF mitte, qreal radius, qreal deckkraft)
{
    const qreal r = radius + luecke + breite / 2;
    QPainterPath kreis;
    kreis.addEllipse(mitte, r, r);
    male(p, kreis, deckkraft);
}

void inRechteck(QPainter& p, const QRectF& rahmen, qreal radius, qreal deckkraft)
{
    const qreal d = randInnen + breite / 2;
    male(p, Formen::kontinuierlich(rahmen.adjusted(d, d, -d, -d), std::max<qreal>(0, radius - d)), deckkraft);
}

} // namespace Fokusrahmen
