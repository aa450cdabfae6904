#include "ansicht/Oberflaeche.h"

#include "ansicht/Bildspeicher.h"
#include "ansicht/Formen.h"
#include "ansicht/Leuchten.h"
#include "ansicht/Palette.h"
#include "plattform/Schriften.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMutex>
#include <QMutexLocker>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

namespace Rillen {

QImage streifen(qreal hoehe, qreal abstand, qreal dpr)
{
    // Every row of the pattern is one colour across the whole width: it is drawn one pixel wide and
    // then widened. A fill repeating it sideways copies one pattern row at a time, so a one-pixel
    // pattern would be laid pixel by pixel.
    constexpr int breite = 128;
    const int pixel = std::max(1, int(std::ceil(hoehe * dpr)));
    QImage spalte(1, pixel, QImage::Format_ARGB32_Premultiplied);
    spalte.setDevicePixelRatio(dpr);
    {
        QPainter q(&spalte);
        q.setRenderHint(QPainter::Antialiasing);
        const qreal w = 1.0 / dpr;
        q.fillRect(QRectF(0, 0, w, pixel / dpr), Color::weiss(0.05));
        if (hoehe > 2 && abstand > 0) {
            for (qreal y = 2; hoehe > y; y += abstand) {
                q.fillRect(QRectF(0, y, w, 0.24 * abstand), Color::weiss(0.24));
                q.fillRect(QRectF(0, y + 0.24 * abstand, w, 0.2 * abstand), Qt::black);
            }
        }
    }
    QImage bild(breite, pixel, QImage::Format_ARGB32_Premultiplied);
    bild.setDevicePixelRatio(dpr);
    for (int y = 0; y < pixel; ++y) {
        const QRgb farbe = reinterpret_cast<const QRgb*>(spalte.constScanLine(y))[0];
        QRgb* zeile = reinterpret_cast<QRgb*>(bild.scanLine(y));
        std::fill(zeile, zeile + breite, farbe);
    }
    return bild;
}

void male(QPainter& p, const QRectF& b, qreal abstand)
{
    // The strip stretched over the rectangle.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QImage s = streifen(b.height(), abstand, dpr);
    p.save();
    p.setClipRect(b, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(b.left(), b.top(), b.width(), s.height() / dpr), s);
    p.restore();
}

} // namespace Rillen

namespace Griff {

int breite(qreal platz)
{
    return std::max(schmalstens, int(std::floor(platz)));
}

int mindestLaenge(qreal takt, int spur)
{
    const int wunsch = std::max(kuerzestens, int(std::ceil(3 * takt)));
    return std::max(0, std::min(wunsch, spur / 2));
}

} // namespace Griff

namespace {

// A brush's linear gradient as a style sheet's, its stops as they are.
QString stilVerlauf(const QBrush& pinsel)
{
    const auto* g = static_cast<const QLinearGradient*>(pinsel.gradient());
    QString text = QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0");
    for (const QGradientStop& stopp : g->stops())
        text += QStringLiteral(", stop:%1 %2").arg(stopp.first).arg(stopp.second.name());
    return text + QLatin1Char(')');
}

} // namespace

void schlankeLeiste(QScrollBar* leiste, int breite, int mindestLaenge)
{
    const QRectF quer(0, 0, 1, 1); // the style sheet spreads the gradient over the thumb
    const QString stil =
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; border: none; }"
                       "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: %4px; }"
                       "QScrollBar::handle:vertical:hover { background: %5; }"
                       "QScrollBar::handle:vertical:pressed { background: %6; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none;"
                       " background: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(breite)
            .arg(stilVerlauf(Chrom::griff(quer)))
            .arg(breite / 2)
            .arg(mindestLaenge)
            .arg(stilVerlauf(Chrom::griff(quer, 0.07)))
            .arg(stilVerlauf(Chrom::griff(quer, 0.14)));
    // A new style sheet restyles the bar: only when something changed.
    if (leiste->styleSheet() != stil)
        leiste->setStyleSheet(stil);
}

void innenKontur(QPainter& p, const QRectF& b, qreal radius, qreal breite, const QBrush& pinsel)
{
    if (breite <= 0)
        return;
    const qreal h = breite / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(pinsel, breite));
    p.drawPath(Formen::kontinuierlich(b.adjusted(h, h, -h, -h), std::max<qreal>(0, radius - h)));
    p.restore();
}

