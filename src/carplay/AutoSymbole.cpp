#include "carplay/AutoSymbole.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

namespace {

// Every drawing works in a unit square (0..1 in both directions, y downwards).
using Zeichnung = std::function<void(QPainter&, const QColor&)>;

QPen strich(const QColor& farbe, qreal breite)
{
    QPen pen(farbe, breite);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void flaeche(QPainter& p, const QPainterPath& pfad, const QColor& farbe)
{
    p.setPen(Qt::NoPen);
    p.setBrush(farbe);
    p.drawPath(pfad);
}

// The union of two shapes. Boolean operations flatten curves with a tolerance in absolute units, so
// they are done at a larger scale than the unit square.
QPainterPath vereint(const QPainterPath& a, const QPainterPath& b)
{
    constexpr qreal massstab = 1000;
    const QTransform hin = QTransform::fromScale(massstab, massstab);
    const QTransform zurueck = QTransform::fromScale(1 / massstab, 1 / massstab);
    return zurueck.map(hin.map(a).united(hin.map(b)));
}

// A note: an oval head with its stem on the right and a flag, the head's centre at (x, y).
QPainterPath note(qreal x, qreal y, qreal g)
{
    QPainterPath kopf;
    kopf.addEllipse(QPointF(0, 0), 0.2 * g, 0.145 * g);
    QTransform schraeg;
    schraeg.translate(x, y);
    schraeg.rotate(-20);
    const qreal stamm = x + 0.12 * g;
    QPainterPath hals;
    hals.addRect(QRectF(stamm, y - 0.68 * g, 0.075 * g, 0.68 * g));
    const QPainterPath pfad = vereint(schraeg.map(kopf), hals);
    QPainterPath fahne;
    fahne.moveTo(stamm, y - 0.68 * g);
    fahne.cubicTo(stamm + 0.12 * g, y - 0.6 * g, stamm + 0.36 * g, y - 0.54 * g, stamm + 0.3 * g, y - 0.24 * g);
    fahne.cubicTo(stamm + 0.28 * g, y - 0.4 * g, stamm + 0.14 * g, y - 0.46 * g, stamm + 0.06 * g, y - 0.46 * g);
    fahne.closeSubpath();
    return vereint(pfad, fahne);
}

QPainterPath dreieck(QPointF a, QPointF b, QPointF c)
{
    QPainterPath pfad;
    pfad.moveTo(a);
    pfad.lineTo(b);
    pfad.lineTo(c);
    pfad.closeSubpath();
    return pfad;
}

// An arrow head pointing in direction `winkel` (degrees, 0 = right, clockwise) with its tip at `spitze`.
QPainterPath pfeilspitze(QPointF spitze, qreal winkel, qreal g)
{
    QTransform t;
    t.translate(spitze.x(), spitze.y());
    t.rotate(winkel);
    return t.map(dreieck(QPointF(0, 0), QPointF(-g, -0.6 * g), QPointF(-g, 0.6 * g)));
}

void wiederholung(QPainter& p, const QColor& farbe, bool eins)
{
    p.setPen(strich(farbe, 0.09));
    p.setBrush(Qt::NoBrush);
    // Upper run to the right, lower run to the left, each ending in an arrow head.
    QPainterPath oben;
    oben.moveTo(0.14, 0.56);
    oben.lineTo(0.14, 0.42);
    oben.quadTo(0.14, 0.28, 0.3, 0.28);
    oben.lineTo(0.74, 0.28);
    p.drawPath(oben);
    QPainterPath unten;
    unten.moveTo(0.86, 0.44);
    unten.lineTo(0.86, 0.58);
    unten.quadTo(0.86, 0.72, 0.7, 0.72);
    unten.lineTo(0.26, 0.72);
    p.drawPath(unten);
    flaeche(p, pfeilspitze(QPointF(0.9, 0.28), 0, 0.17), farbe);
    flaeche(p, pfeilspitze(QPointF(0.1, 0.72), 180, 0.17), farbe);
    if (eins) {
        QPainterPath ziffer;
        ziffer.moveTo(0.44, 0.45);
        ziffer.lineTo(0.53, 0.39);
        ziffer.lineTo(0.53, 0.62);
        p.setPen(strich(farbe, 0.07));
        p.drawPath(ziffer);
    }
}

const QHash<QString, Zeichnung>& zeichnungen()
{
    static const QHash<QString, Zeichnung> alle{
        {QStringLiteral("music.note"), [](QPainter& p, const QColor& f) { flaeche(p, note(0.36, 0.8, 1.1), f); }},
        {QStringLiteral("music.note.list"),
         [](QPainter& p, const QColor& f) {
             QPainterPath linien;
             linien.addRoundedRect(QRectF(0.06, 0.16, 0.56, 0.08), 0.04, 0.04);
             linien.addRoundedRect(QRectF(0.06, 0.36, 0.56, 0.08), 0.04, 0.04);
             linien.addRoundedRect(QRectF(0.06, 0.56, 0.3, 0.08), 0.04, 0.04);
             flaeche(p, vereint(linien, note(0.7, 0.8, 0.72)), f);
         }},
        {QStringLiteral("folder.fill"),
         [](QPainter& p, const QColor& f) {
             QPainterPath reiter;
             reiter.addRoundedRect(QRectF(0.06, 0.18, 0.38, 0.2), 0.06, 0.06);
             QPainterPath koerper;
             koerper.addRoundedRect(QRectF(0.06, 0.28, 0.88, 0.56), 0.08, 0.08);
             flaeche(p, vereint(reiter, koerper), f);
         }},
        {QStringLiteral("chevron.right"),
         [](QPainter& p, const QColor& f) {
             p.setPen(strich(f, 0.12));
             p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF({QPointF(0.36, 0.18), QPointF(0.68, 0.5), QPointF(0.36, 0.82)}));
         }},
        {QStringLiteral("chevron.left"),
         [](QPainter& p, const QColor& f) {
             p.setPen(strich(f, 0.12));
             p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF({QPointF(0.64, 0.18), QPointF(0.32, 0.5), QPointF(0.64, 0.82)}));
         }},
        {QStringLiteral("speaker.wave.2.fill"),
         [](QPainter& p, const QColor& f) {
             QPainterPath lautsprecher;
             lautsprecher.moveTo(0.06, 0.38);
             lautsprecher.lineTo(0.22, 0.38);
             lautsprecher.lineTo(0.44, 0.18);
             lautsprecher.lineTo(0.44, 0.82);
             lautsprecher.lineTo(0.22, 0.62);
             lautsprecher.lineTo(0.06, 0.62);
             lautsprecher.closeSubpath();
             flaeche(p, lautsprecher, f);
             p.setPen(strich(f, 0.08));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(0.32, 0.3, 0.4, 0.4), -50 * 16, 100 * 16);
             p.drawArc(QRectF(0.22, 0.14, 0.72, 0.72), -50 * 16, 100 * 16);
         }},
        {QStringLiteral("waveform"),
         [](QPainter& p, const QColor& f) {
             // Level bars of differing heights around the middle line.
             constexpr qreal hoehen[] = {0.3, 0.62, 0.86, 0.5, 0.7};
             QPainterPath balken;
             for (int k = 0; k < 5; ++k)
                 balken.addRoundedRect(QRectF(0.08 + k * 0.18, 0.5 - hoehen[k] / 2, 0.1, hoehen[k]), 0.05, 0.05);
             flaeche(p, balken, f);
         }},
        {QStringLiteral("play.fill"),
         [](QPainter& p, const QColor& f) {
             flaeche(p, dreieck(QPointF(0.2, 0.1), QPointF(0.9, 0.5), QPointF(0.2, 0.9)), f);
         }},
        {QStringLiteral("pause.fill"),
         [](QPainter& p, const QColor& f) {
             QPainterPath balken;
             balken.addRoundedRect(QRectF(0.2, 0.12, 0.2, 0.76), 0.05, 0.05);
             balken.addRoundedRect(QRectF(0.6, 0.12, 0.2, 0.76), 0.05, 0.05);
             flaeche(p, balken, f);
         }},
        {QStringLiteral("backward.fill"),
         [](QPainter& p, const QColor& f) {
             QPainterPath pfad = dreieck(QPointF(0.5, 0.22), QPointF(0.04, 0.5), QPointF(0.5, 0.78));
             pfad.addPath(dreieck(QPointF(0.96, 0.22), QPointF(0.5, 0.5), QPointF(0.96, 0.78)));
             flaeche(p, pfad, f);
         }},
        {QStringLiteral("forward.fill"),
         [](QPainter& p, const QColor& f) {
             QPainterPath pfad = dreieck(QPointF(0.04, 0.22), QPointF(0.5, 0.5), QPointF(0.04, 0.78));
             pfad.addPath(dreieck(QPointF(0.5, 0.22), QPointF(0.96, 0.5), QPointF(0.5, 0.78)));
             flaeche(p, pfad, f);
         }},
        {QStringLiteral("shuffle"),
         [](QPainter& p, const QColor& f) {
             p.setPen(strich(f, 0.09));
             p.setBrush(Qt::NoBrush);
             QPainterPath a;
             a.moveTo(0.08, 0.3);
             a.lineTo(0.28, 0.3);
             a.cubicTo(0.5, 0.3, 0.5, 0.7, 0.72, 0.7);
             a.lineTo(0.78, 0.7);
             QPainterPath b;
             b.moveTo(0.08, 0.7);
             b.lineTo(0.28, 0.7);
             b.cubicTo(0.5, 0.7, 0.5, 0.3, 0.72, 0.3);
             b.lineTo(0.78, 0.3);
             p.drawPath(a);
             p.drawPath(b);
             flaeche(p, pfeilspitze(QPointF(0.94, 0.3), 0, 0.17), f);
             flaeche(p, pfeilspitze(QPointF(0.94, 0.7), 0, 0.17), f);
         }},
        {QStringLiteral("repeat"), [](QPainter& p, const QColor& f) { wiederholung(p, f, false); }},
        {QStringLiteral("repeat.1"), [](QPainter& p, const QColor& f) { wiederholung(p, f, true); }},
    };
    return alle;
}

} // namespace

namespace AutoSymbole {

bool bekannt(const QString& name)
{
    return zeichnungen().contains(name);
}

void zeichne(QPainter& p, const QString& name, const QRectF& feld, const QColor& farbe)
{
    const auto it = zeichnungen().constFind(name);
    if (it == zeichnungen().cend() || feld.isEmpty())
        return;
    const qreal kante = std::min(feld.width(), feld.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(feld.center().x() - kante / 2, feld.center().y() - kante / 2);
    p.scale(kante, kante);
    (*it)(p, farbe);
    p.restore();
}

} // namespace AutoSymbole
