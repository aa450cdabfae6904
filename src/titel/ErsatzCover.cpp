#include "titel/ErsatzCover.h"

#include "ansicht/Formen.h"
#include "plattform/Schriften.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <vector>

namespace {

// Everything is drawn in a square of this many units, scaled onto the target: the numbers below are
// fractions of the width `s` written as they stand, and the band's fonts get whole pixel sizes fine
// enough to shrink smoothly (Qt fonts take integer pixel sizes only).
constexpr qreal s = 1000;

// The translucent colours of the patterns.
QColor weiss(qreal deckung)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(deckung));
}
QColor schwarz(qreal deckung)
{
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(deckung));
}
QColor mitDeckung(QColor farbe, qreal deckung)
{
    farbe.setAlphaF(static_cast<float>(deckung));
    return farbe;
}
const QColor hell = weiss(0.22);
const QColor dunkel = schwarz(0.28);

constexpr qreal tau = 2 * std::numbers::pi;

// The text band, in units of s.
constexpr qreal titelGroesse = 0.125 * s;
constexpr qreal interpretGroesse = 0.075 * s;
constexpr qreal kleinsterFaktor = 0.6; // both texts shrink down to this share before they are cut
constexpr int titelZeilen = 3;
constexpr qreal abstandZeilen = 0.012 * s; // between title and artist
constexpr qreal randSeite = 0.07 * s;
constexpr qreal randOben = 0.05 * s; // above and below the texts
constexpr qreal bandDeckung = 0.78;
constexpr qreal linieHoehe = 0.012 * s; // the accent rule, but at least one unit of the target
constexpr qreal textBreite = s - 2 * randSeite;
const QString ersatzTitel = QStringLiteral("Klangor");

struct Entwurf
{
    int welt;
    int muster;
};

Entwurf entwurf(const QString& titel, const QString& interpret, std::optional<int> fest)
{
    const int n = fest ? std::max(0, *fest) : ErsatzCover::nummer(titel, interpret);
    return {n % ErsatzCover::anzahlWelten, std::min(n / ErsatzCover::anzahlWelten, ErsatzCover::anzahlMuster - 1)};
}

void kreis(QPainter& p, QPointF mitte, qreal radius, const QColor& farbe)
{
    p.setPen(Qt::NoPen);
    p.setBrush(farbe);
    p.drawEllipse(mitte, radius, radius);
}

// Lines end flat at their ends and join with mitres, like the strokes the design was made with.
QPen strich(const QColor& farbe, qreal breite)
{
    QPen stift(farbe, breite, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    stift.setMiterLimit(5);
    return stift;
}

void strahlen(QPainter& p, const QColor& akzent)
{
    const QPointF c(0.5 * s, 0.42 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(hell);
    for (int k = 0; k <= 14; k += 2) {
        const qreal alpha = k / 16.0 * tau, beta = (k + 1) / 16.0 * tau;
        const QPointF strahl[] = {c, c + 1.2 * s * QPointF(std::cos(alpha), std::sin(alpha)),
                                  c + 1.2 * s * QPointF(std::cos(beta), std::sin(beta))};
        p.drawPolygon(strahl, 3);
    }
    kreis(p, c, 0.14 * s, akzent);
}

void schallplatte(QPainter& p, const QColor& akzent)
{
    const QPointF c(0.5 * s, 0.38 * s);
    kreis(p, c, 0.36 * s, schwarz(0.85));
    p.setBrush(Qt::NoBrush);
    p.setPen(strich(hell, 0.006 * s));
    for (int j = 1; j <= 6; ++j) {
        const qreal r = (0.12 + 0.035 * j) * s;
        p.drawEllipse(c, r, r);
    }
    kreis(p, c, 0.11 * s, akzent);
    kreis(p, c, 0.02 * s, Qt::black);
}

void streifen(QPainter& p)
{
    const qreal d = 0.16 * s;
    p.setPen(Qt::NoPen);
    for (int l = -6; l <= 12; l += 2) {
        const QPointF band[] = {{l * d, 0}, {(l + 1) * d, 0}, {(l + 1) * d - s, s}, {l * d - s, s}};
        p.setBrush(l % 4 == 0 ? hell : dunkel);
        p.drawPolygon(band, 4);
    }
}

void blasen(QPainter& p, const QColor& akzent)
{
    struct Blase
    {
        qreal x, y, r;
        QColor farbe;
    };
    const Blase blasen[] = {{0.20, 0.20, 0.26, hell},
                            {0.72, 0.15, 0.18, dunkel},
                            {0.55, 0.45, 0.30, mitDeckung(akzent, 0.85)},
                            {0.12, 0.55, 0.14, dunkel},
                            {0.90, 0.50, 0.20, hell}};
    for (const Blase& b : blasen)
        kreis(p, {b.x * s, b.y * s}, b.r * s, b.farbe);
}

void pegel(QPainter& p, const QColor& akzent)
{
    constexpr qreal hoehen[] = {0.35, 0.55, 0.80, 0.50, 0.95, 0.65, 0.40, 0.70, 0.30};
    const qreal spalte = s / 9;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 9; ++i) {
        const qreal x = i * spalte + 0.14 * spalte;
        const qreal oben = 0.66 * s - hoehen[i] * 0.62 * s;
        qreal y = 0.66 * s;
        do {
            p.setBrush(y < 0.2 * s ? akzent : weiss(0.75));
            p.drawPath(Formen::kontinuierlich(QRectF(x, y - 0.035 * s, 0.72 * spalte, 0.035 * s), 0.008 * s));
            y -= 0.05 * s;
        } while (y > oben);
    }
}

void wellen(QPainter& p, const QColor& akzent)
{
    p.setBrush(Qt::NoBrush);
    for (int l = 0; l <= 6; ++l) {
        const qreal y0 = (0.08 + 0.09 * l) * s;
        const qreal phi = 0.7 * l;
        QPainterPath welle({0, y0});
        for (int n = 0; n <= 50; ++n) {
            const qreal t = n == 50 ? 1.0 : n * 0.02;
            welle.lineTo(t * s, y0 + 0.035 * s * std::sin(3 * std::numbers::pi * t + phi));
        }
        p.setPen(l == 3 ? strich(akzent, 0.022 * s) : strich(weiss(0.45), 0.012 * s));
        p.drawPath(welle);
    }
}

void punkte(QPainter& p, const QColor& akzent)
{
    const qreal c = s / 9;
    for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 8; ++j)
            kreis(p, {(i + 0.5) * c, (j + 0.5) * c}, (0.12 + 0.36 * (i + j) / 16) * c,
                  i + j == 8 ? akzent : weiss(0.3));
    }
}

