#include "ansicht/Symbole.h"

#include "ansicht/Bildspeicher.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPainterPathStroker>
#include <QTransform>

#include <array>
#include <cmath>
#include <map>
#include <numbers>

namespace {

// Each symbol is described in em units (1 = the font size), centred on the origin, y downwards.
// Shapes are built at 1000 units to the em: combining outlines turns curves into line segments, and
// at that scale the segments are far below a pixel at any size the surface uses.
constexpr qreal einheit = 1000.0;

QPainterPath gross(const QPainterPath& p)
{
    QPainterPath g = QTransform::fromScale(einheit, einheit).map(p);
    g.setFillRule(Qt::WindingFill);
    return g;
}

// A symbol is drawn as parts: outlines that are filled, lines that are stroked, or both (a filled
// outline stroked round its edge has rounded corners). Drawing the parts one after another needs no
// combining of outlines, which is what made building a symbol expensive.
struct Teil
{
    QPainterPath pfad;       // in units
    qreal strich = 0;        // stroke width in units; 0: none
    bool fuellen = true;
    Qt::PenCapStyle ende = Qt::RoundCap;
};

struct Form
{
    QList<Teil> teile;
    Form united(const Form& andere) const
    {
        Form f = *this;
        f.teile += andere.teile;
        return f;
    }
};

constexpr std::array<std::pair<Symbol, const char*>, 16> namen{{
    {Symbol::playFill, "play.fill"},
    {Symbol::pauseFill, "pause.fill"},
    {Symbol::shuffle, "shuffle"},
    {Symbol::backwardFill, "backward.fill"},
    {Symbol::forwardFill, "forward.fill"},
    {Symbol::repeat, "repeat"},
    {Symbol::repeat1, "repeat.1"},
    {Symbol::musicNote, "music.note"},
    {Symbol::musicNoteList, "music.note.list"},
    {Symbol::folderFill, "folder.fill"},
    {Symbol::trayFullFill, "tray.full.fill"},
    {Symbol::chevronLeft, "chevron.left"},
    {Symbol::speakerWave2Fill, "speaker.wave.2.fill"},
    {Symbol::listBullet, "list.bullet"},
    {Symbol::gearshapeFill, "gearshape.fill"},
    {Symbol::arrowClockwise, "arrow.clockwise"},
}};

// Stroke width in em for a weight: as a font's stems grow from regular to black.
qreal strich(QFont::Weight gewicht)
{
    const qreal t = std::clamp((int(gewicht) - 400) / 500.0, -0.6, 1.0);
    return 0.078 + 0.06 * t;
}

Form gestrichen(const QPainterPath& linie, qreal breite, Qt::PenCapStyle ende = Qt::RoundCap)
{
    return Form{{Teil{gross(linie), breite * einheit, false, ende}}};
}

// A filled polygon whose corners are rounded by `rund` em.
Form rundesVieleck(const QPolygonF& ecken, qreal rund)
{
    QPainterPath p;
    p.addPolygon(ecken);
    p.closeSubpath();
    return Form{{Teil{gross(p), rund * einheit, true, Qt::RoundCap}}};
}

Form flaeche(const QPainterPath& p)
{
    return Form{{Teil{gross(p), 0, true, Qt::RoundCap}}};
}

Form rundesRechteck(const QRectF& r, qreal radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return flaeche(p);
}

Form ellipse(QPointF mitte, qreal rx, qreal ry)
{
    QPainterPath p;
    p.addEllipse(mitte, rx, ry);
    return flaeche(p);
}

// A filled arrowhead with its tip at `spitze`, pointing along `richtung` (radians, screen angles).
Form pfeilspitze(QPointF spitze, qreal richtung, qreal laenge, qreal breite)
{
    const QPointF vor(std::cos(richtung), std::sin(richtung));
    const QPointF quer(-vor.y(), vor.x());
    const QPointF basis = spitze - vor * laenge;
    return rundesVieleck(QPolygonF{spitze, basis + quer * (breite / 2), basis - quer * (breite / 2)}, 0.03);
}

Form dreieck(qreal links, qreal rechts, qreal halbeHoehe, bool nachRechts)
{
    const QPolygonF e = nachRechts
        ? QPolygonF{QPointF(links, -halbeHoehe), QPointF(rechts, 0), QPointF(links, halbeHoehe)}
        : QPolygonF{QPointF(rechts, -halbeHoehe), QPointF(links, 0), QPointF(rechts, halbeHoehe)};
    return rundesVieleck(e, 0.07);
}

Form note(QPointF kopf, qreal hals, qreal w, bool fahne)
{
    QPainterPath k;
    k.addEllipse(QPointF(0, 0), 0.16, 0.12);
    Form p = flaeche(QTransform().translate(kopf.x(), kopf.y()).rotate(-22).map(k));
    // The stem rises from the head's right edge.
    const qreal x = kopf.x() + 0.15;
    QPainterPath stiel;
    stiel.addRect(QRectF(x - w * 0.9, hals, w * 0.9, kopf.y() - hals));
    p = p.united(flaeche(stiel));
    if (fahne) {
        QPainterPath f;
        f.moveTo(x - w * 0.45, hals + w * 0.3);
        f.cubicTo(x + 0.04, hals + 0.1, x + 0.22, hals + 0.14, x + 0.17, hals + 0.34);
        p = p.united(gestrichen(f, w * 1.1));
    }
    return p;
}

// The looped arrow of "repeat", its bars reaching `halb` em either side of the centre.
Form schleife(qreal halb, qreal w)
{
    QPainterPath a;
    a.moveTo(-halb, 0.04);
    a.lineTo(-halb, -0.08);
    a.quadTo(-halb, -0.22, -halb + 0.14, -0.22);
    a.lineTo(halb - 0.14, -0.22);
    QPainterPath b;
    b.moveTo(halb, -0.04);
    b.lineTo(halb, 0.08);
    b.quadTo(halb, 0.22, halb - 0.14, 0.22);
    b.lineTo(-halb + 0.14, 0.22);
    Form p = gestrichen(a, w).united(gestrichen(b, w));
    p = p.united(pfeilspitze(QPointF(halb + 0.04, -0.22), 0, 0.2, 0.26));
    return p.united(pfeilspitze(QPointF(-halb - 0.04, 0.22), std::numbers::pi, 0.2, 0.26));
}

Form zeichne(Symbol s, QFont::Weight gewicht)
{
    const qreal w = strich(gewicht);
    Form p;
    switch (s) {
    case Symbol::playFill:
        return dreieck(-0.3, 0.36, 0.37, true);
    case Symbol::pauseFill:
        return rundesRechteck(QRectF(-0.27, -0.36, 0.19, 0.72), 0.05)
            .united(rundesRechteck(QRectF(0.08, -0.36, 0.19, 0.72), 0.05));
    case Symbol::backwardFill:
        return dreieck(-0.48, 0.0, 0.28, false).united(dreieck(-0.02, 0.46, 0.28, false));
    case Symbol::forwardFill:
        return dreieck(-0.46, 0.02, 0.28, true).united(dreieck(0.0, 0.48, 0.28, true));
    case Symbol::shuffle: {
        QPainterPath a;
        a.moveTo(-0.46, -0.22);
        a.lineTo(-0.24, -0.22);
        a.cubicTo(0.0, -0.22, 0.02, 0.22, 0.26, 0.22);
        a.lineTo(0.32, 0.22);
        QPainterPath b;
        b.moveTo(-0.46, 0.22);
        b.lineTo(-0.24, 0.22);
        b.cubicTo(0.0, 0.22, 0.02, -0.22, 0.26, -0.22);
        b.lineTo(0.32, -0.22);
        p = gestrichen(a, w).united(gestrichen(b, w));
        p = p.united(pfeilspitze(QPointF(0.48, 0.22), 0, 0.2, 0.26));
        return p.united(pfeilspitze(QPointF(0.48, -0.22), 0, 0.2, 0.26));
    }
    case Symbol::repeat:
        return schleife(0.42, w);
    case Symbol::repeat1: {
        // A narrower loop of "repeat", whole, with a "1" as tall as the arrows reach standing beside
        // it: nothing of the loop is cut away for the figure, and the figure keeps the height that
        // makes it legible at the smallest key.
        p = schleife(0.3, w);
        for (Teil& t : p.teile)
            t.pfad.translate(-0.15 * einheit, 0);
        const qreal e = w * 0.85; // the figure's stroke
        const qreal x = 0.44, oben = -0.29, unten = 0.29;
        QPainterPath eins;
        eins.moveTo(x - 0.1, oben + 0.09);
        eins.lineTo(x, oben);
        eins.lineTo(x, unten);
        return p.united(gestrichen(eins, e, Qt::FlatCap));
    }
    case Symbol::musicNote:
        return note(QPointF(-0.1, 0.27), -0.4, w, true);
    case Symbol::musicNoteList: {
        for (const auto& [y, bis] : {std::pair{-0.3, 0.1}, {-0.08, 0.1}, {0.14, -0.14}}) {
            QPainterPath l;
            l.moveTo(-0.44, y);
            l.lineTo(bis, y);
            p = p.united(gestrichen(l, w));
        }
        return p.united(note(QPointF(0.1, 0.26), -0.34, w, true));
    }
    case Symbol::folderFill: {
        QPainterPath reiter;
        reiter.moveTo(-0.5, -0.18);
        reiter.lineTo(-0.5, -0.3);
        reiter.quadTo(-0.5, -0.36, -0.44, -0.36);
        reiter.lineTo(-0.16, -0.36);
        reiter.lineTo(-0.06, -0.26);
        reiter.lineTo(-0.06, -0.18);
        reiter.closeSubpath();
        return flaeche(reiter).united(rundesRechteck(QRectF(-0.5, -0.27, 1.0, 0.62), 0.08));
    }
    case Symbol::trayFullFill: {
        QPainterPath schale;
        schale.moveTo(-0.5, 0.0);
        schale.lineTo(-0.2, 0.0);
        schale.lineTo(-0.16, 0.1);
        schale.lineTo(0.16, 0.1);
        schale.lineTo(0.2, 0.0);
        schale.lineTo(0.5, 0.0);
        schale.lineTo(0.5, 0.3);
        schale.quadTo(0.5, 0.38, 0.42, 0.38);
        schale.lineTo(-0.42, 0.38);
        schale.quadTo(-0.5, 0.38, -0.5, 0.3);
        schale.closeSubpath();
        return flaeche(schale)
            .united(rundesRechteck(QRectF(-0.3, -0.36, 0.6, 0.1), 0.03))
            .united(rundesRechteck(QRectF(-0.38, -0.2, 0.76, 0.1), 0.03));
    }
    case Symbol::chevronLeft: {
        QPainterPath c;
        c.moveTo(0.1, -0.36);
        c.lineTo(-0.16, 0.0);
        c.lineTo(0.1, 0.36);
        return gestrichen(c, w * 1.2);
    }
    case Symbol::speakerWave2Fill: {
        p = rundesVieleck(QPolygonF{QPointF(-0.42, -0.13), QPointF(-0.28, -0.13), QPointF(-0.02, -0.36),
                                    QPointF(-0.02, 0.36), QPointF(-0.28, 0.13), QPointF(-0.42, 0.13)},
                          0.05);
        for (const qreal r : {0.2, 0.38}) {
            QPainterPath bogen;
            const QRectF kreis(0.0 - r, -r, 2 * r, 2 * r);
            bogen.arcMoveTo(kreis, 42);
            bogen.arcTo(kreis, 42, -84);
            p = p.united(gestrichen(bogen, w));
        }
        return p;
    }
    case Symbol::listBullet: {
        for (const qreal y : {-0.28, 0.0, 0.28}) {
            const Form punkt = ellipse(QPointF(-0.4, y), 0.075, 0.075);
            QPainterPath linie;
            linie.moveTo(-0.18, y);
            linie.lineTo(0.5, y);
            p = p.united(punkt).united(gestrichen(linie, w));
        }
        return p;
    }
    case Symbol::gearshapeFill: {
        // Eight teeth with rounded tips round a disc, and a hole in the middle.
        QPolygonF ecken;
        constexpr int zaehne = 8;
        for (int i = 0; i < zaehne; ++i) {
            const qreal mitte = i * 2 * std::numbers::pi / zaehne;
            for (const auto& [versatz, r] : {std::pair{-0.3, 0.35}, {-0.17, 0.465}, {0.17, 0.465}, {0.3, 0.35}}) {
                const qreal a = mitte + versatz * 2 * std::numbers::pi / zaehne / 2;
                ecken << QPointF(r * std::cos(a), r * std::sin(a));
            }
        }
        // The disc with its hole is filled by the odd-even rule; the teeth's outline alone is
        // stroked to round their corners.
        QPainterPath scheibe;
        scheibe.addPolygon(ecken);
        scheibe.closeSubpath();
        QPainterPath mitLoch = scheibe;
        mitLoch.addEllipse(QPointF(0, 0), 0.15, 0.15);
        QPainterPath lochGross = gross(mitLoch);
        lochGross.setFillRule(Qt::OddEvenFill);
        return Form{{Teil{lochGross, 0, true, Qt::RoundCap}, Teil{gross(scheibe), 0.05 * einheit, false, Qt::RoundCap}}};
    }
    case Symbol::arrowClockwise: {
        // From the upper right round the bottom and the left to the top, where the head points right.
        const qreal r = 0.36;
        const QRectF kreis(-r, -r + 0.04, 2 * r, 2 * r);
        QPainterPath bogen;
        bogen.arcMoveTo(kreis, 55);
        bogen.arcTo(kreis, 55, 300);
        p = gestrichen(bogen, w);
        QPointF oben;
        {
            QPainterPath h;
            h.arcMoveTo(kreis, 95);
            oben = h.currentPosition();
        }
        return p.united(pfeilspitze(oben + QPointF(0.17, 0), 0, 0.22, 0.28));
    }
    }
    return p;
}

} // namespace

