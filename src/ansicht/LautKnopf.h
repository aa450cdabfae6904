#pragma once

// The big knob in the middle of the key row: it shows play or pause, points at the volume, and
// turns it when dragged round its centre; a tap toggles playback. The rules of the gesture are pure
// functions below, so that they can be checked without a widget.

#include "ansicht/ChromStil.h"
#include "ansicht/Symbole.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

class Spieler;

namespace Drehung {

inline constexpr qreal tippRadius = 8.0;       // points a drag may travel and still be a tap
inline constexpr qreal mittelZone = 0.12;      // × diameter: touches this close to the centre do not turn
inline constexpr double vollerWeg = 1.5 * 3.14159265358979323846; // radians of a sweep from 0 to 1
inline constexpr double schritt = 0.1;         // one step of the keyboard and assistive technology
inline constexpr double radSchritt = 0.05;     // one notch of the mouse wheel

// The change of angle from `letzter` to `winkel` (radians, both from atan2), brought into −π…π so
// that crossing the 9 o'clock direction (where atan2 jumps) does not count as a full turn.
double winkelDifferenz(double winkel, double letzter);
// The volume after turning by `d` radians (clockwise positive), clamped to 0…1.
double neueLautstaerke(double lautstaerke, double d);
// The volume after a step of ±0.1, clamped to 0…1.
double gestuft(double lautstaerke, double stufe);

// The state of one drag on a knob of diameter `g`, in the knob frame's own coordinates.
struct Geste
{
    std::optional<double> letzter; // the angle of the previous event
    bool gedreht = false;          // the drag has left the tap radius

    // One change event: finger at `ort`, `weg` travelled since touch-down. Returns the new volume
    // when the event turns the knob.
    std::optional<double> bewegt(QPointF ort, QPointF weg, qreal g, double lautstaerke);
    // The end of the drag: true when it was a tap. Resets the state for the next drag.
    bool endet();
};

// The pointer's rotation in degrees, clockwise from straight up: −135 at 0, 0 at 0.5, 135 at 1.
double zeigerWinkel(double lautstaerke);
// The volume in whole percent, halves rounded away from zero.
int prozent(double lautstaerke);
// What assistive technology reads as the knob's value: "Lautstärke 50 Prozent".
QString wertText(double lautstaerke);
// What it reads as the knob's name: "Pause" while playing, else "Start".
QString name(bool spielt);

} // namespace Drehung

class LautKnopf : public QWidget
{
    Q_OBJECT

public:
    explicit LautKnopf(Spieler& s, QWidget* parent = nullptr);

    Spieler& spieler() const { return m_s; }
    void setzeF(qreal f);
    qreal f() const { return m_f; }
    qreal g() const { return durchmesser * m_f; }
    // The layout size: the knob and its free space beside it.
    static QSizeF groesse(qreal f);
    // How far the drawing (arcs, glows, shadow, focus ring) reaches beyond the layout frame.
    static qreal ueberstand(qreal f);
    // The radius round the knob's centre that its arcs reach; the focus ring lies outside it.
    static qreal aussenRadius(qreal f);
    // Places the layout frame (parent coordinates); the widget is larger by ueberstand(f).
    void platziere(const QRectF& rahmen);
    QRectF rahmen() const { return m_rahmen; }
    // The knob's g × g frame in the widget's own coordinates: the area that takes the gesture.
    QRectF knopfRahmen() const;
    QSize sizeHint() const override;

    // The whole knob, painted into the g × g frame `knopf` (its arcs and glows reach beyond).
    static void male(QPainter& p, const QRectF& knopf, qreal f, double lautstaerke, bool spielt, bool fokus);

    // Draws the knob for the next paint on a helper thread (Vorbild.h).
    void zeichneVoraus();

    // Toggles playback: pause while playing, else resume (or start the list).
    void umschalten();
    // Changes the volume by a step of ±0.1.
    void stufe(double richtung);
    // How far its drawing reaches out: with the focus ring, lit while playing, or dark.
    ChromStil::Schein schein() const { return m_schein; }

    // The volume after the wheel turned by `winkel` (eighths of a degree, 120 a notch): 5 % a notch,
    // clamped to 0…1.
    static double nachRad(double lautstaerke, int winkel);

    static constexpr qreal durchmesser = 76.0;
    static constexpr qreal seitenRaum = 6.0;

signals:
    void scheinGeaendert();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void bewegt(QPointF ort);
    void spieltGeaendert();
    void lautstaerkeGeaendert();
    void scheinPruefen();

    struct Stand
    {
        QRectF knopf;
        qreal f = 1.0;
        double lautstaerke = 0.0;
        bool spielt = false;
        bool fokus = false;
        bool operator==(const Stand&) const = default;
    };
    Stand stand() const;
    static void maleStand(QPainter& p, const Stand& s);
    Vorbild<Stand> m_vorbild;

    Spieler& m_s;
    qreal m_f = 1.0;
    QRectF m_rahmen;   // layout frame in the parent's coordinates; empty: the widget's own rectangle
    QPointF m_versatz; // where the layout frame sits inside the widget
    Drehung::Geste m_geste;
    std::optional<QPointF> m_start; // touch-down of the current drag
    QPointF m_zuletzt;              // the position of its last event
    ChromStil::Schein m_schein = ChromStil::Schein::keins;
};
