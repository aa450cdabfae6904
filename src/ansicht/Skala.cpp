#include "ansicht/Skala.h"

#include "ansicht/Formen.h"
#include "ansicht/Palette.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr qreal grundDeckkraft = 0.5;
constexpr qreal grossHoehe = 0.62;
constexpr qreal kleinHoehe = 0.32;
constexpr qreal grossDunkel = 0.6;
constexpr qreal kleinDunkel = 0.38;

double begrenzt(double wert)
{
    return wert > 0 ? std::min(wert, 1.0) : 0.0; // also turns NaN into 0
}

} // namespace

qreal Skala::dicke(qreal hoehe)
{
    return std::max<qreal>(hoehe / 9, 2.0);
}

QRectF Skala::nadel(const QSizeF& s, double a)
{
    const qreal c = dicke(s.height());
    return QRectF(begrenzt(a) * (s.width() - 2 * c), 0, 2 * c, s.height());
}

QRectF Skala::strich(const QSizeF& s, int i)
{
    const qreal c = dicke(s.height());
    const qreal t = (i % grossAlle == 0 ? grossHoehe : kleinHoehe) * s.height();
    return QRectF(i * (s.width() - c) / (striche - 1), s.height() - t, c, t);
}

qreal Skala::strichDeckkraft(int i, double a)
{
    // A tick is bright once the needle has reached its place along the scale: at the start only the
    // first, at the end all of them.
    if (i <= begrenzt(a) * (striche - 1))
        return 1.0;
    return i % grossAlle == 0 ? grossDunkel : kleinDunkel;
}

void Skala::male(QPainter& p, const QRectF& streifen, double a, const QRectF& nur)
{
    const QSizeF s = streifen.size();
    const qreal c = dicke(s.height());
    // What lies in `nur` (in the strip's coordinates; all when empty): a tick repaints a few pixels.
    const QRectF teil = nur.isEmpty() ? QRectF(QPointF(0, 0), s) : nur.translated(-streifen.topLeft());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(streifen.topLeft());
    p.fillRect(QRectF(0, s.height() - c, s.width(), c), Color::mitDeckkraft(Color::lcd, grundDeckkraft));
    for (int i = 0; i < striche; ++i) {
        const QRectF r = strich(s, i);
        if (r.adjusted(-1, -1, 1, 1).intersects(teil))
            p.fillRect(r, Color::mitDeckkraft(Color::lcd, strichDeckkraft(i, a)));
    }
    const QRectF n = nadel(s, a);
    if (n.adjusted(-1, -1, 1, 1).intersects(teil))
        p.fillPath(Formen::kontinuierlich(n, c), Color::nadel);
    p.restore();
}

Skala::Skala(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void Skala::setzeAnteil(double anteil)
{
    if (anteil == m_anteil)
        return;
    const double vorher = gezeigt();
    m_anteil = anteil;
    if (!m_zieht)
        aktualisiere(vorher, gezeigt());
}

void Skala::aktualisiere(double vorher, double jetzt)
{
    // Only what moves: the needle's old and new place and the ticks it passed (playing, that is a
    // few pixels once a second instead of the whole strip, with all that lies under it).
    if (vorher == jetzt)
        return;
    const QRectF s = streifen();
    QRectF teil = nadel(s.size(), vorher) | nadel(s.size(), jetzt);
    for (int i = 0; i < striche; ++i) {
        if (strichDeckkraft(i, vorher) != strichDeckkraft(i, jetzt))
            teil |= strich(s.size(), i);
    }
    // A pixel more round it for the antialiased edges.
    update(teil.translated(s.topLeft()).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void Skala::setzeHoehe(qreal hoehe)
{
    if (hoehe == m_hoehe)
        return;
    m_hoehe = hoehe;
    if (m_platz) {
        platziere(QRectF(m_platz->topLeft(), QSizeF(m_platz->width(), hoehe)));
    } else {
        updateGeometry();
        update();
    }
}

void Skala::setzeSpulen(std::function<void(double)> spulen)
{
    m_spulen = std::move(spulen);
}

void Skala::platziere(const QRectF& streifen)
{
    m_platz = streifen;
    m_hoehe = streifen.height();
    const QRect aussen = streifen.adjusted(0, -greifRand, 0, greifRand).toAlignedRect();
    m_streifen = QRectF(streifen.topLeft() - QPointF(aussen.topLeft()), streifen.size());
    setGeometry(aussen);
    update();
}

QRectF Skala::streifen() const
{
    // Sized by its owner rather than placed: the strip is centred in the widget's full width.
    if (!m_platz)
        return QRectF(0, (height() - m_hoehe) / 2, width(), m_hoehe);
    return m_streifen;
}

QSize Skala::sizeHint() const
{
    return QSizeF(streifen().width(), m_hoehe + 2 * greifRand).toSize();
}

double Skala::gezeigt() const
{
    return begrenzt(m_zieht.value_or(m_anteil));
}

void Skala::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    male(p, streifen(), gezeigt(), e->rect());
}

double Skala::unterFinger(QPointF ort) const
{
    const QRectF s = streifen();
    return s.width() > 0 ? begrenzt((ort.x() - s.left()) / s.width()) : 0.0;
}

void Skala::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || m_zieht) {
        e->ignore();
        return;
    }
    m_zieht = unterFinger(e->position());
    update();
}

void Skala::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_zieht) {
        e->ignore();
        return;
    }
    const double neu = unterFinger(e->position());
    if (neu != *m_zieht) {
        m_zieht = neu;
        update();
    }
}

void Skala::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_zieht || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const double ziel = unterFinger(e->position());
    m_zieht.reset();
    update();
    // Called last: the owner may change the position (and this scale) from inside.
    if (m_spulen)
        m_spulen(ziel);
}

void Skala::wheelEvent(QWheelEvent* e)
{
    // The position moves only by dragging: a wheel turned over the scale by chance seeks nowhere,
    // and nothing behind the scale takes the turn either.
    e->accept();
}

#include "moc_Skala.cpp"
