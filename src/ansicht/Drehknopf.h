#pragma once

// The decorative rotary knob: a conic chrome body with a knurled rim, a dark domed cap, and, when
// lit, an amber ring and glow (otherwise a dark drop shadow). The knob itself never turns.

#include <QImage>
#include <QPainter>
#include <QPointF>

class Drehknopf
{
public:
    // Paints the knob of diameter `groesse` centred on `mitte`, with its shadow or glow.
    static void male(QPainter& p, QPointF mitte, qreal groesse, bool an);
    // The knob without its shadow or glow.
    static void maleKoerper(QPainter& p, QPointF mitte, qreal groesse, bool an);

    // How far the shadow or glow reaches beyond the knob's circle.
    static qreal ueberstand(bool an);
    // The knob with its shadow as an image of (groesse + 2·ueberstand) points square at this pixel
    // ratio, the knob in its centre. Rendered once per size, state and pixel ratio, then reused.
    static QImage bild(qreal groesse, bool an, qreal dpr);

    static constexpr int riefen = 48;          // knurl lines round the rim
    static constexpr qreal riefeInnen = 0.78;  // where a knurl line starts and ends, × radius
    static constexpr qreal riefeAussen = 0.97;
    static constexpr qreal kappe = 0.64;       // the cap's diameter, × knob diameter
};
