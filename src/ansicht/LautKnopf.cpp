#include "ansicht/LautKnopf.h"

#include "ansicht/Bildspeicher.h"
#include "ansicht/Drehknopf.h"
#include "ansicht/Fokusrahmen.h"
#include "ansicht/Leuchten.h"
#include "ansicht/Palette.h"
#include "ansicht/Tastaturfokus.h"
#include "spieler/Spieler.h"

#include <QAccessible>
#include <QAccessibleValueChangeEvent>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <mutex>

// ---- The gesture's rules ----------------------------------------------------------------------

namespace Drehung {

double winkelDifferenz(double winkel, double letzter)
{
    double d = winkel - letzter;
    if (d > M_PI)
        d -= 2 * M_PI;
    else if (d < -M_PI)
        d += 2 * M_PI;
    return d;
}

namespace {
double begrenzt(double wert)
{
    return wert > 0 ? std::min(wert, 1.0) : 0.0;
}
} // namespace

double neueLautstaerke(double lautstaerke, double d)
{
    return begrenzt(lautstaerke + d / vollerWeg);
}

double gestuft(double lautstaerke, double stufe)
{
    return begrenzt(lautstaerke + stufe);
}

std::optional<double> Geste::bewegt(QPointF ort, QPointF weg, qreal g, double lautstaerke)
{
    const double dx = ort.x() - g / 2;
    const double dy = ort.y() - g / 2;
    const double winkel = std::atan2(dy, dx);
    if (std::hypot(weg.x(), weg.y()) > tippRadius)
        gedreht = true;
    std::optional<double> neu;
    if (gedreht && letzter && std::hypot(dx, dy) > mittelZone * g)
        neu = neueLautstaerke(lautstaerke, winkelDifferenz(winkel, *letzter));
    letzter = winkel;
    return neu;
}

bool Geste::endet()
{
    const bool tipp = !gedreht;
    gedreht = false;
    letzter.reset();
    return tipp;
}

double zeigerWinkel(double lautstaerke)
{
    return lautstaerke * 270.0 - 135.0;
}

int prozent(double lautstaerke)
{
    return int(std::lround(lautstaerke * 100.0));
}

QString wertText(double lautstaerke)
{
    return QStringLiteral("Lautstärke %1 Prozent").arg(prozent(lautstaerke));
}

QString name(bool spielt)
{
    return spielt ? QStringLiteral("Pause") : QStringLiteral("Start");
}

} // namespace Drehung

// ---- Drawing ----------------------------------------------------------------------------------

namespace {

// Lengths as the knob's description gives them, before scaling by f.
constexpr qreal zeigerBreite = 4.0;
constexpr qreal zeigerHoehe = 11.0;
constexpr qreal zeigerAbstand = 0.41; // × diameter, the pointer's centre from the knob's
constexpr qreal zeigerGlow = 2.0;     // × f
constexpr qreal symbolGroesse = 26.0;
constexpr qreal symbolGlow = 4.0;     // absolute
constexpr qreal dreieckVersatz = 2.0; // the play triangle sits this far right, for optical centring
constexpr qreal bogenBreite = 3.5;
constexpr qreal pegelGlow = 3.0;      // × f
constexpr qreal pegelGlowDeckkraft = 0.7;
constexpr qreal glowDeckkraft = 0.8;
constexpr qreal spurWeiss = 0.3;
constexpr qreal bogenStart = 225.0;   // 7:30, in the counter-clockwise degrees of QPainterPath
constexpr qreal bogenLaenge = 270.0;

qreal pixelMassstab(const QPainter& p)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    return dpr * std::sqrt(std::abs(p.worldTransform().determinant()));
}

// A blurred glow of a shape and where its top-left corner goes, in the shape's coordinates.
struct Leuchtbild
{
    QImage bild;
    QPointF ecke;
};

Leuchtbild leuchten(const QPainterPath& form, const QColor& farbe, qreal radius, qreal dpr)
{
    const QRectF b = form.boundingRect().adjusted(-1, -1, 1, 1);
    const QPointF ursprung(std::floor(b.left() * dpr) / dpr, std::floor(b.top() * dpr) / dpr);
    QImage quelle(QSize(int(std::ceil((b.right() - ursprung.x()) * dpr)), int(std::ceil((b.bottom() - ursprung.y()) * dpr))),
                  QImage::Format_ARGB32_Premultiplied);
    quelle.setDevicePixelRatio(dpr);
    quelle.fill(Qt::transparent);
    {
        QPainter q(&quelle);
        q.setRenderHint(QPainter::Antialiasing);
        q.translate(-ursprung);
        q.fillPath(form, Qt::white);
    }
    const qreal rand = std::ceil(Leuchten::reichweite(radius) * dpr) / dpr;
    return {Leuchten::schatten(quelle, farbe, radius), ursprung - QPointF(rand, rand)};
}

