#include "ansicht/Bildspeicher.h"

#include <QCache>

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

QPixmap bild(const QString& schluessel, const QSizeF& groesse, qreal dpr, const std::function<void(QPainter&)>& zeichnen)
{
    static QCache<QString, QPixmap> zwischen(48 * 1024); // cost in KiB
    if (const QPixmap* schon = zwischen.object(schluessel))
        return *schon;
    QPixmap neu((groesse * dpr).toSize());
    neu.setDevicePixelRatio(dpr);
    neu.fill(Qt::transparent);
    {
        QPainter q(&neu);
        zeichnen(q);
    }
    zwischen.insert(schluessel, new QPixmap(neu), int(qint64(neu.width()) * neu.height() * 4 / 1024) + 1);
    return neu;
}

} // namespace Bildspeicher
