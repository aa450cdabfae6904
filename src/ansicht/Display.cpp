#include "ansicht/Display.h"

#include "ansicht/Bildspeicher.h"
#include "ansicht/Formen.h"
#include "ansicht/Leuchten.h"
#include "ansicht/Liedtextfeld.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/Palette.h"
#include "ansicht/Skala.h"
#include "ansicht/Symbole.h"
#include "app/Szenenphase.h"
#include "plattform/Schriften.h"
#include "spieler/Spieler.h"
#include "titel/ErsatzCover.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>

QString zeitText(double x)
{
    if (!std::isfinite(x) || std::signbit(x))
        return QStringLiteral("0:00");
    // Held in floating point to what an integer holds (far beyond any title) before converting.
    const qint64 s = qint64(std::floor(std::min(x, 1e15)));
    const qint64 h = s / 3600, m = (s % 3600) / 60, r = s % 60;
    // "%d:%02d" and "%d:%02d:%02d", put together by hand: it is asked for every second.
    auto zweistellig = [](qint64 zahl) {
        const QChar ziffern[] = {QChar(char16_t(u'0' + zahl / 10)), QChar(char16_t(u'0' + zahl % 10))};
        return QString(ziffern, 2);
    };
    if (s < 3600)
        return QString::number(m) + u':' + zweistellig(r);
    return QString::number(h) + u':' + zweistellig(m) + u':' + zweistellig(r);
}

namespace {

// Sizes in points at f = 1.
constexpr qreal bildKante = 92, bildRadius = 8, bildRand = 2;
constexpr qreal kopfGroesse = 17, unterGroesse = 13, zeitGroesse = 13, notenGroesse = 34;
constexpr qreal innen = 13, abstand = 8, reiheAbstand = 12, spalteAbstand = 5, skalaHoehe = 18;
constexpr qreal kastenRadius = 13, kastenRand = 3;
constexpr int kopfZeilenHoechstens = 3;

QFont kopfSchrift(qreal f) { return Schriften::mono(kopfGroesse * f, QFont::Bold); }
QFont unterSchrift(qreal f) { return Schriften::mono(unterGroesse * f, QFont::DemiBold); }
QFont zeitSchrift(qreal f) { return Schriften::mono(zeitGroesse * f, QFont::Bold); }

} // namespace

