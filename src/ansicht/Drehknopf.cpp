#include "ansicht/Drehknopf.h"

#include "ansicht/Bildspeicher.h"
#include "ansicht/Leuchten.h"
#include "ansicht/Palette.h"

#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cmath>

namespace {

constexpr qreal kappenRand = 1.5;  // the cap's chrome outline (absolute)
constexpr qreal ringBreite = 2.0;  // the lit ring (absolute)
constexpr qreal schattenDeckkraft = 0.8;
constexpr qreal glowRadius = 5.0;
constexpr qreal schattenRadius = 3.0;
constexpr qreal schattenVersatz = 2.0;

// The painter's scale from logical units to device pixels.
qreal pixelMassstab(const QPainter& p)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    return dpr * std::sqrt(std::abs(p.worldTransform().determinant()));
}

// The knob without shadow as an image, its circle centred, with a margin for the ring's outer half.
QImage koerperBild(qreal g, bool an, qreal dpr, qreal rand)
{
    const qreal seite = g + 2 * rand;
    QImage bild(QSize(int(std::ceil(seite * dpr)), int(std::ceil(seite * dpr))), QImage::Format_ARGB32_Premultiplied);
    bild.setDevicePixelRatio(dpr);
    bild.fill(Qt::transparent);
    QPainter q(&bild);
    Drehknopf::maleKoerper(q, QPointF(seite / 2, seite / 2), g, an);
    return bild;
}

} // namespace

void Drehknopf::maleKoerper(QPainter& p, QPointF mitte, qreal g, bool an)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = g / 2;
    const QRectF rahmen(mitte - QPointF(r, r), QSizeF(g, g));
    p.setPen(Qt::NoPen);
    p.setBrush(Chrom::ring(rahmen));
    p.drawEllipse(rahmen);

    // Knurling: θ = 0 points right and grows clockwise on screen (y points down).
    QPen riefe(Color::weiss(0.15), std::max<qreal>(g / 60, 1.0));
    riefe.setCapStyle(Qt::FlatCap);
    p.setPen(riefe);
    for (int i = 0; i < riefen; ++i) {
        const qreal theta = qreal(i) / riefen * 2 * M_PI;
        const QPointF richtung(std::cos(theta), std::sin(theta));
        p.drawLine(mitte + riefeInnen * r * richtung, mitte + riefeAussen * r * richtung);
    }

    // The cap: lit from the upper left, fading to black.
    const qreal k = kappe * g;
    const QRectF kappenRahmen(mitte - QPointF(k / 2, k / 2), QSizeF(k, k));
    const QPointF licht(kappenRahmen.left() + 0.38 * k, kappenRahmen.top() + 0.32 * k);
    QRadialGradient kuppel(licht, 0.36 * g, licht, 1.0);
    kuppel.setColorAt(0, Color::weiss(0.36));
    kuppel.setColorAt(1, Qt::black);
    p.setBrush(kuppel);
    p.setPen(QPen(Chrom::rand(kappenRahmen), kappenRand));
    p.drawEllipse(kappenRahmen);

    if (an) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Color::lcd, ringBreite));
        p.drawEllipse(rahmen);
    }
    p.restore();
}

qreal Drehknopf::ueberstand(bool an)
{
    return an ? Leuchten::reichweite(glowRadius) + ringBreite / 2 + 1
              : Leuchten::reichweite(schattenRadius) + schattenVersatz + 1;
}

void Drehknopf::male(QPainter& p, QPointF mitte, qreal g, bool an)
{
    const qreal massstab = pixelMassstab(p);
    const qreal rand = ringBreite;
    const QImage koerper = koerperBild(g, an, massstab, rand);
    const QImage schatten = an ? Leuchten::schatten(koerper, Color::mitDeckkraft(Color::lcd, schattenDeckkraft), glowRadius)
                               : Leuchten::schatten(koerper, Color::weiss(0, schattenDeckkraft), schattenRadius);
    const qreal reichweite = std::ceil(Leuchten::reichweite(an ? glowRadius : schattenRadius) * massstab) / massstab;
    const QPointF versatz = an ? QPointF(0, 0) : QPointF(0, schattenVersatz);
    const qreal seite = g / 2 + rand;
    p.drawImage(mitte - QPointF(seite + reichweite, seite + reichweite) + versatz, schatten);
    maleKoerper(p, mitte, g, an);
}

QImage Drehknopf::bild(qreal g, bool an, qreal dpr)
{
    static Bildspeicher::Vorrat<QImage> vorrat(16); // pictures
    const QString schluessel = QStringLiteral("%1/%2/%3").arg(g).arg(int(an)).arg(dpr);
    return vorrat.hole(
        schluessel,
        [&] {
            const qreal seite = g + 2 * ueberstand(an);
            QImage b(QSize(int(std::ceil(seite * dpr)), int(std::ceil(seite * dpr))), QImage::Format_ARGB32_Premultiplied);
            b.setDevicePixelRatio(dpr);
            b.fill(Qt::transparent);
            {
                QPainter q(&b);
                male(q, QPointF(seite / 2, seite / 2), g, an);
            }
            return b;
        },
        [](const QImage&) { return 1; });
}
