#include "ansicht/Liedtextfeld.h"

#include "ansicht/Leuchten.h"
#include "ansicht/Palette.h"
#include "plattform/Schriften.h"
#include "spieler/Spieler.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

// Sizes in points at f = 1.
constexpr qreal schriftGroesse = 14, zeilenAbstand = 4, glowRadius = 3;
constexpr qreal glowDeckkraft = 0.7;
// The lines around the bright one fade with their distance from it; without times all are dim.
constexpr qreal naechsteDeckkraft = 0.5, schwaechsteDeckkraft = 0.22, schwaecherJeZeile = 0.08;
constexpr qreal ungetaktetDeckkraft = 0.55;
// A jump lands on a line's time or a hair beyond: the timer wakes that much after it.
constexpr int weckerNachMs = 5;

} // namespace

namespace Ansicht {

Liedtextfeld::Liedtextfeld(Spieler& s, QWidget* parent)
    : QWidget(parent)
    , m_s(s)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_wecker.setSingleShot(true);
    m_wecker.setTimerType(Qt::PreciseTimer);
    connect(&m_wecker, &QTimer::timeout, this, &Liedtextfeld::folge);
    connect(&m_s, &Spieler::liedtextChanged, this, &Liedtextfeld::neuerText);
    // The play time is not pushed: a jump is told, and the timer knows when the next line comes.
    for (auto signal : {&Spieler::positionChanged, &Spieler::spieltChanged, &Spieler::laedtChanged})
        connect(&m_s, signal, this, &Liedtextfeld::folge);
    hide();
    neuerText();
}

QFont Liedtextfeld::schrift() const
{
    return Schriften::mono(schriftGroesse * m_f, QFont::Bold);
}

qreal Liedtextfeld::zeilenHoehe() const
{
    return QFontMetricsF(schrift()).height() + zeilenAbstand * m_f;
}

int Liedtextfeld::zeilenPlatz() const
{
    // The last line needs no spacing below it.
    return int(std::floor((m_feld.height() + zeilenAbstand * m_f) / zeilenHoehe()));
}

QRectF Liedtextfeld::reihe(int i) const
{
    const qreal rand = std::ceil(Leuchten::reichweite(glowRadius * m_f));
    return QRectF(rand, rand + i * zeilenHoehe(), m_feld.width(), zeilenHoehe() - zeilenAbstand * m_f);
}

void Liedtextfeld::setzeF(qreal f)
{
    if (f == m_f)
        return;
    m_f = f;
    m_glow = {};
    // The glow's margin around the field scales with f.
    const QRectF feld = m_feld;
    m_feld = QRectF();
    platziere(feld);
}

void Liedtextfeld::platziere(const QRectF& feld)
{
    if (feld == m_feld)
        return;
    m_feld = feld;
    // The widget reaches as far beyond the field as the bright line's glow does.
    const qreal rand = std::ceil(Leuchten::reichweite(glowRadius * m_f));
    setGeometry(feld.adjusted(-rand, -rand, rand, rand).toAlignedRect());
    m_rolle = std::clamp(m_rolle, 0, std::max(0, int(m_gross.size()) - zeilenPlatz()));
    zeigeOderVerberge();
    update();
}

void Liedtextfeld::setzeGesehen(bool gesehen)
{
    if (gesehen == m_gesehen)
        return;
    m_gesehen = gesehen;
    folge();
}

void Liedtextfeld::zeigeOderVerberge()
{
    const bool zeigen = !m_text.leer() && zeilenPlatz() >= zeilenMindestens;
    if (zeigen == !isHidden())
        return;
    setVisible(zeigen);
    folge();
}

void Liedtextfeld::neuerText()
{
    m_text = m_s.liedtext();
    m_gross.clear();
    for (const Liedtext::Zeile& z : std::as_const(m_text.zeilen))
        m_gross.append(z.text.toUpper());
    m_zeile = -1;
    m_rolle = 0;
    m_radRest = 0;
    zeigeOderVerberge();
    folge();
    update();
}

void Liedtextfeld::folge()
{
    if (!m_text.synchron) {
        m_wecker.stop();
        return;
    }
    const qint64 jetzt = qint64(std::floor(m_s.position() * 1000));
    const int z = m_text.zeileBei(jetzt);
    if (z != m_zeile) {
        m_zeile = z;
        update();
    }
    // Only while the lines move on by themselves and somebody sees them.
    const qint64 naechste = m_text.naechsteNach(z);
    if (m_gesehen && isVisible() && m_s.spielt() && !m_s.laedt() && naechste >= 0)
        m_wecker.start(int(std::min<qint64>(naechste - jetzt, 24 * 3600 * 1000)) + weckerNachMs);
    else
        m_wecker.stop();
}