namespace Kasten {

namespace {
// Whether `teil` lies wholly inside the box's outline. The same few parts of the same box are asked
// about twice a second (the position tick), and the answer costs more than the fill it saves: the
// last answers are kept, per thread.
bool innen(const QRectF& b, qreal radius, const QRectF& teil)
{
    struct Antwort
    {
        QRectF b, teil;
        qreal radius = -1;
        bool innen = false;
    };
    thread_local std::array<Antwort, 8> zuletzt;
    thread_local std::size_t naechste = 0;
    for (const Antwort& a : zuletzt) {
        if (a.radius == radius && a.b == b && a.teil == teil)
            return a.innen;
    }
    const bool drin = Formen::kontinuierlich(b, radius).contains(teil);
    zuletzt[naechste] = Antwort{b, teil, radius, drin};
    naechste = (naechste + 1) % zuletzt.size();
    return drin;
}
} // namespace

void grund(QPainter& p, const QRectF& b, const QBrush& grund, qreal radius, const QRectF& nur)
{
    // The part in whole device pixels: where all of them lie inside the outline, the antialiased
    // fill covers each fully, as a plain fill of just them does (a position tick repaints a few
    // pixels of the display, and filling the whole outline would cost more than all the rest).
    const QTransform t = p.deviceTransform();
    if (!nur.isEmpty() && grund.style() == Qt::SolidPattern && t.type() <= QTransform::TxScale) {
        const QRectF ganz = t.inverted().mapRect(QRectF(t.mapRect(nur).toAlignedRect()));
        if (innen(b, radius, ganz)) {
            p.fillRect(ganz, grund);
            return;
        }
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Formen::kontinuierlich(b, radius), grund);
    p.restore();
}

void rand(QPainter& p, const QRectF& b, qreal radius, qreal rand, const QRectF& nur)
{
    if (rand <= 0)
        return;
    const qreal r = std::max<qreal>(0, radius);
    const std::optional<Bildspeicher::Raster> raster = Bildspeicher::raster(p, b.topLeft());
    if (!raster || p.transform().type() > QTransform::TxTranslate || r <= 0) {
        innenKontur(p, b, radius, rand, Chrom::rand(b));
        return;
    }
    // Stroking the whole rounded outline with the chrome gradient is the dearest part of a box. The
    // straight parts of the border are plain rectangles in the same gradient; only the four corner
    // squares are stroked, once per size, radius, width, pixel ratio and sub-pixel position.
    // Both are counted in device pixels, so that they meet on whole pixels at every pixel ratio
    // (1.25, 1.5 …), wherever the box begins.
    const qreal s = raster->dpr;
    const QTransform t = p.deviceTransform();
    const QTransform zurueck = t.inverted();
    const QRectF d = t.mapRect(b);
    // A continuous corner reaches further along the edges than its radius.
    const int kante = int(std::ceil((r * 1.6 + rand) * s + 1));
    const QPoint o = raster->pixel;
    const int breite = int(std::floor(d.right() + 1e-6)) - o.x();
    const int hoehe = int(std::floor(d.bottom() + 1e-6)) - o.y();
    if (2 * kante + 2 > breite || 2 * kante + 2 > hoehe) {
        innenKontur(p, b, radius, rand, Chrom::rand(b));
        return;
    }
    // The straight pieces run between the corner squares on whole pixels, so nothing is drawn twice.
    // They are kept as pictures too: a gradient fill as tall as a list box is painted in slices spread
    // over helper threads, which costs more than the fill itself on a busy machine; a kept picture
    // is copied in one pass.
    const QBrush chrom = Chrom::rand(b);
    const qreal dicke = rand * s;
    const int links = o.x() + kante, rechts = o.x() + breite - kante + 1;
    const int oben = o.y() + kante, unten = o.y() + hoehe - kante + 1;
    const QPointF rest = d.topLeft() - QPointF(o);
    const QRectF stuecke[] = {QRectF(links, d.top(), rechts - links, dicke), QRectF(links, d.bottom() - dicke, rechts - links, dicke),
                              QRectF(d.left(), oben, dicke, unten - oben), QRectF(d.right() - dicke, oben, dicke, unten - oben)};
    // Four squares side by side: top-left, top-right, bottom-left, bottom-right; each `kante` pixels.
    const qreal k = kante / s;
    const QList<QPoint> ecken{QPoint(0, 0), QPoint(breite - kante + 1, 0), QPoint(0, hoehe - kante + 1),
                              QPoint(breite - kante + 1, hoehe - kante + 1)};
    if (!nur.isEmpty()) {
        // A part away from the border (a position tick inside the box) needs none of it.
        const QRectF teil = t.mapRect(nur);
        const auto trifft = [&](const QRectF& stueck) { return stueck.intersects(teil); };
        const bool gebraucht = std::any_of(std::begin(stuecke), std::end(stuecke), trifft)
            || std::any_of(ecken.cbegin(), ecken.cend(),
                           [&](const QPoint& e) { return trifft(QRectF(QPointF(o + e), QSizeF(kante, kante))); });
        if (!gebraucht)
            return;
    }
    const QString schluessel = QString::asprintf("kasten|%g|%g|%g|%g|%g|%g|%g", b.width(), b.height(), radius, rand, s,
                                                 rest.x(), rest.y());
    for (int i = 0; i < 4; ++i) {
        // In device pixels from the box's first whole pixel, which the key fixes.
        const QRect ganz = stuecke[i].toAlignedRect();
        const QString name = schluessel + QString::asprintf("|%d|%d", i, int(p.renderHints()));
        const QImage stueck = Bildspeicher::bild(name, QSizeF(ganz.size()) / s, s,
                                                  [&](QPainter& q) {
                                                      q.setRenderHints(p.renderHints());
                                                      q.setPen(Qt::NoPen);
                                                      q.setTransform(t * QTransform::fromTranslate(-ganz.x(), -ganz.y())
                                                                     * QTransform::fromScale(1 / s, 1 / s));
                                                      q.fillRect(zurueck.mapRect(stuecke[i]), chrom);
                                                  });
        p.drawImage(QRectF(zurueck.map(QPointF(ganz.topLeft())), QSizeF(ganz.size()) / s), stueck, QRectF(QPointF(), QSizeF(ganz.size())));
    }

    const QImage bild = Bildspeicher::bild(schluessel, QSizeF(4 * k, k), s, [&](QPainter& q) {
        const QRectF innen(rest.x() / s, rest.y() / s, b.width(), b.height());
        for (int i = 0; i < 4; ++i) {
            q.save();
            q.setClipRect(QRectF(i * k, 0, k, k));
            q.translate((i * kante - ecken[i].x()) / s, -ecken[i].y() / s);
            innenKontur(q, innen, radius, rand, Chrom::rand(innen));
            q.restore();
        }
    });
    for (int i = 0; i < 4; ++i)
        p.drawImage(QRectF(zurueck.map(QPointF(o + ecken[i])), QSizeF(k, k)), bild, QRectF(i * kante, 0, kante, kante));
}

} // namespace Kasten

