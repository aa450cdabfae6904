/*
 * Paints chrome keys and list rows purely from the state handed in, and wraps the key look in a
 * button widget. The widget gathers its state into a snapshot, which a static function paints,
 * either ahead of time or in the paint event. Setters, focus events and the focus animation change
 * that state and ask for a repaint. The part of the state that reaches beyond the frame is tracked
 * separately and announced by a signal, so that whoever arranges neighbouring keys can stack and
 * mask them anew.
 */
#include "ansicht/ChromStil.h"

#include "ansicht/Bildspeicher.h"
#include "ansicht/Fokusrahmen.h"
#include "ansicht/Formen.h"
#include "ansicht/Leuchten.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/Palette.h"
#include "ansicht/Symbole.h"
#include "ansicht/Tastaturfokus.h"

#include <QFontMetricsF>
#include <QKeyEvent>

#include <cmath>

namespace {

// Blur of a lit key's glow, which also decides how far the widget must reach beyond its frame;
// then the glow's opacity, and how much a pressed key is brightened.
constexpr qreal glowRuhe = 3.0;
constexpr qreal glowDeckkraft = 0.6;
constexpr qreal aufhellung = 0.12;

// The amber glow of a rounded key (its blurred silhouette), kept per size, radius, blur and pixel
// ratio: a glow costs a blur only the first time.
QImage silhouette(const QSizeF& groesse, qreal radius, qreal blur, qreal dpr)
{
    static Bildspeicher::Vorrat<QImage> vorrat(32 * 1024); // KiB
    // Names every input that varies; the amber is fixed and so left out. A new parameter that
    // changes the picture has to join this key, or an old glow would be returned for it.
    const QString schluessel = QStringLiteral("%1x%2r%3b%4d%5")
                                   .arg(groesse.width())
                                   .arg(groesse.height())
                                   .arg(radius)
                                   .arg(blur)
                                   .arg(dpr);
    return vorrat.hole(
        schluessel,
        [&] {
            // toSize rounds to the nearest pixel, so a width of 40.4 would give 40 and cut the far
            // edge; the added pixel makes it 41.
            QImage form((groesse * dpr).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
            form.setDevicePixelRatio(dpr);
            form.fill(Qt::transparent);
            {
                QPainter p(&form);
                p.setRenderHint(QPainter::Antialiasing);
                p.fillPath(Formen::kontinuierlich(QRectF(QPointF(0, 0), groesse), radius), Qt::white);
            }
            return Leuchten::schatten(form, Color::lcd, blur);
        },
        Bildspeicher::kibibytes);
}

// The key's body as its state has it: glow, ground, label, border. Focus is no part of it.
void maleKoerper(QPainter& p, const QRectF& r, const TastenZustand& z, qreal radius, const Beschriftung& inhalt)
{
    if (z.an) {
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QImage glow = silhouette(r.size(), radius, glowRuhe, dpr);
        // The glow's picture begins this far above and left of the key, rounded up to whole device
        // pixels.
        const qreal rand = std::ceil(Leuchten::reichweite(glowRuhe) * dpr) / dpr;
        p.save();
        p.setOpacity(p.opacity() * glowDeckkraft);
        p.drawImage(r.topLeft() - QPointF(rand, rand), glow);
        p.restore();
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath form = Formen::kontinuierlich(r, radius);
    p.fillPath(form, z.an ? QBrush(Color::lcdGrund) : Chrom::taste(r));
    if (inhalt)
        inhalt(p, r, ChromStil::beschriftungsFarbe(z));
    // Drawn after the label, so the border lies on top where the two meet.
    innenKontur(p, r, radius, z.an ? 2.0 : 1.5, z.an ? QBrush(Color::lcd) : Chrom::rand(r));
    p.restore();
}

} // namespace

Beschriftung symbolUndText(std::optional<Symbol> symbol, const QString& text, const QFont& schrift)
{
    // The colour is missing from the name because it is passed in at each drawing. The text comes
    // last, so a separator character inside it cannot be taken for the start of another part.
    const QString was = QStringLiteral("symbolUndText|%1|%2|").arg(symbol ? int(*symbol) : -1).arg(schrift.key()) + text;
    return {[symbol, text, schrift](QPainter& p, const QRectF& r, const QColor& farbe) {
        const QFontMetricsF m(schrift);
        // A font set in points reports a pixel size of -1; its point size is used then.
        const qreal groesse = schrift.pixelSize() > 0 ? schrift.pixelSize() : schrift.pointSizeF();
        const QSizeF zeichen = symbol ? Symbole::groesse(*symbol, groesse, QFont::Weight(schrift.weight())) : QSizeF();
        // The gap exists only between a symbol and a text: at size 15 it is 6, and with either of
        // them missing it is 0.
        const qreal luecke = symbol && !text.isEmpty() ? 0.4 * groesse : 0.0;
        const qreal breite = zeichen.width() + luecke + m.horizontalAdvance(text);
        qreal x = r.center().x() - breite / 2;
        if (symbol) {
            Symbole::male(p, *symbol, QPointF(x + zeichen.width() / 2, r.center().y()), groesse, farbe,
                          QFont::Weight(schrift.weight()));
            x += zeichen.width() + luecke;
        }
        p.save();
        p.setFont(schrift);
        p.setPen(farbe);
        // Centred on the cap height, as a symbol beside capitals is.
        p.drawText(QPointF(x, r.center().y() + m.capHeight() / 2), text);
        p.restore();
    }, was};
}

Beschriftung nurSymbol(Symbol symbol, qreal groesse, QFont::Weight gewicht)
{
    const QString was = QString::asprintf("nurSymbol|%d|%g|%d", int(symbol), groesse, int(gewicht));
    return {[symbol, groesse, gewicht](QPainter& p, const QRectF& r, const QColor& farbe) {
                Symbole::male(p, symbol, r.center(), groesse, farbe, gewicht);
            },
            was};
}

namespace ChromStil {

void trenneKinder(QObject* ansicht)
{
    // The search takes in children at every depth, not just the direct ones.
    for (QObject* kind : ansicht->findChildren<QObject*>())
        kind->disconnect(ansicht);
}

QColor beschriftungsFarbe(const TastenZustand& z)
{
    if (z.an)
        return Color::lcd;
    return Color::weiss(z.aktiv ? 0.95 : 0.45);
}

qreal ueberstand(const QSizeF&)
{
    // The larger of the two reaches counts whatever the key's state, so lighting or focusing a key
    // never changes the geometry of its widget.
    return std::max(Leuchten::reichweite(glowRuhe), Fokusrahmen::reichweite()) + 1;
}

void male(QPainter& p, const QRectF& r, const TastenZustand& z, qreal radius, const Beschriftung& inhalt)
{
    const qreal t = std::clamp(z.fokus, 0.0, 1.0);
    const std::optional<Bildspeicher::Raster> raster = Bildspeicher::raster(p, r.topLeft());
    // The raster check alone would let an even enlargement by the painter pass as a pixel ratio,
    // so the painter's own transform must be a pure shift as well. Anything else is drawn directly
    // below.
    if (!z.gedrueckt && raster && p.transform().type() <= QTransform::TxTranslate) {
        // At rest the key's body (glow, ground, border) comes from a picture kept per size, state
        // and pixel ratio; only the label is drawn each time (it never touches the border). The
        // picture lies on whole device pixels, the key inside it at its sub-pixel place.
        const qreal dpr = raster->dpr;
        const qreal rand = Bildspeicher::ganzePixel(ueberstand(r.size()), dpr);
        const qreal dx = raster->rest.x(), dy = raster->rest.y();
        // Focus and the enabled state are left out: the ring and the label, which are all they
        // affect, are drawn outside the picture. The sub-pixel offsets are in it because they
        // alter the smoothed edges.
        const QString schluessel = QString::asprintf("taste|%g|%g|%g|%d|%g|%g|%g", r.width(), r.height(), radius,
                                                     int(z.an), dpr, dx, dy);
        // The extra point makes room for the key's sub-pixel shift towards the right and the
        // bottom.
        const QSizeF aussen(r.width() + 2 * rand + 1, r.height() + 2 * rand + 1);
        const QImage bild = Bildspeicher::bild(schluessel, aussen, dpr, [&](QPainter& q) {
            maleKoerper(q, QRectF(rand + dx, rand + dy, r.width(), r.height()), z, radius, {});
        });
        // The margin is a whole number of device pixels, so the picture still starts on one.
        // Inside it the key sits at margin plus rest, which brings it back exactly to the corner
        // of `r`.
        p.drawImage(raster->ursprung - QPointF(rand, rand), bild);
        if (inhalt)
            inhalt(p, r, beschriftungsFarbe(z));
        Fokusrahmen::umRechteck(p, r, radius, t);
        return;
    }
    if (!z.gedrueckt) {
        maleKoerper(p, r, z, radius, inhalt);
        Fokusrahmen::umRechteck(p, r, radius, t);
        return;
    }
    // Pressed: the key as drawn is brightened, which needs it as an image first; the focus ring
    // around it stays as it is.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const qreal rand = ueberstand(r.size());
    const QRectF aussen = r.adjusted(-rand, -rand, rand, rand);
    QImage bild((aussen.size() * dpr).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    bild.setDevicePixelRatio(dpr);
    bild.fill(Qt::transparent);
    {
        QPainter q(&bild);
        // Moves the outer rectangle's corner to the image's origin, so that the key can be painted
        // with its usual coordinates.
        q.translate(-aussen.topLeft());
        maleKoerper(q, r, z, radius, inhalt);
    }
    // Works on the finished image, so glow, ground, label and border brighten together; the ring
    // is drawn afterwards for that reason.
    Leuchten::aufhellen(bild, aufhellung);
    p.drawImage(aussen.topLeft(), bild);
    Fokusrahmen::umRechteck(p, r, radius, t);
}

void stapeln(QList<Nachbar> nachbarn)
{
    if (nachbarn.size() < 2)
        return;
    // Least glow on top; among equals the order given.
    std::stable_sort(nachbarn.begin(), nachbarn.end(),
                     [](const Nachbar& a, const Nachbar& b) { return int(a.schein) < int(b.schein); });
    // The first widget stays where it is and each other one goes directly under its predecessor.
    // With A focused, B lit and C plain the order from the top is C, B, A.
    for (qsizetype i = 1; i < nachbarn.size(); ++i)
        nachbarn[i].widget->stackUnder(nachbarn[i - 1].widget);
    for (qsizetype i = 0; i < nachbarn.size(); ++i) {
        QWidget* w = nachbarn[i].widget;
        QRegion maske(w->rect());
        // Only widgets lower in the stack are cut out: in that example C loses the frames of B and
        // A, B loses that of A, and A stays whole. Frames are in the parent's coordinates, so one
        // at x 100 becomes 40 in a widget at x 60.
        for (qsizetype j = i + 1; j < nachbarn.size(); ++j)
            maske -= nachbarn[j].rahmen.toAlignedRect().translated(-w->pos());
        // A mask left from an earlier arrangement has to go when nothing is cut out any more.
        // Masks limit painting as well as clicks.
        if (maske != QRegion(w->rect()))
            w->setMask(maske);
        else
            w->clearMask();
    }
}

} // namespace ChromStil

namespace ZeilenStil {

QColor beschriftungsFarbe(bool an)
{
    return an ? Color::lcd : QColor(Qt::white);
}

void male(QPainter& p, const QRectF& r, bool an, bool gedrueckt, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath form = Formen::kontinuierlich(r, radius);
    // Pressed outranks current for the ground, while a current row keeps its amber border; a row
    // that is neither gets no ground.
    if (gedrueckt)
        p.fillPath(form, Color::weiss(0.25));
    else if (an)
        p.fillPath(form, Color::mitDeckkraft(Color::lcd, 0.12));
    innenKontur(p, r, radius, an ? 2.0 : 0.0, Color::lcd);
    p.restore();
}

void fokus(QPainter& p, const QRectF& r, qreal radius)
{
    Fokusrahmen::inRechteck(p, r, radius);
}

} // namespace ZeilenStil

// ---- The key as a widget ------------------------------------------------------------------------

ChromTaste::ChromTaste(QWidget* parent) : QAbstractButton(parent)
{
    // Focus comes by Tab and not by a click, so clicking a key does not take the focus from
    // another control.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    m_fokusAnimation.setDuration(ChromStil::fokusDauerMs);
    m_fokusAnimation.setEasingCurve(QEasingCurve::OutCubic);
    // The animation is the one place that changes `m_fokus`, so the ring's opacity moves in steps
    // that each ask for a repaint.
    connect(&m_fokusAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& wert) {
        m_fokus = wert.toReal();
        update();
    });
    // The focused look follows the keyboard: it comes with Tab and goes with a click.
    connect(&Tastaturfokus::shared(), &Tastaturfokus::sichtbarChanged, this, &ChromTaste::fokusFolgen);
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void ChromTaste::setzeAn(bool an)
{
    if (an == m_an)
        return;
    m_an = an;
    update();
    // Has to follow the assignment, since the check reads `m_an`.
    scheinPruefen();
}

ChromStil::Schein ChromTaste::schein() const
{
    return m_schein;
}

void ChromTaste::scheinPruefen()
{
    using L = ChromStil::Schein;
    // Focus outranks the light: switching a key on or off while its ring shows changes nothing
    // here and sends no signal.
    const L neu = Tastaturfokus::zeigt(this) ? L::fokus : (m_an ? L::an : L::keins);
    if (neu == m_schein)
        return;
    m_schein = neu;
    emit scheinGeaendert();
}

void ChromTaste::setzeRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
}

void ChromTaste::setzeBeschriftung(Beschriftung inhalt)
{
    // Unnamed labels are always taken over, because nothing tells whether two of them draw the
    // same.
    if (!inhalt.was.isEmpty() && inhalt.was == m_inhalt.was)
        return;
    m_inhalt = std::move(inhalt);
    update();
}

void ChromTaste::platziere(const QRectF& rahmen)
{
    m_rahmen = rahmen;
    const qreal rand = ChromStil::ueberstand(rahmen.size());
    // Widgets sit on whole points, so the outer rectangle is widened to them and the difference
    // kept as the offset. A frame at 10.5 with a margin of 9 starts at 1.5, the widget at 1, and
    // the frame inside it at 9.5.
    const QRect aussen = rahmen.adjusted(-rand, -rand, rand, rand).toAlignedRect();
    m_versatz = rahmen.topLeft() - QPointF(aussen.topLeft());
    setGeometry(aussen);
    update();
}

QRectF ChromTaste::innen() const
{
    return QRectF(m_versatz, m_rahmen.size());
}

TastenZustand ChromTaste::zustand() const
{
    return TastenZustand{m_an, isDown(), m_fokus, isEnabled()};
}

ChromTaste::Stand ChromTaste::stand() const
{
    // A copy of everything the painting needs. `maleStand` is static and reads only this, so it
    // can run away from the widget's thread.
    return Stand{innen(), zustand(), m_radius, m_inhalt};
}

void ChromTaste::maleStand(QPainter& p, const Stand& s)
{
    ChromStil::male(p, s.innen, s.zustand, s.radius, s.inhalt);
}

void ChromTaste::zeichneVoraus()
{
    // An unnamed label may read changing data, which does not belong on a helper thread, and
    // comparing snapshots could not notice the change. A key with no label at all passes.
    if (m_inhalt && m_inhalt.was.isEmpty())
        return;
    m_vorbild.starte(stand(), size(), devicePixelRatioF(), &maleStand);
}

void ChromTaste::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Stand s = stand();
    // Falls back to painting the snapshot here when no picture drawn ahead could be shown for this
    // state, size and pixel ratio.
    if (!m_vorbild.zeige(p, s, size(), devicePixelRatioF()))
        maleStand(p, s);
}

bool ChromTaste::hitButton(const QPoint& punkt) const
{
    // The margin around the frame belongs to the widget but must not press the key.
    return innen().contains(punkt);
}

void ChromTaste::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        // Presses the key and releases it a moment later, so the pressed look is seen. Space is
        // left to the base class.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void ChromTaste::focusInEvent(QFocusEvent* e)
{
    QAbstractButton::focusInEvent(e);
    fokusFolgen();
}

void ChromTaste::focusOutEvent(QFocusEvent* e)
{
    QAbstractButton::focusOutEvent(e);
    fokusFolgen();
}

void ChromTaste::fokusFolgen()
{
    // Comes before the early return and does not wait for the fade: stacking follows the new focus
    // at once.
    scheinPruefen();
    const qreal ziel = Tastaturfokus::zeigt(this) ? 1.0 : 0.0;
    // A running fade is judged by its target, a resting one by its value, so repeated calls for
    // the same goal do not restart it.
    if (ziel == (m_fokusAnimation.state() == QAbstractAnimation::Running ? m_fokusAnimation.endValue().toReal() : m_fokus))
        return;
    m_fokusAnimation.stop();
    // Starts from the present value to avoid a jump: if focus goes when the ring is at 0.4, it
    // fades from 0.4 to 0.
    m_fokusAnimation.setStartValue(m_fokus);
    m_fokusAnimation.setEndValue(ziel);
    m_fokusAnimation.start();
}

#include "moc_ChromStil.cpp"
