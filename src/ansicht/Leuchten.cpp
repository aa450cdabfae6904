#include "ansicht/Leuchten.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Box widths of three passes whose sum approximates a Gaussian of this standard deviation.
std::array<int, 3> boxen(double sigma)
{
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0);
    const int m = int(std::round(mIdeal));
    std::array<int, 3> b{};
    for (int i = 0; i < 3; ++i)
        b[std::size_t(i)] = std::max(1, i < m ? wl : wu);
    return b;
}

// One running-sum box pass of radius r along rows (quer) or columns of an 8-bit plane.
void box(std::vector<float>& von, std::vector<float>& nach, int w, int h, int r, bool quer)
{
    const int laenge = quer ? w : h;
    const int anzahl = quer ? h : w;
    const float teiler = 1.0f / float(2 * r + 1);
    for (int k = 0; k < anzahl; ++k) {
        auto at = [&](int i) -> float& { return quer ? von[std::size_t(k * w + i)] : von[std::size_t(i * w + k)]; };
        auto ziel = [&](int i) -> float& { return quer ? nach[std::size_t(k * w + i)] : nach[std::size_t(i * w + k)]; };
        float summe = 0;
        for (int i = -r; i <= r; ++i)
            summe += (i >= 0 && i < laenge) ? at(i) : 0.0f;
        for (int i = 0; i < laenge; ++i) {
            ziel(i) = summe * teiler;
            const int rein = i + r + 1;
            const int raus = i - r;
            if (rein < laenge)
                summe += at(rein);
            if (raus >= 0)
                summe -= at(raus);
        }
    }
}

} // namespace

namespace Leuchten {

qreal reichweite(qreal radius)
{
    return std::ceil(std::max<qreal>(0, radius) * 3.0);
}

QImage schatten(const QImage& quelle, const QColor& farbe, qreal radius)
{
    const qreal dpr = quelle.devicePixelRatio();
    const int rand = int(std::ceil(reichweite(radius) * dpr));
    const int w = quelle.width() + 2 * rand;
    const int h = quelle.height() + 2 * rand;
    QImage ergebnis(w, h, QImage::Format_ARGB32_Premultiplied);
    ergebnis.setDevicePixelRatio(dpr);
    ergebnis.fill(Qt::transparent);
    if (quelle.isNull() || w <= 0 || h <= 0)
        return ergebnis;

    const QImage q = quelle.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<float> a(std::size_t(w) * std::size_t(h), 0.0f), b(a.size(), 0.0f);
    for (int y = 0; y < q.height(); ++y) {
        const QRgb* zeile = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        for (int x = 0; x < q.width(); ++x)
            a[std::size_t((y + rand) * w + x + rand)] = float(qAlpha(zeile[x]));
    }
    const double sigma = radius * dpr;
    if (sigma > 0.2) {
        for (int groesse : boxen(sigma)) {
            const int r = (groesse - 1) / 2;
            box(a, b, w, h, r, true);
            box(b, a, w, h, r, false);
        }
    }
    const float deck = farbe.alphaF();
    const float rot = farbe.redF(), gruen = farbe.greenF(), blau = farbe.blueF();
    for (int y = 0; y < h; ++y) {
        QRgb* zeile = reinterpret_cast<QRgb*>(ergebnis.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float alpha = std::clamp(a[std::size_t(y * w + x)] * deck, 0.0f, 255.0f);
            const float t = alpha / 255.0f;
            zeile[x] = qRgba(int(rot * 255.0f * t + 0.5f), int(gruen * 255.0f * t + 0.5f),
                             int(blau * 255.0f * t + 0.5f), int(alpha + 0.5f));
        }
    }
    return ergebnis;
}

void aufhellen(QImage& bild, qreal betrag)
{
    if (bild.format() != QImage::Format_ARGB32_Premultiplied)
        bild = bild.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int plus = int(std::round(betrag * 255.0));
    for (int y = 0; y < bild.height(); ++y) {
        QRgb* zeile = reinterpret_cast<QRgb*>(bild.scanLine(y));
        for (int x = 0; x < bild.width(); ++x) {
            const QRgb p = zeile[x];
            const int a = qAlpha(p);
            if (a == 0)
                continue;
            const int d = plus * a / 255;
            zeile[x] = qRgba(std::min(a, qRed(p) + d), std::min(a, qGreen(p) + d), std::min(a, qBlue(p) + d), a);
        }
    }
}

} // namespace Leuchten