// Glows are kept per shape, size and pixel ratio; the level arc's also per level, a few at a time.
Leuchtbild gemerkt(const QString& schluessel, const std::function<Leuchtbild()>& machen)
{
    static Bildspeicher::Vorrat<Leuchtbild> vorrat(16 * 1024); // KiB
    return vorrat.hole(schluessel, machen, [](const Leuchtbild& b) { return Bildspeicher::kibibytes(b.bild); });
}

// An arc round the knob's centre (0, 0), from 7:30 clockwise over `anteil` of 270°.
QPainterPath bogen(qreal f, qreal g, double anteil)
{
    const qreal r = g / 2 + LautKnopf::seitenRaum * f;
    const QRectF kreis(-r, -r, 2 * r, 2 * r);
    QPainterPath pfad;
    pfad.arcMoveTo(kreis, bogenStart);
    pfad.arcTo(kreis, bogenStart, -bogenLaenge * anteil);
    return pfad;
}

QPen bogenStift(const QColor& farbe, qreal f)
{
    QPen stift(farbe, bogenBreite * f);
    stift.setCapStyle(Qt::RoundCap);
    return stift;
}

// The pointer standing straight up, round the knob's centre (0, 0).
QPainterPath zeiger(qreal f, qreal g)
{
    const qreal b = zeigerBreite * f;
    const qreal h = zeigerHoehe * f;
    QPainterPath pfad;
    pfad.addRoundedRect(QRectF(-b / 2, -zeigerAbstand * g - h / 2, b, h), b / 2, b / 2);
    return pfad;
}

} // namespace

QSizeF LautKnopf::groesse(qreal f)
{
    return QSizeF((durchmesser + 2 * seitenRaum) * f, durchmesser * f);
}

qreal LautKnopf::ueberstand(qreal f)
{
    // The arcs stand out above the frame by their radius, half their line and their glow; the
    // knob's shadow and focus ring by their own reach.
    const qreal bogen = seitenRaum * f + bogenBreite * f / 2 + Leuchten::reichweite(pegelGlow * f);
    const qreal knopf = std::max(Drehknopf::ueberstand(true), Drehknopf::ueberstand(false));
    const qreal fokus = aussenRadius(f) - durchmesser * f / 2 + Fokusrahmen::reichweite();
    return std::ceil(std::max({bogen, knopf, fokus})) + 1;
}

qreal LautKnopf::aussenRadius(qreal f)
{
    return (durchmesser / 2 + seitenRaum + bogenBreite / 2) * f;
}

