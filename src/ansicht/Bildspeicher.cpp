#include "ansicht/Bildspeicher.h"

#include <QCache>

namespace Bildspeicher {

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