void sonnenuntergang(QPainter& p, const QColor& b, const QColor& akzent)
{
    const QPointF c(0.5 * s, 0.42 * s);
    const qreal r = 0.3 * s;
    kreis(p, c, r, akzent);
    p.setBrush(b);
    for (int k = 0; k <= 4; ++k)
        p.drawRect(QRectF(c.x() - r, c.y() + (0.05 + 0.2 * k) * r, 2 * r, (0.04 + 0.025 * k) * r));
    p.setPen(strich(weiss(0.3), 0.006 * s));
    for (int m = 0; m <= 8; ++m)
        p.drawLine(QPointF(0.5 * s, 0.6 * s), QPointF((-0.6 + 0.275 * m) * s, s));
}

// One pattern over the gradient, in the square of side s.
void zeichne(QPainter& p, int muster, const QColor& b, const QColor& akzent)
{
    switch (muster) {
    case 0: strahlen(p, akzent); break;
    case 1: schallplatte(p, akzent); break;
    case 2: streifen(p); break;
    case 3: blasen(p, akzent); break;
    case 4: pegel(p, akzent); break;
    case 5: wellen(p, akzent); break;
    case 6: punkte(p, akzent); break;
    default: sonnenuntergang(p, b, akzent); break;
    }
}

// The band's texts: one line each, with its font and its baseline measured from the band's top.
struct Zeile
{
    QString text;
    QFont schrift;
    qreal grundlinie;
};

struct Band
{
    std::vector<Zeile> titel;
    std::optional<Zeile> interpret;
    qreal hoehe = 0;
};