void LautKnopf::male(QPainter& p, const QRectF& knopf, qreal f, double lautstaerke, bool spielt, bool fokus)
{
    const qreal dpr = pixelMassstab(p);
    const qreal g = knopf.width();
    const QPointF mitte = knopf.center();
    const double l = std::clamp(lautstaerke, 0.0, 1.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(mitte);

    // Behind the knob: the track and the lit level.
    p.strokePath(bogen(f, g, 1.0), bogenStift(Color::weiss(spurWeiss), f));
    if (l > 0) {
        const QPainterPath pegel = bogen(f, g, l);
        // 1/2000 of the sweep is far below a pixel at any size.
        const int stufe = int(std::lround(l * 2000));
        const Leuchtbild glow = gemerkt(QStringLiteral("pegel/%1/%2/%3").arg(f).arg(dpr).arg(stufe), [&] {
            QPainterPathStroker s(bogenStift(Qt::white, f));
            return leuchten(s.createStroke(bogen(f, g, stufe / 2000.0)),
                            Color::mitDeckkraft(Color::lcd, pegelGlowDeckkraft), pegelGlow * f, dpr);
        });
        p.drawImage(glow.ecke, glow.bild);
        p.strokePath(pegel, bogenStift(Color::lcd, f));
    }

    // The knob, lit while playing and only then.
    const QImage koerper = Drehknopf::bild(g, spielt, dpr);
    const QSizeF seite = QSizeF(koerper.size()) / dpr;
    p.drawImage(QPointF(-seite.width() / 2, -seite.height() / 2), koerper);

    // The pointer with its glow, turned to the volume.
    p.save();
    p.rotate(Drehung::zeigerWinkel(l));
    const QPainterPath stab = zeiger(f, g);
    const Leuchtbild stabGlow = gemerkt(QStringLiteral("zeiger/%1/%2").arg(f).arg(dpr), [&] {
        return leuchten(stab, Color::mitDeckkraft(Color::lcd, glowDeckkraft), zeigerGlow * f, dpr);
    });
    p.drawImage(stabGlow.ecke, stabGlow.bild);
    p.fillPath(stab, Color::lcd);
    p.restore();

    // Play or pause in the middle.
    const Symbol symbol = spielt ? Symbol::pauseFill : Symbol::playFill;
    const QPainterPath zeichen =
        Symbole::pfad(symbol, symbolGroesse * f, QFont::Black).translated(spielt ? 0.0 : dreieckVersatz * f, 0.0);
    const Leuchtbild zeichenGlow =
        gemerkt(QStringLiteral("symbol/%1/%2/%3").arg(int(symbol)).arg(f).arg(dpr), [&] {
            return leuchten(zeichen, Color::mitDeckkraft(Color::lcd, glowDeckkraft), symbolGlow, dpr);
        });
    p.drawImage(zeichenGlow.ecke, zeichenGlow.bild);
    p.fillPath(zeichen, Color::lcd);

    // Focus: the ring round the knob and its arcs.
    if (fokus)
        Fokusrahmen::umKreis(p, QPointF(0, 0), aussenRadius(f));
    p.restore();
}

// ---- Accessibility ----------------------------------------------------------------------------

namespace {

// The knob is one element: a button named after what a press does, whose value is the volume and
// which assistive technology can step up and down.
class ZugangLautKnopf : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ZugangLautKnopf(LautKnopf* knopf) : QAccessibleWidget(knopf, QAccessible::Button) {}

    LautKnopf* knopf() const { return static_cast<LautKnopf*>(widget()); }
    Spieler& s() const { return knopf()->spieler(); }

    QString text(QAccessible::Text art) const override
    {
        switch (art) {
        case QAccessible::Name:
            return Drehung::name(s().spielt());
        case QAccessible::Value:
            return Drehung::wertText(s().lautstaerke());
        default:
            return QAccessibleWidget::text(art);
        }
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    void* interface_cast(QAccessible::InterfaceType art) override
    {
        if (art == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(art);
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& aktion) override
    {
        if (aktion == pressAction())
            knopf()->umschalten();
        else if (aktion == increaseAction())
            knopf()->stufe(1);
        else if (aktion == decreaseAction())
            knopf()->stufe(-1);
        else
            QAccessibleWidget::doAction(aktion);
    }

    QVariant currentValue() const override { return s().lautstaerke(); }
    void setCurrentValue(const QVariant& wert) override { s().setzeLautstaerke(Drehung::gestuft(wert.toDouble(), 0.0)); }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return Drehung::schritt; }
};

QAccessibleInterface* zugaenglichkeit(const QString& klasse, QObject* objekt)
{
    if (klasse == QLatin1String(LautKnopf::staticMetaObject.className()) && objekt && objekt->isWidgetType())
        return new ZugangLautKnopf(static_cast<LautKnopf*>(objekt));
    return nullptr;
}

} // namespace

// ---- The widget -------------------------------------------------------------------------------

LautKnopf::LautKnopf(Spieler& s, QWidget* parent) : QWidget(parent), m_s(s)
{
    static std::once_flag einmal;
    std::call_once(einmal, [] { QAccessible::installFactory(zugaenglichkeit); });
    // Focus comes from the keyboard only: a click does not leave the focused look behind.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&Tastaturfokus::shared(), &Tastaturfokus::sichtbarChanged, this, [this] {
        if (hasFocus())
            update();
        scheinPruefen();
    });
    connect(&m_s, &Spieler::spieltChanged, this, &LautKnopf::spieltGeaendert);
    connect(&m_s, &Spieler::lautstaerkeChanged, this, &LautKnopf::lautstaerkeGeaendert);
}

void LautKnopf::setzeF(qreal f)
{
    if (f == m_f)
        return;
    m_f = f;
    updateGeometry();
    update();
}

void LautKnopf::platziere(const QRectF& rahmen)
{
    m_rahmen = rahmen;
    const qreal rand = ueberstand(m_f);
    const QRect aussen = rahmen.adjusted(-rand, -rand, rand, rand).toAlignedRect();
    m_versatz = rahmen.topLeft() - QPointF(aussen.topLeft());
    setGeometry(aussen);
    update();
}