QList<Liedtextfeld::Reihe> Liedtextfeld::reihen() const
{
    QList<Reihe> r;
    const int platz = zeilenPlatz();
    const int n = int(m_gross.size());
    if (!m_text.synchron) {
        for (int i = 0; i < platz && m_rolle + i < n; ++i)
            r.append({m_rolle + i, ungetaktetDeckkraft, false});
        return r;
    }
    // The bright line stands a third of the way down, with the lines before it above; before the
    // first line's time the first one waits just below that place.
    const int vor = platz / 3;
    for (int i = 0; i < platz; ++i) {
        const int zeile = m_zeile - vor + i;
        if (zeile < 0 || zeile >= n)
            continue;
        const int abstand = std::abs(zeile - m_zeile);
        const bool hell = zeile == m_zeile;
        const qreal deckkraft = hell ? 1.0 : std::max(schwaechsteDeckkraft, naechsteDeckkraft - schwaecherJeZeile * (abstand - 1));
        r.append({zeile, deckkraft, hell});
    }
    return r;
}

QStringList Liedtextfeld::gezeigt() const
{
    QStringList t;
    const int platz = zeilenPlatz();
    for (int i = 0; i < platz; ++i)
        t.append(QString());
    const int vor = m_text.synchron ? platz / 3 : 0;
    for (const Reihe& r : reihen()) {
        const int i = m_text.synchron ? r.zeile - m_zeile + vor : r.zeile - m_rolle;
        t[i] = m_gross.at(r.zeile);
    }
    return t;
}

int Liedtextfeld::hellImFeld() const
{
    return m_text.synchron && m_zeile >= 0 ? zeilenPlatz() / 3 : -1;
}

QImage Liedtextfeld::glow(const QString& text) const
{
    // Kept for the bright line until it or the size changes: a line moves on every few seconds.
    const qreal dpr = devicePixelRatioF();
    const QString schluessel = text + QString::asprintf("|%g|%g|%g", m_feld.width(), m_f, dpr);
    if (m_glow.schluessel == schluessel)
        return m_glow.bild;
    const QFont s = schrift();
    const QFontMetricsF m(s);
    QImage bild((QSizeF(m_feld.width(), m.height()) * dpr).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    bild.setDevicePixelRatio(dpr);
    bild.fill(Qt::transparent);
    {
        QPainter q(&bild);
        q.setRenderHint(QPainter::TextAntialiasing);
        q.setFont(s);
        q.setPen(Color::lcd);
        q.drawText(QPointF(0, m.ascent()), text);
    }
    m_glow = {schluessel, Leuchten::schatten(bild, Color::mitDeckkraft(Color::lcd, glowDeckkraft), glowRadius * m_f)};
    return m_glow.bild;
}

void Liedtextfeld::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont s = schrift();
    const QFontMetricsF m(s);
    p.setFont(s);
    const int vor = m_text.synchron ? zeilenPlatz() / 3 : 0;
    for (const Reihe& r : reihen()) {
        const int i = m_text.synchron ? r.zeile - m_zeile + vor : r.zeile - m_rolle;
        const QRectF platz = reihe(i);
        const QString text = m.elidedText(m_gross.at(r.zeile), Qt::ElideRight, platz.width());
        if (r.hell && !text.isEmpty()) {
            const qreal rand = std::ceil(Leuchten::reichweite(glowRadius * m_f) * devicePixelRatioF()) / devicePixelRatioF();
            p.drawImage(platz.topLeft() - QPointF(rand, rand), glow(text));
        }
        p.setPen(Color::mitDeckkraft(Color::lcd, r.deckkraft));
        p.drawText(QPointF(platz.left(), platz.top() + m.ascent()), text);
    }
}

void Liedtextfeld::wheelEvent(QWheelEvent* e)
{
    // Only lyrics without times scroll; a notch moves the desktop's lines per notch.
    const int hoechstens = std::max(0, int(m_gross.size()) - zeilenPlatz());
    if (m_text.synchron || hoechstens == 0) {
        e->ignore();
        return;
    }
    m_radRest += e->angleDelta().y();
    const int schritte = m_radRest / QWheelEvent::DefaultDeltasPerStep;
    m_radRest -= schritte * QWheelEvent::DefaultDeltasPerStep;
    const int neu = std::clamp(m_rolle - schritte * QApplication::wheelScrollLines(), 0, hoechstens);
    if (neu != m_rolle) {
        m_rolle = neu;
        update();
    }
    e->accept();
}

} // namespace Ansicht

#include "moc_Liedtextfeld.cpp"