namespace Symbole {

std::optional<Symbol> ausName(QStringView name)
{
    for (const auto& [s, n] : namen) {
        if (name == QLatin1String(n))
            return s;
    }
    return std::nullopt;
}

QString name(Symbol symbol)
{
    for (const auto& [s, n] : namen) {
        if (s == symbol)
            return QLatin1String(n);
    }
    return {};
}

namespace {

// Built once per symbol and weight, on any thread. Entries stay where they are once made, so the
// reference handed out holds while others are added.
const Form& form(Symbol symbol, QFont::Weight gewicht)
{
    static QMutex sperre;
    static std::map<int, Form> zwischen;
    const int schluessel = int(symbol) * 1000 + int(gewicht);
    QMutexLocker gesperrt(&sperre);
    auto it = zwischen.find(schluessel);
    if (it == zwischen.end())
        it = zwischen.emplace(schluessel, zeichne(symbol, gewicht)).first;
    return it->second;
}

} // namespace

QPainterPath pfad(Symbol symbol, qreal schriftGroesse, QFont::Weight gewicht)
{
    // One outline of all parts: combining them costs a few milliseconds, so it is kept (any thread).
    static QMutex sperre;
    static std::map<int, QPainterPath> zwischen;
    const int schluessel = int(symbol) * 1000 + int(gewicht);
    QMutexLocker gesperrt(&sperre);
    auto it = zwischen.find(schluessel);
    if (it == zwischen.end()) {
        QPainterPath ganz;
        ganz.setFillRule(Qt::WindingFill);
        for (const Teil& t : form(symbol, gewicht).teile) {
            if (t.fuellen)
                ganz = ganz.united(t.pfad);
            if (t.strich > 0) {
                QPainterPathStroker s;
                s.setWidth(t.strich);
                s.setCapStyle(t.ende);
                s.setJoinStyle(Qt::RoundJoin);
                ganz = ganz.united(s.createStroke(t.pfad));
            }
        }
        it = zwischen.emplace(schluessel, ganz.simplified()).first;
    }
    const qreal m = schriftGroesse / einheit;
    return QTransform::fromScale(m, m).map(it->second);
}

QSizeF groesse(Symbol symbol, qreal schriftGroesse, QFont::Weight gewicht)
{
    QRectF r;
    for (const Teil& t : form(symbol, gewicht).teile) {
        const qreal h = t.strich / 2;
        r = r.united(t.pfad.boundingRect().adjusted(-h, -h, h, h));
    }
    return r.size() * (schriftGroesse / einheit);
}

namespace {

void maleDirekt(QPainter& p, Symbol symbol, QPointF mitte, qreal schriftGroesse, const QColor& farbe, QFont::Weight gewicht)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(mitte);
    const qreal m = schriftGroesse / einheit;
    p.scale(m, m);
    for (const Teil& t : form(symbol, gewicht).teile) {
        if (t.fuellen)
            p.fillPath(t.pfad, farbe);
        if (t.strich > 0)
            p.strokePath(t.pfad, QPen(farbe, t.strich, Qt::SolidLine, t.ende, Qt::RoundJoin));
    }
    p.restore();
}

} // namespace