QRectF LautKnopf::knopfRahmen() const
{
    const QRectF layout = m_rahmen.isEmpty() ? QRectF(rect()) : QRectF(m_versatz, m_rahmen.size());
    const qreal d = g();
    return QRectF(layout.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
}

QSize LautKnopf::sizeHint() const
{
    return groesse(m_f).toSize();
}

LautKnopf::Stand LautKnopf::stand() const
{
    return Stand{knopfRahmen(), m_f, m_s.lautstaerke(), m_s.spielt(), Tastaturfokus::zeigt(this)};
}

void LautKnopf::maleStand(QPainter& p, const Stand& s)
{
    male(p, s.knopf, s.f, s.lautstaerke, s.spielt, s.fokus);
}

void LautKnopf::zeichneVoraus()
{
    m_vorbild.starte(stand(), size(), devicePixelRatioF(), &maleStand);
}

void LautKnopf::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Stand s = stand();
    if (!m_vorbild.zeige(p, s, size(), devicePixelRatioF()))
        maleStand(p, s);
}

void LautKnopf::umschalten()
{
    if (m_s.spielt())
        m_s.pause();
    else
        m_s.weiter();
}

void LautKnopf::stufe(double richtung)
{
    m_s.setzeLautstaerke(Drehung::gestuft(m_s.lautstaerke(), richtung * Drehung::schritt));
}

void LautKnopf::bewegt(QPointF ort)
{
    m_zuletzt = ort;
    const std::optional<double> neu =
        m_geste.bewegt(ort - knopfRahmen().topLeft(), ort - *m_start, g(), m_s.lautstaerke());
    if (neu)
        m_s.setzeLautstaerke(*neu);
}

void LautKnopf::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || m_start || !knopfRahmen().contains(e->position())) {
        e->ignore();
        return;
    }
    m_start = e->position();
    m_geste = {};
    bewegt(e->position());
}

void LautKnopf::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_start) {
        e->ignore();
        return;
    }
    bewegt(e->position());
}

void LautKnopf::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_start || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    // The release point counts as the drag's last position, as a touch's end does.
    if (e->position() != m_zuletzt)
        bewegt(e->position());
    m_start.reset();
    if (m_geste.endet())
        umschalten();
}

void LautKnopf::keyPressEvent(QKeyEvent* e)
{
    if (e->modifiers() != Qt::NoModifier && e->modifiers() != Qt::KeypadModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        umschalten();
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        stufe(1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        stufe(-1);
        break;
    default:
        QWidget::keyPressEvent(e);
    }
}

void LautKnopf::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    update();
    scheinPruefen();
}

void LautKnopf::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
    scheinPruefen();
}

double LautKnopf::nachRad(double lautstaerke, int winkel)
{
    return std::clamp(lautstaerke + Drehung::radSchritt * winkel / 120.0, 0.0, 1.0);
}

void LautKnopf::wheelEvent(QWheelEvent* e)
{
    // The knob follows the wheel itself, whichever way the desktop turns scrolling; a fine wheel's
    // part-notches turn it by their part of a step.
    int winkel = e->angleDelta().y();
    if (e->inverted())
        winkel = -winkel;
    if (winkel == 0) {
        e->ignore();
        return;
    }
    e->accept();
    m_s.setzeLautstaerke(nachRad(m_s.lautstaerke(), winkel));
}

void LautKnopf::scheinPruefen()
{
    using S = ChromStil::Schein;
    const S neu = Tastaturfokus::zeigt(this) ? S::fokus : (m_s.spielt() ? S::an : S::keins);
    if (neu == m_schein)
        return;
    m_schein = neu;
    emit scheinGeaendert();
}

void LautKnopf::spieltGeaendert()
{
    update();
    m_vorbild.folge([this] { return stand(); }, size(), devicePixelRatioF(), &maleStand);
    scheinPruefen();
    if (QAccessible::isActive()) {
        QAccessibleEvent ereignis(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&ereignis);
    }
}

void LautKnopf::lautstaerkeGeaendert()
{
    update();
    m_vorbild.folge([this] { return stand(); }, size(), devicePixelRatioF(), &maleStand);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent ereignis(this, m_s.lautstaerke());
        QAccessible::updateAccessibility(&ereignis);
    }
}

#include "moc_LautKnopf.cpp"
