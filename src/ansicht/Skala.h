#pragma once

// The tuning scale of the display: amber ticks along a baseline and a red needle at the play
// position. Dragging along it moves the needle with the finger; releasing seeks once.

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class Skala : public QWidget
{
    Q_OBJECT

public:
    static constexpr int striche = 41;       // ticks, a major one every fifth
    static constexpr int grossAlle = 5;
    static constexpr qreal greifRand = 12.0; // the touch area reaches this far above and below (absolute)

    explicit Skala(QWidget* parent = nullptr);

    // The position shown while no drag is in progress (0…1 of the title).
    void setzeAnteil(double anteil);
    double anteil() const { return m_anteil; }
    void setzeHoehe(qreal hoehe);
    qreal hoehe() const { return m_hoehe; }
    // Called with the fraction under the finger when a drag or tap ends; without it the needle
    // snaps back on release.
    void setzeSpulen(std::function<void(double)> spulen);
    // The fraction under the finger while a drag is in progress.
    std::optional<double> zieht() const { return m_zieht; }
    // Places the strip (layout rectangle in the parent's coordinates); the widget reaches 12 points
    // further up and down to be easier to hit.
    void platziere(const QRectF& streifen);
    // The strip in the widget's own coordinates.
    QRectF streifen() const;
    QSize sizeHint() const override;

    // The fraction drawn: `zieht` during a drag, else `anteil`, clamped to 0…1.
    double gezeigt() const;

    // Paints the scale filling `streifen` with the needle at fraction `a` (clamped to 0…1); `nur`: only
    // what lies in that part is needed (all when empty).
    static void male(QPainter& p, const QRectF& streifen, double a, const QRectF& nur = QRectF());

    // The drawing's measures for a strip W × H at fraction a, in the strip's coordinates.
    static qreal dicke(qreal hoehe);                      // bar thickness c
    static QRectF nadel(const QSizeF& streifen, double a); // the needle's rectangle
    static QRectF strich(const QSizeF& streifen, int i);   // tick i's rectangle
    static qreal strichDeckkraft(int i, double a);        // its amber opacity

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    double unterFinger(QPointF ort) const;

    // Repaints what differs between the needle at these two fractions.
    void aktualisiere(double vorher, double jetzt);

    double m_anteil = 0.0;
    qreal m_hoehe = 18.0;
    std::function<void(double)> m_spulen;
    std::optional<double> m_zieht;
    std::optional<QRectF> m_platz; // the strip in the parent's coordinates, once placed
    QRectF m_streifen;             // the strip in the widget's own coordinates, once placed
};
