/*
 * Paints a fixed grid of generated covers that scales with the widget. Painting asks `zelle` for
 * each square, picks a name pair by cell number, has the cover rendered at device resolution and
 * fills it into a rounded shape. The geometry is worked out afresh from the current size on each
 * call, so a resize leaves nothing to update.
 */
#include "ansicht/CoverSchau.h"

#include "ansicht/Formen.h"
#include "titel/ErsatzCover.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Cells narrower than this are not drawn.
constexpr int kleinsteZelle = 10;

} // namespace

const QList<CoverSchau::Paar>& CoverSchau::beispiele()
{
    static const QList<Paar> paare = {
        {QStringLiteral("Nachtzug nach Süden"), QStringLiteral("Die Weitgereisten")},
        {QStringLiteral("Sommer"), QString()},
        {QStringLiteral("Über sieben Brücken musst du gehen, und dann noch einmal zurück zum Anfang"),
         QStringLiteral("Straßenchor Ölbach")},
        {QString(), QStringLiteral("Unbekannt")},
    };
    return paare;
}

CoverSchau::CoverSchau(QList<Paar> namen, QWidget* parent)
    : QWidget(parent)
    , m_namen(std::move(namen))
{
    // Qt no longer clears the background, so `paintEvent` has to cover the whole widget itself;
    // its black fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CoverSchau::setzeNamen(const QList<Paar>& namen)
{
    if (namen == m_namen)
        return;
    m_namen = namen;
    update();
}

QRect CoverSchau::zelle(int i) const
{
    if (i < 0 || i >= zellen)
        return {};
    const int nachBreite = (width() - 2 * rand - (spalten - 1) * abstand) / spalten;
    const int nachHoehe = (height() - 2 * rand - (zeilen - 1) * abstand) / zeilen;
    // The tighter direction sets the edge. At 700 by 826 the width allows 109 and the height 96,
    // so the edge is 96, the grid 606 wide and the left margin 47; cell 7 lies at 149, 110.
    const int kante = std::min(nachBreite, nachHoehe);
    if (kante < kleinsteZelle)
        return {};
    const int gitterBreite = spalten * kante + (spalten - 1) * abstand;
    const int gitterHoehe = zeilen * kante + (zeilen - 1) * abstand;
    const int links = (width() - gitterBreite) / 2;
    const int oben = (height() - gitterHoehe) / 2;
    return {links + (i % spalten) * (kante + abstand), oben + (i / spalten) * (kante + abstand), kante, kante};
}

QSize CoverSchau::sizeHint() const
{
    constexpr int kante = 96;
    return {2 * rand + spalten * kante + (spalten - 1) * abstand, 2 * rand + zeilen * kante + (zeilen - 1) * abstand};
}

void CoverSchau::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < zellen; ++i) {
        const QRect r = zelle(i);
        // Within the valid range emptiness depends only on the widget's size, so one empty cell
        // means all are.
        if (r.isEmpty())
            return;
        // The empty check also keeps the modulo from dividing by zero.
        const Paar paar = m_namen.isEmpty() ? Paar() : m_namen.at(i % m_namen.size());
        // Each cover is rendered whole and then filled into the rounded cell, which keeps the cell's
        // edge antialiased (a clip path would cut it hard).
        const QImage cover = ErsatzCover::bild(paar.first, paar.second, static_cast<int>(std::lround(r.width() * dpr)), i);
        QBrush pinsel(cover);
        // The cover is first shrunk from device to logical pixels and then moved to the cell.
        // Without the move the texture would start at the widget's corner and repeat from there.
        pinsel.setTransform(QTransform::fromTranslate(r.x(), r.y()).scale(1 / dpr, 1 / dpr));
        p.setBrush(pinsel);
        p.drawPath(Formen::kontinuierlich(r, eckenRadius));
    }
}

#include "moc_CoverSchau.cpp"