namespace Ansicht {

// ---- The texts ------------------------------------------------------------------------------------

Display::Lage Display::lageVon(const Spieler& s)
{
    Lage l;
    l.aktuell = s.aktuell().has_value();
    l.titel = s.titel();
    l.interpret = s.interpret();
    if (s.ordner())
        l.ordnerName = s.ordner()->name;
    l.meldung = s.meldung();
    l.laedt = s.laedt();
    l.lautstaerke = s.lautstaerke();
    l.lautZeigen = s.lautZeigen();
    return l;
}

QString Display::kopf(const Lage& l)
{
    return (l.aktuell ? l.titel : QStringLiteral("Klangor")).toUpper();
}

QString Display::unterzeile(const Lage& l)
{
    QString text;
    if (l.lautZeigen)
        text = QStringLiteral("Lautstärke %1 %").arg(qint64(std::round(l.lautstaerke * 100)));
    else if (l.meldung)
        text = *l.meldung;
    else if (l.laedt)
        text = QStringLiteral("Lädt aus iCloud …");
    else if (!l.aktuell)
        text = QStringLiteral("Titel wählen");
    else if (!l.interpret.isEmpty())
        text = l.interpret;
    else
        text = l.ordnerName.value_or(QString());
    return text.toUpper();
}

QString Display::restText(double position, double dauer)
{
    if (dauer > 0)
        return QStringLiteral("-") + zeitText(std::max(dauer - position, 0.0));
    return QStringLiteral("–:––");
}

// ---- Layout ---------------------------------------------------------------------------------------

QStringList Display::kopfZeilen(const QString& text, qreal breite) const
{
    // Laid out once per text, width and f: the layout is asked for by every paint and size query.
    if (m_kopfZwischen.text == text && m_kopfZwischen.breite == breite && m_kopfZwischen.f == m_f
        && !m_kopfZwischen.zeilen.isEmpty())
        return m_kopfZwischen.zeilen;
    m_kopfZwischen = {text, breite, m_f, brichKopf(text, breite)};
    return m_kopfZwischen.zeilen;
}

QStringList Display::brichKopf(const QString& text, qreal breite) const
{
    // Words wrap; a word longer than the line breaks anywhere; the third line ends in "…" when
    // text is left over.
    const QFont schrift = kopfSchrift(m_f);
    QTextLayout layout(text, schrift);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList zeilen;
    while (true) {
        QTextLine zeile = layout.createLine();
        if (!zeile.isValid())
            break;
        zeile.setLineWidth(std::max<qreal>(1, breite));
        if (zeilen.size() == kopfZeilenHoechstens - 1) {
            const QString rest = text.mid(zeile.textStart());
            zeilen.append(QFontMetricsF(schrift).elidedText(rest, Qt::ElideRight, breite));
            break;
        }
        zeilen.append(text.mid(zeile.textStart(), zeile.textLength()).trimmed());
    }
    layout.endLayout();
    if (zeilen.isEmpty())
        zeilen.append(QString());
    return zeilen;
}

const Display::Masse& Display::masse() const
{
    if (m_masse.f != m_f) {
        const QFontMetricsF zm(zeitSchrift(m_f));
        m_masse = Masse{m_f, QFontMetricsF(kopfSchrift(m_f)).height(), QFontMetricsF(unterSchrift(m_f)).height(),
                        zm.height(), zm.maxWidth()};
    }
    return m_masse;
}

Display::Gestalt Display::gestalt(qreal breite) const
{
    // Asked for by every paint: kept for the widget's own size and f until the texts change.
    const bool eigene = breite == width();
    if (eigene && m_gestalt && m_gestaltGroesse == size() && m_gestaltF == m_f)
        return *m_gestalt;
    const qreal f = m_f;
    Gestalt g;
    const qreal links = innen * f;
    const qreal innenBreite = std::max<qreal>(0, breite - 2 * links);
    g.bild = QRectF(links, links, bildKante * f, bildKante * f);
    const qreal spalteLinks = g.bild.right() + reiheAbstand * f;
    const qreal spalteBreite = std::max<qreal>(0, links + innenBreite - spalteLinks);
    g.kopf = kopfZeilen(kopf(lageVon(m_s)), spalteBreite);
    const Masse& m = masse();
    g.kopfHoehe = g.kopf.size() * m.kopf;
    g.unter = QRectF(spalteLinks, links + g.kopfHoehe + spalteAbstand * f, spalteBreite, m.unter);
    g.spalte = QRectF(spalteLinks, links, spalteBreite, g.unter.bottom() - links);
    const qreal oben = std::max(g.bild.height(), g.spalte.height());
    const qreal zeitHoehe = m.zeit;
    // Upper row, gap (at least 0), scale, times: three spacings between the four.
    g.mindestHoehe = 2 * links + oben + 3 * abstand * f + skalaHoehe * f + zeitHoehe;
    const qreal hoehe = std::max<qreal>(height(), g.mindestHoehe);
    g.kasten = QRectF(0, 0, breite, hoehe);
    g.zeit = QRectF(links, hoehe - links - zeitHoehe, innenBreite, zeitHoehe);
    g.skala = QRectF(links, g.zeit.top() - abstand * f - skalaHoehe * f, innenBreite, skalaHoehe * f);
    if (eigene) {
        m_gestalt = g;
        m_gestaltGroesse = size();
        m_gestaltF = m_f;
    }
    return g;
}

int Display::mindestHoehe(int breite) const
{
    return int(std::ceil(gestalt(breite).mindestHoehe));
}

QSize Display::minimumSizeHint() const
{
    return QSize(int(200 * m_f), mindestHoehe(std::max(width(), int(200 * m_f))));
}

QRectF Display::bildRahmen() const { return gestalt(width()).bild; }
QStringList Display::kopfZeilen() const { return gestalt(width()).kopf; }
QRectF Display::skalaStreifen() const { return gestalt(width()).skala; }
QRectF Display::zeitZeile() const { return gestalt(width()).zeit; }

QRectF Display::liedFeld() const
{
    // Below the sub line in the text column, down to the scale: the gap the layout leaves free.
    const Gestalt g = gestalt(width());
    const qreal oben = g.unter.bottom() + abstand * m_f;
    return QRectF(g.spalte.left(), oben, g.spalte.width(), std::max<qreal>(0, g.skala.top() - abstand * m_f - oben));
}

// ---- The widget -----------------------------------------------------------------------------------

Display::Display(Spieler& s, QWidget* parent)
    : QWidget(parent)
    , m_s(s)
    , m_skala(new Skala(this))
    , m_lied(new Liedtextfeld(s, this))
{
    // The scale's touch area reaches up into the field: it stays on top.
    m_skala->raise();
    setAttribute(Qt::WA_TranslucentBackground);
    m_skala->setzeAnteil(s.anteil());
    m_skala->setzeSpulen([this](double anteil) { m_s.spule(anteil); });
    // Text and picture changes may change the upper row's height: lay out and repaint all.
    for (auto signal : {&Spieler::titelChanged, &Spieler::interpretChanged, &Spieler::bildChanged,
                        &Spieler::ordnerChanged, &Spieler::indexChanged, &Spieler::meldungChanged,
                        &Spieler::laedtChanged, &Spieler::lautstaerkeChanged, &Spieler::lautZeigenChanged})
        connect(&m_s, signal, this, &Display::textGeaendert);
    // The play time is not pushed: while a title plays and the display is seen, a tick reads it and
    // repaints the scale and, when its texts change, the time row. The tick comes once a second, just
    // after the shown second changes, so that the program wakes once for each step of the time and
    // not in between. Jumps show at once, and the ticks follow them.
    m_takt.setSingleShot(true);
    m_takt.setTimerType(Qt::PreciseTimer);
    connect(&m_takt, &QTimer::timeout, this, [this] {
        zeigeZeit();
        planeTakt();
    });
    for (auto signal : {&Spieler::positionChanged, &Spieler::dauerChanged}) {
        connect(&m_s, signal, this, [this] {
            zeigeZeit();
            if (m_zeitLaeuft)
                planeTakt();
        });
    }
    connect(&m_s, &Spieler::spieltChanged, this, &Display::pruefeTakt);
    connect(&m_s, &Spieler::laedtChanged, this, &Display::pruefeTakt);
}

std::pair<QString, QString> Display::zeitTexte(double position, double dauer)
{
    return {zeitText(position), restText(position, dauer)};
}

void Display::zeigeZeit()
{
    const double position = m_s.position(), dauer = m_s.dauer();
    m_skala->setzeAnteil(dauer > 0 ? std::min(1.0, position / dauer) : 0.0);
    const std::pair<QString, QString> neu = zeitTexte(position, dauer);
    if (neu != m_gezeigt) {
        // Only the text that changed, as wide as it can be (the font's widest character for each of
        // them, without laying the text out), with a pixel for its edges.
        const QRectF zeile = zeitZeile();
        const qreal zeichen = masse().zeitZeichen;
        auto breite = [&](const QString& a, const QString& b) { return std::max(a.size(), b.size()) * zeichen + 2; };
        QRegion teil;
        if (neu.first != m_gezeigt.first)
            teil += QRectF(zeile.left() - 1, zeile.top(), breite(neu.first, m_gezeigt.first), zeile.height())
                        .toAlignedRect()
                        .adjusted(0, -1, 0, 1);
        if (neu.second != m_gezeigt.second) {
            const qreal b = breite(neu.second, m_gezeigt.second);
            teil += QRectF(zeile.right() + 1 - b, zeile.top(), b, zeile.height()).toAlignedRect().adjusted(0, -1, 0, 1);
        }
        update(teil);
    }
    m_vorbild.folge([this] { return stand(); }, size(), devicePixelRatioF(), &maleGanz);
}

int Display::naechsterTaktMs(double position)
{
    // A little past the change: the engine's clock, read again now and then, may stand a few
    // milliseconds behind the one carried on meanwhile, and a tick that came too early would need a
    // second one (and a second repaint) straight after.
    constexpr int zugabeMs = 30;
    if (!std::isfinite(position) || position < 0)
        return taktMs;
    const double bis = std::floor(position) + 1.0 - position;
    return std::clamp(int(std::ceil(bis * 1000.0)), 1, taktMs) + zugabeMs;
}

void Display::planeTakt()
{
    m_takt.start(naechsterTaktMs(m_s.position()));
}

void Display::pruefeTakt()
{
    const bool gesehen = isVisible() && m_phase && m_phase->phase() != Szenenphase::Phase::hintergrund;
    m_lied->setzeGesehen(gesehen);
    const bool an = gesehen && m_s.spielt() && !m_s.laedt();
    if (an == m_zeitLaeuft)
        return;
    m_zeitLaeuft = an;
    if (an) {
        // What moved while nobody looked shows now.
        zeigeZeit();
        planeTakt();
    } else {
        m_takt.stop();
        // Where it stopped (a pause lands between two ticks): the scale and the times show it.
        zeigeZeit();
    }
}

void Display::showEvent(QShowEvent*)
{
    // The window is known once the display is shown in it; a new one gets a new watch.
    QWidget* fenster = window();
    if (!m_phase || m_phase->parent() != fenster) {
        delete m_phase;
        m_phase = new Szenenphase(fenster);
        connect(m_phase, &Szenenphase::gewechselt, this, &Display::pruefeTakt);
    }
    pruefeTakt();
}

void Display::hideEvent(QHideEvent*)
{
    pruefeTakt();
}

void Display::setzeF(qreal f)
{
    if (f == m_f)
        return;
    m_f = f;
    m_gestalt.reset();
    m_skala->setzeHoehe(skalaHoehe * f);
    m_lied->setzeF(f);
    updateGeometry();
    legeAus();
    update();
}

void Display::textGeaendert()
{
    m_gestalt.reset();
    updateGeometry();
    legeAus();
    update();
}

void Display::resizeEvent(QResizeEvent*)
{
    legeAus();
}

void Display::legeAus()
{
    m_gestalt.reset();
    m_skala->setzeAnteil(m_s.anteil());
    m_skala->platziere(gestalt(width()).skala);
    m_lied->platziere(liedFeld());
    m_vorbild.folge([this] { return stand(); }, size(), devicePixelRatioF(), &maleGanz);
}

namespace {

// The head line's glow, kept per text, width, f and pixel ratio (any thread).
QImage kopfGlow(const QString& schluessel, const std::function<QImage()>& machen)
{
    static Bildspeicher::Vorrat<QImage> vorrat(4 * 1024); // KiB
    return vorrat.hole(schluessel, machen, Bildspeicher::kibibytes);
}

qreal pixelVerhaeltnis(const QPainter& p)
{
    return p.device() ? p.device()->devicePixelRatioF() : 1.0;
}

} // namespace

void Display::maleBild(QPainter& p, const QRectF& r, const Stand& s)
{
    // The framed picture (clipped to its rounded square, with its chrome border) is kept per content,
    // size, pixel ratio and sub-pixel place: clipping to a curved outline and stroking the border
    // cost more than copying it.
    const std::optional<Bildspeicher::Raster> raster = Bildspeicher::raster(p, r.topLeft());
    if (!raster || p.transform().type() > QTransform::TxTranslate) {
        maleBildDirekt(p, r, s);
        return;
    }
    // Keyed by what is drawn: the title's artwork or its folder's picture, which may come later.
    const QString inhalt = !s.bild.isNull() ? QStringLiteral("c%1").arg(s.bild.cacheKey())
        : !s.aktuell                        ? QStringLiteral("n")
                                            : QStringLiteral("e") + s.titel + QChar(1) + s.interpret;
    const qreal dpr = raster->dpr;
    const QPointF rest = raster->rest;
    const QString schluessel = QString::asprintf("display-bild|%g|%g|%g|%g|%g|%g|", r.width(), r.height(), s.f, dpr,
                                                 rest.x(), rest.y()) + inhalt;
    const QSizeF groesse(Bildspeicher::ganzePixel(rest.x() + r.width(), dpr), Bildspeicher::ganzePixel(rest.y() + r.height(), dpr));
    const QImage bild = Bildspeicher::bild(schluessel, groesse, dpr, [&](QPainter& q) {
        q.setRenderHints(p.renderHints());
        maleBildDirekt(q, QRectF(rest, r.size()), s);
    });
    p.drawImage(raster->ursprung, bild);
}

void Display::maleBildDirekt(QPainter& p, const QRectF& r, const Stand& s)
{
    const qreal f = s.f;
    const QPainterPath form = Formen::kontinuierlich(r, bildRadius * f);
    p.save();
    p.setClipPath(form, Qt::IntersectClip);
    p.fillRect(r, Qt::black);
    // The title's own artwork, else its folder's picture.
    if (!s.bild.isNull()) {
        // Fill the square, keeping the aspect ratio; the overflow is clipped.
        const QSizeF passend = QSizeF(s.bild.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        QRectF ziel(QPointF(0, 0), passend);
        ziel.moveCenter(r.center());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(ziel, s.bild);
    } else if (!s.aktuell) {
        Symbole::male(p, Symbol::musicNote, r.center(), notenGroesse * f, Color::lcd, QFont::Bold);
    } else {
        // The fallback cover at the picture's size in pixels (the framed picture around it is kept).
        const qreal dpr = pixelVerhaeltnis(p);
        QImage ersatz = ErsatzCover::bild(s.titel, s.interpret, int(std::ceil(r.width() * dpr)));
        ersatz.setDevicePixelRatio(dpr);
        p.drawImage(r, ersatz, QRectF(QPointF(0, 0), QSizeF(ersatz.size())));
    }
    p.restore();
    innenKontur(p, r, bildRadius * f, bildRand * f, Chrom::rand(r));
}

void Display::maleKopf(QPainter& p, const QRectF& spalte, const QStringList& zeilen, qreal f)
{
    const QFont schrift = kopfSchrift(f);
    const QFontMetricsF m(schrift);
    auto schreibe = [&](QPainter& q, QPointF ursprung) {
        q.setFont(schrift);
        q.setPen(Color::lcd);
        for (int i = 0; i < zeilen.size(); ++i)
            q.drawText(ursprung + QPointF(0, i * m.height() + m.ascent()), zeilen.at(i));
    };
    // The glow: the lines blurred, kept until the text, width or size changes.
    const qreal dpr = pixelVerhaeltnis(p);
    const qreal blur = 3 * f;
    const QString schluessel = zeilen.join(QChar(1)) + QString::asprintf("|%g|%g|%g", spalte.width(), f, dpr);
    const QImage glow = kopfGlow(schluessel, [&] {
        QImage text((QSizeF(spalte.width(), zeilen.size() * m.height()) * dpr).toSize() + QSize(1, 1),
                    QImage::Format_ARGB32_Premultiplied);
        text.setDevicePixelRatio(dpr);
        text.fill(Qt::transparent);
        {
            QPainter q(&text);
            q.setRenderHint(QPainter::TextAntialiasing);
            schreibe(q, QPointF(0, 0));
        }
        return Leuchten::schatten(text, Color::mitDeckkraft(Color::lcd, 0.7), blur);
    });
    const qreal rand = std::ceil(Leuchten::reichweite(blur) * dpr) / dpr;
    p.drawImage(spalte.topLeft() - QPointF(rand, rand), glow);
    schreibe(p, spalte.topLeft());
}

Display::Stand Display::stand(const QRectF& teil) const
{
    Stand s;
    s.f = m_f;
    s.g = gestalt(width());
    if (teil.isEmpty() || teil.intersects(s.g.spalte))
        s.unterzeile = unterzeile(lageVon(m_s));
    if (teil.isEmpty() || teil.intersects(s.g.zeit))
        s.zeit = zeitTexte(m_s.position(), m_s.dauer());
    s.bild = m_s.bild();
    s.aktuell = m_s.aktuell().has_value();
    s.titel = m_s.titel();
    s.interpret = m_s.interpret();
    return s;
}

void Display::male(QPainter& p, const Stand& s, const QRectF& neu)
{
    const qreal f = s.f;
    const Gestalt& g = s.g;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Kasten::grund(p, g.kasten, Color::lcdGrund, kastenRadius * f, neu.contains(g.kasten) ? QRectF() : neu);

    if (neu.intersects(g.bild))
        maleBild(p, g.bild, s);
    if (neu.intersects(g.spalte)) {
        maleKopf(p, g.spalte, g.kopf, f);
        const QFont unter = unterSchrift(f);
        p.setFont(unter);
        p.setPen(Color::mitDeckkraft(Color::lcd, 0.85));
        const QString zeile = QFontMetricsF(unter).elidedText(s.unterzeile, Qt::ElideRight, g.unter.width());
        p.drawText(g.unter, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, zeile);
    }

    if (neu.intersects(g.zeit)) {
        p.setFont(zeitSchrift(f));
        p.setPen(Color::lcd);
        p.drawText(g.zeit, Qt::AlignLeft | Qt::AlignVCenter, s.zeit.first);
        p.drawText(g.zeit, Qt::AlignRight | Qt::AlignVCenter, s.zeit.second);
    }

    Kasten::rand(p, g.kasten, kastenRadius * f, kastenRand * f, neu.contains(g.kasten) ? QRectF() : neu);
}

void Display::maleGanz(QPainter& p, const Stand& s)
{
    male(p, s, QRectF(QPointF(0, 0), s.g.kasten.size()));
}

void Display::zeichneVoraus()
{
    m_vorbild.starte(stand(), size(), devicePixelRatioF(), &maleGanz);
}

void Display::paintEvent(QPaintEvent* e)
{
    // A tick repaints only the time row and the scale: the parts it does not touch are left out.
    const QRectF neu = e->rect();
    const Stand s = stand(neu == rect() ? QRectF() : neu);
    if (neu.intersects(s.g.zeit))
        m_gezeigt = s.zeit;
    QPainter p(this);
    if (e->rect() != rect())
        m_vorbild.verwirf();
    else if (m_vorbild.zeige(p, s, size(), devicePixelRatioF()))
        return;
    male(p, s, neu);
}

} // namespace Ansicht

#include "moc_Display.cpp"