QFont bandSchrift(int pixel, QFont::Weight gewicht)
{
    QFont f = Schriften::rund(pixel, gewicht);
    // Unhinted outlines and advances: the band wraps and looks the same at every size of the target.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

qreal zeilenHoehe(const QFontMetricsF& m)
{
    return m.height() + std::max<qreal>(0, m.leading());
}

// The lines of a text wrapped to the band's width: their texts, or none when the text needs more
// lines than allowed or a word wider than the band (then it must shrink). With `notfalls` words break
// anywhere and the last allowed line is cut with an ellipsis.
std::optional<QStringList> umbrechen(const QString& text, const QFont& schrift, bool notfalls)
{
    QTextLayout satz(text, schrift);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(notfalls ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
    satz.setTextOption(option);
    QStringList zeilen;
    qsizetype letzterAnfang = 0;
    satz.beginLayout();
    for (QTextLine zeile = satz.createLine(); zeile.isValid(); zeile = satz.createLine()) {
        zeile.setLineWidth(textBreite);
        if (zeilen.size() == titelZeilen || zeile.naturalTextWidth() > textBreite + 0.5) {
            if (!notfalls)
                break;
            // The last allowed line takes the rest of the text, cut to the band's width.
            if (zeilen.isEmpty())
                zeilen.append(QString());
            zeilen.back() = QFontMetricsF(schrift).elidedText(text.mid(letzterAnfang).trimmed(),
                                                             Qt::ElideRight, textBreite);
            break;
        }
        letzterAnfang = zeile.textStart();
        zeilen.append(text.mid(zeile.textStart(), zeile.textLength()).trimmed());
    }
    satz.endLayout();
    if (!notfalls && satz.lineCount() > static_cast<int>(zeilen.size()))
        return std::nullopt;
    return zeilen;
}

// The largest whole pixel size in [kleinste, groesste] at which `passt` holds, or none.
template<typename Passt>
std::optional<int> groessteGroesse(int kleinste, int groesste, Passt passt)
{
    if (!passt(kleinste))
        return std::nullopt;
    // Smaller type never needs more room, so the sizes that fit form one range from the smallest up.
    while (kleinste < groesste) {
        const int mitte = (kleinste + groesste + 1) / 2;
        if (passt(mitte))
            kleinste = mitte;
        else
            groesste = mitte - 1;
    }
    return kleinste;
}

Band baueBand(const QString& titel, const QString& interpret)
{
    Band band;
    qreal y = randOben;

    // A title is one paragraph: line breaks inside a tag would only push the band out of shape.
    QString text = titel.isEmpty() ? ersatzTitel : titel;
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const int titelVoll = static_cast<int>(titelGroesse);
    const int titelKlein = static_cast<int>(std::ceil(titelGroesse * kleinsterFaktor));
    std::optional<QStringList> zeilen;
    const auto groesse = groessteGroesse(titelKlein, titelVoll, [&](int px) {
        return umbrechen(text, bandSchrift(px, QFont::ExtraBold), false).has_value();
    });
    const QFont titelSchrift = bandSchrift(groesse.value_or(titelKlein), QFont::ExtraBold);
    zeilen = umbrechen(text, titelSchrift, !groesse.has_value());
    const QFontMetricsF titelMass(titelSchrift);
    for (const QString& zeile : *zeilen) {
        band.titel.push_back({zeile, titelSchrift, y + titelMass.ascent()});
        y += zeilenHoehe(titelMass);
    }

    if (!interpret.isEmpty()) {
        const QString gross = interpret.toUpper();
        const int voll = static_cast<int>(interpretGroesse);
        const int klein = static_cast<int>(std::ceil(interpretGroesse * kleinsterFaktor));
        const auto passend = groessteGroesse(klein, voll, [&](int px) {
            return QFontMetricsF(bandSchrift(px, QFont::Bold)).horizontalAdvance(gross) <= textBreite;
        });
        const QFont schrift = bandSchrift(passend.value_or(klein), QFont::Bold);
        const QFontMetricsF mass(schrift);
        y += abstandZeilen;
        band.interpret = Zeile{passend ? gross : mass.elidedText(gross, Qt::ElideRight, textBreite), schrift,
                               y + mass.ascent()};
        y += zeilenHoehe(mass);
    }
    band.hoehe = y + randOben;
    return band;
}

// Draws the band at the bottom of the square of side s; `einheit` is one unit of the target in
// units of s, the least height of the accent rule.
void zeichneBand(QPainter& p, const Band& band, const QColor& akzent, qreal einheit)
{
    const qreal oben = s - band.hoehe;
    p.fillRect(QRectF(0, oben, s, band.hoehe), schwarz(bandDeckung));
    p.fillRect(QRectF(0, oben, s, std::max(linieHoehe, einheit)), akzent);
    p.setPen(Qt::white);
    for (const Zeile& z : band.titel) {
        p.setFont(z.schrift);
        p.drawText(QPointF(randSeite, oben + z.grundlinie), z.text);
    }
    if (band.interpret) {
        p.setPen(akzent);
        p.setFont(band.interpret->schrift);
        p.drawText(QPointF(randSeite, oben + band.interpret->grundlinie), band.interpret->text);
    }
}

// The cover repeats texts shown beside it; assistive technology skips it.
class VerborgenesCover : public QAccessibleWidget
{
public:
    explicit VerborgenesCover(QWidget* w)
        : QAccessibleWidget(w, QAccessible::Graphic)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State zustand = QAccessibleWidget::state();
        zustand.invisible = true;
        return zustand;
    }
};

QAccessibleInterface* zugaenglichkeit(const QString& klasse, QObject* objekt)
{
    if (klasse == QLatin1String(ErsatzCover::staticMetaObject.className()) && objekt && objekt->isWidgetType())
        return new VerborgenesCover(static_cast<QWidget*>(objekt));
    return nullptr;
}

} // namespace