// ---- Front plate ------------------------------------------------------------------------------

Frontplatte::Frontplatte(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void Frontplatte::setzeF(qreal f)
{
    if (f == m_f)
        return;
    m_f = f;
    m_zwischen = QImage();
    update();
}

void Frontplatte::male(QPainter& p, const QRectF& b, qreal f)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Formen::kontinuierlich(b, 22 * f), Chrom::rahmen(b));
    const QRectF innen = b.adjusted(7 * f, 7 * f, -7 * f, -7 * f);
    const QPainterPath feld = Formen::kontinuierlich(innen, 15 * f);
    // The grooves fill the panel's outline as a pattern that repeats sideways (no clipping to the
    // rounded outline, which is slow for a window-sized shape).
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QBrush rillen(Rillen::streifen(innen.height(), 5 * f, dpr));
    rillen.setTransform(QTransform::fromTranslate(0, innen.top()));
    p.fillPath(feld, rillen);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(feld);
    p.restore();
}

void Frontplatte::maleStand(QPainter& p, const Stand& s)
{
    male(p, QRectF(QPointF(0, 0), QSizeF(s.groesse)), s.f);
}

void Frontplatte::zeichneVoraus()
{
    const qreal dpr = devicePixelRatioF();
    if (m_zwischen.size() == (QSizeF(size()) * dpr).toSize() && m_zwischen.devicePixelRatio() == dpr)
        return;
    m_vorbild.starte(Stand{m_f, size()}, size(), dpr, &maleStand);
}

