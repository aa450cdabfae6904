#include "ansicht/Bildspeicher.h"


#include <cmath>

namespace Bildspeicher {

std::optional<Raster> raster(const QPainter& p, QPointF ort)
{
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m11() != t.m22())
        return std::nullopt;
    Raster r;
    r.dpr = t.m11();
    const QPointF geraet = t.map(ort);
    r.pixel = QPoint(int(std::floor(geraet.x() + 1e-6)), int(std::floor(geraet.y() + 1e-6)));
    r.ursprung = t.inverted().map(QPointF(r.pixel));
    r.rest = ort - r.ursprung;
    return r;
}

qreal ganzePixel(qreal laenge, qreal dpr)
{
    return std::ceil(laenge * dpr - 1e-6) / dpr;
}

QImage bild(const QString& schluessel, const QSizeF& groesse, qreal dpr, const std::function<void(QPainter&)>& zeichnen)
{
    static Vorrat<QImage> vorrat(48 * 1024); // KiB
    return vorrat.hole(
        schluessel,
        [&] {
            QImage neu((groesse * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            neu.setDevicePixelRatio(dpr);
            neu.fill(Qt::transparent);
            {
                QPainter q(&neu);
                zeichnen(q);
            }
            return neu;
        },
        kibibytes);
}

} // namespace Bildspeicher