const std::array<ErsatzCover::Welt, ErsatzCover::anzahlWelten>& ErsatzCover::welten()
{
    static const std::array<Welt, anzahlWelten> w = {{
        {QColor::fromRgbF(0.98f, 0.45f, 0.10f), QColor::fromRgbF(0.45f, 0.05f, 0.30f),
         QColor::fromRgbF(1.00f, 0.86f, 0.25f)},
        {QColor::fromRgbF(0.05f, 0.55f, 0.75f), QColor::fromRgbF(0.03f, 0.10f, 0.35f),
         QColor::fromRgbF(0.45f, 0.95f, 1.00f)},
        {QColor::fromRgbF(0.85f, 0.10f, 0.45f), QColor::fromRgbF(0.20f, 0.04f, 0.40f),
         QColor::fromRgbF(1.00f, 0.55f, 0.85f)},
        {QColor::fromRgbF(0.15f, 0.60f, 0.30f), QColor::fromRgbF(0.02f, 0.20f, 0.18f),
         QColor::fromRgbF(0.80f, 1.00f, 0.35f)},
        {QColor::fromRgbF(0.95f, 0.72f, 0.10f), QColor::fromRgbF(0.55f, 0.22f, 0.02f),
         QColor::fromRgbF(1.00f, 0.95f, 0.70f)},
        {QColor::fromRgbF(0.35f, 0.38f, 0.48f), QColor::fromRgbF(0.06f, 0.06f, 0.10f),
         QColor::fromRgbF(1.00f, 0.70f, 0.12f)},
    }};
    return w;
}

ErsatzCover::ErsatzCover(QWidget* parent)
    : QWidget(parent)
{
    static std::once_flag einmal;
    std::call_once(einmal, [] { QAccessible::installFactory(zugaenglichkeit); });
    QSizePolicy politik(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politik.setHeightForWidth(true);
    setSizePolicy(politik);
}

void ErsatzCover::setze(const QString& titel, const QString& interpret, std::optional<int> fest)
{
    if (titel == m_titel && interpret == m_interpret && fest == m_fest)
        return;
    m_titel = titel;
    m_interpret = interpret;
    m_fest = fest;
    update();
}

int ErsatzCover::nummer(const QString& titel, const QString& interpret)
{
    const QByteArray schluessel = (interpret.toLower() + QLatin1Char('|') + titel.toLower()).toUtf8();
    std::uint64_t h = 5381;
    for (const char zeichen : schluessel)
        h = (h * 33) ^ static_cast<unsigned char>(zeichen);
    return static_cast<int>(h % anzahlEntwuerfe);
}

void ErsatzCover::male(QPainter& p, const QRectF& quadrat, const QString& titel, const QString& interpret,
                       std::optional<int> fest)
{
    if (quadrat.width() <= 0 || quadrat.height() <= 0)
        return;
    const Entwurf e = entwurf(titel, interpret, fest);
    const Welt& welt = welten()[e.welt];
    const Band band = baueBand(titel, interpret);

    p.save();
    p.translate(quadrat.topLeft());
    p.scale(quadrat.width() / s, quadrat.height() / s);
    p.setClipRect(QRectF(0, 0, s, s), Qt::IntersectClip);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    QLinearGradient verlauf(0, 0, s, s);
    verlauf.setColorAt(0, welt.a);
    verlauf.setColorAt(1, welt.b);
    p.fillRect(QRectF(0, 0, s, s), verlauf);
    zeichne(p, e.muster, welt.b, welt.akzent);
    zeichneBand(p, band, welt.akzent, s / quadrat.height());
    p.restore();
}

QImage ErsatzCover::bild(const QString& titel, const QString& interpret, int kante, std::optional<int> fest)
{
    if (kante < 1)
        return {};
    QImage bild(kante, kante, QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::black);
    QPainter p(&bild);
    male(p, QRectF(0, 0, kante, kante), titel, interpret, fest);
    return bild;
}

QSize ErsatzCover::sizeHint() const
{
    return {300, 300};
}

QSize ErsatzCover::minimumSizeHint() const
{
    return {32, 32};
}

void ErsatzCover::paintEvent(QPaintEvent*)
{
    const int kante = std::min(width(), height());
    if (kante < 1)
        return;
    QPainter p(this);
    male(p, QRectF((width() - kante) / 2, (height() - kante) / 2, kante, kante), m_titel, m_interpret, m_fest);
}

#include "moc_ErsatzCover.cpp"