void Frontplatte::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixel = (QSizeF(size()) * dpr).toSize();
    QPainter p(this);
    auto passt = [&] { return m_zwischen.size() == pixel && m_zwischen.devicePixelRatio() == dpr; };
    if (!passt()) {
        // The plate drawn ahead on a helper thread is the picture kept from now on.
        if (std::optional<QImage> vorab = m_vorbild.nimm(p, Stand{m_f, size()}, size(), dpr))
            m_zwischen = std::move(*vorab);
    }
    if (passt()) {
        p.drawImage(QPointF(0, 0), m_zwischen);
        return;
    }
    // The plate is kept as a picture of the window's size, but the first paint at a size draws it
    // straight away: making a window-sized picture (fresh memory, a page at a time) takes longer
    // than drawing the plate once, and the frame should not wait for it. The picture is made right
    // after that paint.
    male(p, QRectF(QPointF(0, 0), QSizeF(size())), m_f);
    if (!m_zwischenGeplant) {
        m_zwischenGeplant = true;
        QTimer::singleShot(0, this, [this] {
            m_zwischenGeplant = false;
            const qreal jetzt = devicePixelRatioF();
            m_zwischen = QImage((QSizeF(size()) * jetzt).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_zwischen.setDevicePixelRatio(jetzt);
            m_zwischen.fill(Qt::transparent);
            QPainter q(&m_zwischen);
            male(q, QRectF(QPointF(0, 0), QSizeF(size())), m_f);
        });
    }
}

// ---- Logo lettering ---------------------------------------------------------------------------

namespace {

// The two words as outlines at their exact (fractional) size, the first one's baseline at y = 0.
struct Worte
{
    QPainterPath klangor;
    QPainterPath mp3;
    qreal breite = 0;
    qreal oberlaenge = 0; // the line's ascent and descent at this size
    qreal unterlaenge = 0;
};

Worte worteBauen(qreal f);

// The outlines for the last few f (layout asks for the size on every pass; any thread).
Worte worte(qreal f)
{
    static QMutex sperre;
    static QList<std::pair<qreal, Worte>> zuletzt;
    QMutexLocker gesperrt(&sperre);
    for (const auto& [schon, w] : zuletzt) {
        if (schon == f)
            return w;
    }
    Worte w = worteBauen(f);
    zuletzt.prepend({f, w});
    if (zuletzt.size() > 4)
        zuletzt.removeLast();
    return w;
}

// The two words' outlines at 100 px, the first one's baseline at y = 0, with the line's ascent and
// descent. Outlines of text take a millisecond to make, so they are made once and scaled to every f;
// on any thread (the first to ask makes them, the others wait).
struct Grundformen
{
    QPainterPath klangor;
    QPainterPath mp3;
    qreal oberlaenge = 0;
    qreal unterlaenge = 0;
};
constexpr qreal grundGroesse = 100;
constexpr qreal zugGroesse = 19; // the lettering's face size at f = 1

const Grundformen& grundformen()
{
    static const Grundformen g = [] {
        Grundformen neu;
        QFont schwer = Schriften::rund(grundGroesse, QFont::ExtraBold);
        QFont schwarz = Schriften::rund(grundGroesse, QFont::Black);
        // 1.5 points between the letters at every f.
        schwarz.setLetterSpacing(QFont::AbsoluteSpacing, 1.5 * grundGroesse / zugGroesse);
        neu.klangor.addText(0, 0, schwer, QStringLiteral("klangor"));
        neu.mp3.addText(0, 0, schwarz, QStringLiteral("MP3"));
        const QFontMetricsF m(schwer);
        neu.oberlaenge = m.ascent();
        neu.unterlaenge = m.descent();
        return neu;
    }();
    return g;
}

Worte worteBauen(qreal f)
{
    const Grundformen& g = grundformen();
    const qreal massstab = zugGroesse * f / grundGroesse;
    QTransform t;
    t.scale(massstab, massstab);
    Worte w;
    w.oberlaenge = g.oberlaenge * massstab;
    w.unterlaenge = g.unterlaenge * massstab;
    w.klangor = t.map(g.klangor);
    const qreal links = w.klangor.boundingRect().left();
    w.klangor.translate(-links, 0);
    const qreal abstand = 6 * f;
    const qreal klangorBreite = w.klangor.boundingRect().right();
    w.mp3 = t.map(g.mp3);
    w.mp3.translate(klangorBreite + abstand - w.mp3.boundingRect().left(), 0);
    w.breite = w.mp3.boundingRect().right();
    return w;
}

} // namespace

