#pragma once

// Pictures drawn once and kept: the parts of the surface that cost more to draw than to copy
// (lettering with its glow, key bodies, box corners). Any thread: the first frame's parts are drawn
// on helper threads side by side.

#include <QPainter>
#include <QCache>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace Bildspeicher {

// Values kept for all threads up to a total cost. A value is made outside the lock, so that threads
// making different values do not wait for each other; one asked for on two threads at once may be
// made twice, and either is kept.
template <typename T>
class Vorrat
{
public:
    explicit Vorrat(qsizetype hoechstens) : m_werte(hoechstens) {}

    // The value for `schluessel`, made by `machen` the first time; `kosten` tells what it costs.
    template <typename Machen, typename Kosten>
    T hole(const QString& schluessel, Machen&& machen, Kosten&& kosten)
    {
        {
            QMutexLocker gesperrt(&m_sperre);
            if (const T* schon = m_werte.object(schluessel))
                return *schon;
        }
        T neu = machen();
        const qsizetype k = kosten(neu);
        QMutexLocker gesperrt(&m_sperre);
        m_werte.insert(schluessel, new T(neu), k);
        return neu;
    }

private:
    QMutex m_sperre;
    QCache<QString, T> m_werte; // an entry dearer than the whole is dropped on insert
};

// What a picture costs in a Vorrat counted in KiB.
inline qsizetype kibibytes(const QImage& bild)
{
    return bild.sizeInBytes() / 1024 + 1;
}

// Where a picture lands on the device's pixels. At a fractional pixel ratio (1.25, 1.5 …) a whole
// logical point is not a whole pixel, and a widget may begin between two pixels: a picture drawn at
// a logical point would be shifted against what is drawn beside it, leaving seams.
struct Raster
{
    qreal dpr = 1;     // device pixels per logical point
    QPointF ursprung;  // logical point of the whole device pixel at or above-left of the place asked
    QPointF rest;      // how far the place lies beyond it, in logical points (under one pixel)
    QPoint pixel;      // that pixel, in device pixels
};
// The raster under `ort` (logical); none when the painter scales or rotates beyond the pixel ratio.
std::optional<Raster> raster(const QPainter& p, QPointF ort);
// A length rounded up to whole device pixels.
qreal ganzePixel(qreal laenge, qreal dpr);

// The picture for `schluessel` (which must name everything it depends on, the pixel ratio too): a
// transparent picture of `groesse` logical points at pixel ratio `dpr`, drawn by `zeichnen` the
// first time. Pictures not used for a while make room for new ones. A picture asked for on two
// threads at once may be drawn twice; either is kept.
QImage bild(const QString& schluessel, const QSizeF& groesse, qreal dpr, const std::function<void(QPainter&)>& zeichnen);

} // namespace Bildspeicher