void male(QPainter& p, Symbol symbol, QPointF mitte, qreal schriftGroesse, const QColor& farbe, QFont::Weight gewicht)
{
    // Stroking a symbol's curves costs more than copying it: it is kept as a picture per symbol,
    // size, colour, weight, pixel ratio and sub-pixel place, and laid on whole device pixels.
    const std::optional<Bildspeicher::Raster> raster = Bildspeicher::raster(p, mitte);
    if (!raster || p.transform().type() > QTransform::TxTranslate) {
        maleDirekt(p, symbol, mitte, schriftGroesse, farbe, gewicht);
        return;
    }
    const qreal m = schriftGroesse / einheit;
    QRectF umriss;
    for (const Teil& t : form(symbol, gewicht).teile) {
        const qreal h = t.strich / 2;
        umriss = umriss.united(t.pfad.boundingRect().adjusted(-h, -h, h, h));
    }
    // One pixel more on every side for the antialiased edge.
    const qreal dpr = raster->dpr, pixel = 1 / dpr;
    const qreal links = std::floor((umriss.left() * m - pixel) * dpr) / dpr;
    const qreal oben = std::floor((umriss.top() * m - pixel) * dpr) / dpr;
    const QSizeF groesse(Bildspeicher::ganzePixel(umriss.right() * m + pixel - links, dpr),
                         Bildspeicher::ganzePixel(umriss.bottom() * m + pixel - oben, dpr));
    const QPointF rest = raster->rest;
    const QString schluessel = QString::asprintf("symbol|%d|%g|%08x|%d|%g|%g|%g", int(symbol), schriftGroesse, farbe.rgba(),
                                                 int(gewicht), dpr, rest.x(), rest.y());
    const QImage bild = Bildspeicher::bild(schluessel, groesse, dpr, [&](QPainter& q) {
        maleDirekt(q, symbol, rest - QPointF(links, oben), schriftGroesse, farbe, gewicht);
    });
    p.drawImage(raster->ursprung + QPointF(links, oben), bild);
}

} // namespace Symbole
