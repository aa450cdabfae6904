#pragma once

// The row of transport controls under the display: shuffle, previous, the volume knob, next and
// repeat. The keys light up while shuffle or repeat is on; they call the player's queue operations.

#include "ansicht/Symbole.h"

#include <QRectF>
#include <QWidget>

#include <array>
#include <optional>

class ChromTaste;
class LautKnopf;
class Spieler;
enum class Wiederholen;

class Tastenreihe : public QWidget
{
    Q_OBJECT

public:
    enum class Taste { zufall, zurueck, vor, wiederholen };

    static constexpr qreal hoehe = 76.0; // × f, the row
    static constexpr qreal tastenHoehe = 54.0;
    static constexpr qreal abstand = 10.0;
    static constexpr qreal radius = 9.0;
    static constexpr qreal symbolGroesse = 21.0;

    explicit Tastenreihe(Spieler& s, QWidget* parent = nullptr);
    ~Tastenreihe() override;

    void setzeF(qreal f);
    qreal f() const { return m_f; }
    QSize sizeHint() const override;

    // Places the row (full width × 76·f, in the parent's coordinates) with room around it for the
    // glows and the knob's arcs, which reach beyond the row. Sized with setGeometry or resize
    // instead, the row fills the widget and what reaches beyond is cut off.
    void platziere(const QRectF& reihe);
    // How far the drawing reaches beyond a row of this size.
    static qreal ueberstand(const QSizeF& reihe, qreal f);
    // The row in the widget's own coordinates.
    QRectF reihe() const;

    ChromTaste& taste(Taste t) const { return *m_tasten[std::size_t(t)]; }
    LautKnopf& knopf() const { return *m_knopf; }
    // The symbol a key shows now.
    Symbol symbol(Taste t) const;
    // Draws the keys and the knob for the next paint on helper threads (Vorbild.h).
    void zeichneVoraus();
    static Symbol wiederholSymbol(Wiederholen w);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    ChromTaste* neueTaste(Taste t, const QString& name);
    void beschrifte();
    void ordne();
    void staple();

    Spieler& m_s;
    qreal m_f = 1.0;
    std::optional<QRectF> m_platz; // the row in the parent's coordinates, once placed
    std::array<ChromTaste*, 4> m_tasten{};
    LautKnopf* m_knopf = nullptr;
};