Schriftzug::Schriftzug(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void Schriftzug::setzeF(qreal f)
{
    if (f == m_f)
        return;
    m_f = f;
    updateGeometry();
    update();
}

void Schriftzug::formenVorbereiten()
{
    grundformen();
}

QSizeF Schriftzug::groesse(qreal f)
{
    return QSizeF(worte(f).breite + 2 * 14 * f, 36 * f);
}

QSize Schriftzug::sizeHint() const
{
    return groesse(m_f).toSize();
}

namespace {

// Outlines, glows and shadow make the lettering costly to draw: it is drawn once per f and pixel
// ratio into a picture with room for the glows around it.
void maleSchriftzug(QPainter& p, QPointF ort, qreal f);

} // namespace

void Schriftzug::male(QPainter& p, QPointF ort, qreal f)
{
    if (p.transform().type() > QTransform::TxTranslate) {
        maleSchriftzug(p, ort, f); // a picture would blur under scaling
        return;
    }
    const std::optional<Bildspeicher::Raster> raster = Bildspeicher::raster(p, ort);
    if (!raster) {
        maleSchriftzug(p, ort, f);
        return;
    }
    // On whole device pixels, the lettering at its sub-pixel place inside the picture.
    const qreal dpr = raster->dpr;
    const qreal rand = Bildspeicher::ganzePixel(Leuchten::reichweite(4 * f) + 4, dpr);
    const QPointF rest = raster->rest;
    const QSizeF g = groesse(f);
    const QImage bild = Bildspeicher::bild(QString::asprintf("schriftzug|%g|%g|%g|%g", f, dpr, rest.x(), rest.y()),
                                            QSizeF(g.width() + 2 * rand + 1, g.height() + 2 * rand + 1), dpr,
                                            [&](QPainter& q) { maleSchriftzug(q, QPointF(rand, rand) + rest, f); });
    p.drawImage(raster->ursprung - QPointF(rand, rand), bild);
}

namespace {

void maleSchriftzug(QPainter& p, QPointF ort, qreal f)
{
    const Worte w = worte(f);
    const QRectF platte(ort, QSizeF(w.breite + 28 * f, 36 * f));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient grund(platte.topLeft(), platte.bottomLeft());
    grund.setColorAt(0, Color::weiss(0.02));
    grund.setColorAt(1, Color::weiss(0.14));
    p.fillPath(Formen::kontinuierlich(platte, 9 * f), grund);
    innenKontur(p, platte, 9 * f, 2 * f, Chrom::rand(platte));

    // Both words share one baseline; their line (ascent over descent) is centred in the plate.
    const qreal grundlinie = platte.center().y() + (w.oberlaenge - w.unterlaenge) / 2;
    const QPointF versatz(platte.left() + 14 * f, grundlinie);
    QPainterPath klangor = w.klangor.translated(versatz);
    QPainterPath mp3 = w.mp3.translated(versatz);

    // Shadows and glow: rendered from the outlines at the painter's pixel ratio.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    auto schattenVon = [&](const QPainterPath& form, const QColor& farbe, qreal radius, QPointF verschiebung) {
        const QRectF r = form.boundingRect();
        QImage maske((r.size() * dpr).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        maske.setDevicePixelRatio(dpr);
        maske.fill(Qt::transparent);
        QPainter m(&maske);
        m.setRenderHint(QPainter::Antialiasing);
        m.translate(-r.topLeft());
        m.fillPath(form, Qt::black);
        m.end();
        const QImage s = Leuchten::schatten(maske, farbe, radius);
        const qreal rand = std::ceil(Leuchten::reichweite(radius) * dpr) / dpr;
        p.drawImage(r.topLeft() + verschiebung - QPointF(rand, rand), s);
    };
    schattenVon(klangor, Qt::black, 1, QPointF(0, 1.5));
    schattenVon(mp3, Color::mitDeckkraft(Color::lcd, 0.8), 4 * f, QPointF(0, 0));

    QLinearGradient chrom(QPointF(0, klangor.boundingRect().top()), QPointF(0, klangor.boundingRect().bottom()));
    chrom.setColorAt(0, Color::weiss(1.0));
    chrom.setColorAt(0.5, Color::weiss(0.62));
    chrom.setColorAt(1, Color::weiss(0.95));
    p.fillPath(klangor, chrom);
    p.fillPath(mp3, Color::lcd);
    p.restore();
}

} // namespace

void Schriftzug::maleStand(QPainter& p, const Stand& s)
{
    const QSizeF g = groesse(s.f);
    male(p, QPointF((s.groesse.width() - g.width()) / 2, (s.groesse.height() - g.height()) / 2), s.f);
}

void Schriftzug::zeichneVoraus()
{
    m_vorbild.starte(Stand{m_f, size()}, size(), devicePixelRatioF(), &maleStand);
}

void Schriftzug::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Stand s{m_f, size()};
    if (!m_vorbild.zeige(p, s, size(), devicePixelRatioF()))
        maleStand(p, s);
}

#include "moc_Oberflaeche.cpp"
