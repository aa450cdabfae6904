/*
 * Draws a titled box with one key per loudness mode and keeps the lit key in step with the mode in
 * force. The mode comes from the player if there is one, otherwise from the stored settings, and a
 * click writes it back to the same place. Layout stores the rectangles that painting reads, so
 * legeAus has to run before male and again whenever the position or width changes.
 */
#include "ansicht/AngleichenZeile.h"

#include "ansicht/ChromStil.h"
#include "ansicht/Oberflaeche.h"
#include "ansicht/Palette.h"
#include "plattform/Einstellungen.h"
#include "plattform/Schriften.h"
#include "spieler/Spieler.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// As the page's other boxes.
constexpr qreal kastenInnen = 14, kastenTitelAbstand = 6, kastenRadius = 12, kastenRand = 2.5;
constexpr qreal tasteHoehe = 42, tastenAbstand = 10, tastenRadius = 9;
QFont kastenTitelSchrift() { return Schriften::mono(12, QFont::Bold); }
QFont tastenSchrift() { return Schriften::rund(14, QFont::ExtraBold); }

// The keys are created in this order, which is also their order from left to right.
constexpr Angleichen modi[] = {Angleichen::aus, Angleichen::titel, Angleichen::album, Angleichen::automatisch};

Angleichen gewaehlt()
{
    if (const Spieler* s = Spieler::vorhanden())
        return s->angleichen();
    return angleichenAus(Einstellungen::wert(Schluessel::angleichen));
}

} // namespace

const QString AngleichenZeile::titel = QStringLiteral("LAUTHEIT ANGLEICHEN");

QString AngleichenZeile::name(Angleichen modus)
{
    switch (modus) {
    case Angleichen::aus:
        return QStringLiteral("AUS");
    case Angleichen::titel:
        return QStringLiteral("TITEL");
    case Angleichen::album:
        return QStringLiteral("ALBUM");
    case Angleichen::automatisch:
        break;
    }
    // Reached for automatisch, and also for a value outside the enum.
    return QStringLiteral("AUTO");
}

AngleichenZeile::AngleichenZeile(QWidget* spalte)
    : QObject(spalte)
    , m_modus(gewaehlt())
{
    for (const Angleichen m : modi) {
        auto* taste = new ChromTaste(spalte);
        taste->setzeRadius(tastenRadius);
        taste->setzeBeschriftung(symbolUndText(std::nullopt, name(m), tastenSchrift()));
        taste->setAccessibleName(titel + QStringLiteral(": ") + name(m));
        // The mode is captured by value because the loop variable is gone by the time of a click.
        connect(taste, &QAbstractButton::clicked, this, [this, m] { waehle(m); });
        m_tasten.append(taste);
    }
    // Also catches mode changes made elsewhere than on these keys.
    if (Spieler* s = Spieler::vorhanden())
        connect(s, &Spieler::angleichenChanged, this, [this, s] {
            m_modus = s->angleichen();
            zeige();
        });
    zeige();
}

void AngleichenZeile::waehle(Angleichen modus)
{
    if (Spieler* s = Spieler::vorhanden())
        s->setzeAngleichen(modus);
    else
        Einstellungen::setzeGeaendert(Schluessel::angleichen, int(modus));
    // Without a player no signal reports the change, so the row updates itself here.
    m_modus = modus;
    zeige();
}

void AngleichenZeile::zeige()
{
    for (const Angleichen m : modi)
        taste(m)->setzeAn(m == m_modus);
}

// Returns the lower edge of the box, where the caller can go on. With breite 400, innen is 372 and
// each key (372 - 3 * 10) / 4 = 85.5 wide, so the keys start 95.5 apart.
qreal AngleichenZeile::legeAus(qreal links, qreal y, qreal breite)
{
    const qreal innen = breite - 2 * kastenInnen;
    qreal z = y + kastenInnen;
    const qreal th = QFontMetricsF(kastenTitelSchrift()).height();
    m_titel = QRectF(links + kastenInnen, z, innen, th);
    z += th + kastenTitelAbstand;
    // Four keys of one width across the box.
    const qreal w = (innen - (m_tasten.size() - 1) * tastenAbstand) / m_tasten.size();
    for (qsizetype i = 0; i < m_tasten.size(); ++i)
        m_tasten.at(i)->platziere(QRectF(links + kastenInnen + i * (w + tastenAbstand), z, w, tasteHoehe));
    z += tasteHoehe + kastenInnen;
    m_kasten = QRectF(links, y, breite, z - y);
    return z;
}

void AngleichenZeile::male(QPainter& p) const
{
    // The ground goes first and the border last, so that neither title nor ground covers the
    // border.
    Kasten::grund(p, m_kasten, Chrom::kasten(m_kasten), kastenRadius);
    p.setFont(kastenTitelSchrift());
    p.setPen(Color::mitDeckkraft(Color::lcd, 0.9));
    p.drawText(m_titel, Qt::AlignLeft | Qt::AlignVCenter, titel);
    Kasten::rand(p, m_kasten, kastenRadius, kastenRand);
}
