#pragma once

// The two button looks of the device: the chrome key (dark chrome at rest, amber and glowing when
// lit, brighter while pressed) and the list row. Keyboard focus adds the focus ring (Fokusrahmen.h)
// and changes nothing else, so it never reads as lit. The looks are painting functions of the state;
// `ChromTaste` is the key as a widget.

#include <QAbstractButton>
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QVariantAnimation>

#include <functional>
#include <optional>
#include <type_traits>

#include "ansicht/Vorbild.h"

// What a key's look depends on. `fokus` runs from 0 to 1 while focus comes (and back while it goes):
// the focus ring's opacity.
struct TastenZustand
{
    bool an = false;
    bool gedrueckt = false;
    qreal fokus = 0.0;
    bool aktiv = true;
    bool operator==(const TastenZustand&) const = default;
};

// Draws a label into the key's frame in the given colour. `was` names what it shows: two labels of
// the same name draw the same, and a named label draws only from what it holds, on any thread (a key
// with one can be drawn ahead, Vorbild.h). Unnamed labels may draw whatever they read at the time.
struct Beschriftung
{
    using Maler = std::function<void(QPainter& p, const QRectF& rahmen, const QColor& farbe)>;

    Beschriftung() = default;
    template <typename F, std::enable_if_t<std::is_invocable_v<F&, QPainter&, const QRectF&, const QColor&>
                                               && !std::is_same_v<std::decay_t<F>, Beschriftung>,
                                           int> = 0>
    Beschriftung(F maler, QString name = {}) : male(std::move(maler)), was(std::move(name))
    {
    }
    explicit operator bool() const { return bool(male); }
    void operator()(QPainter& p, const QRectF& rahmen, const QColor& farbe) const { male(p, rahmen, farbe); }

    Maler male;
    QString was;
};

enum class Symbol;

// A label of a symbol (optional), a space and a text, centred; the symbol at the font's size and
// weight, as a symbol stands in a line of text.
Beschriftung symbolUndText(std::optional<Symbol> symbol, const QString& text, const QFont& schrift);
// A label of a symbol alone, centred, at a font size and weight.
Beschriftung nurSymbol(Symbol symbol, qreal groesse, QFont::Weight gewicht);

namespace ChromStil {

// Cuts every connection from the children of `ansicht` to it; a view with keys calls it first in its
// destructor. The keys outlive that part of the object, and one that loses the focus while the
// window goes would otherwise call into it.
void trenneKinder(QObject* ansicht);
inline constexpr int fokusDauerMs = 120;

// The label's colour: amber when lit, else white 0.95 (white 0.45 when disabled).
QColor beschriftungsFarbe(const TastenZustand& z);
// How far the drawing reaches beyond the key's frame (glow and focus ring) for a key of this size.
qreal ueberstand(const QSizeF& rahmen);
// Paints the key filling `rahmen`.
void male(QPainter& p, const QRectF& rahmen, const TastenZustand& z, qreal radius, const Beschriftung& inhalt);

// What of a control reaches out beyond its frame: the focus ring, a lit glow, or nothing.
enum class Schein { keins, an, fokus };

// Controls side by side whose widgets reach beyond their click areas (glows, arcs) and so overlap
// their neighbours: `rahmen` is the click area in the parent's coordinates.
struct Nachbar
{
    QWidget* widget = nullptr;
    QRectF rahmen;
    Schein schein = Schein::keins;
};
// Stacks them so that the focused one lies lowest, then the lit ones, where nothing cuts their
// ring or glow off, and gives each a mask without the click areas of those below it, so that a
// click on a neighbour's frame reaches the neighbour. The group keeps its place among its other
// siblings.
void stapeln(QList<Nachbar> nachbarn);
} // namespace ChromStil

namespace ZeilenStil {
// The label's colour: amber when current, else white.
QColor beschriftungsFarbe(bool an);
// Paints a list row's ground and border filling `rahmen`; the caller draws the label on top.
void male(QPainter& p, const QRectF& rahmen, bool an, bool gedrueckt, qreal radius);
// The focus ring of a focused row, inside its frame: drawn over the label.
void fokus(QPainter& p, const QRectF& rahmen, qreal radius);
} // namespace ZeilenStil

// A chrome key as a widget. Place it with `platziere`: the widget is larger than the key by the
// reach of its glow and focus ring, and only the key's frame takes clicks. Space and Enter press it
// when focused.
class ChromTaste : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ChromTaste(QWidget* parent = nullptr);

    void setzeAn(bool an);
    bool an() const { return m_an; }
    void setzeRadius(qreal radius);
    qreal radius() const { return m_radius; }
    // A named label of the name it has already changes nothing.
    void setzeBeschriftung(Beschriftung inhalt);
    // Draws the key for the next paint on a helper thread (Vorbild.h), when its label is named.
    void zeichneVoraus();
    // The key's frame in the parent's coordinates.
    void platziere(const QRectF& rahmen);
    QRectF rahmen() const { return m_rahmen; }
    // The current look (for tests).
    TastenZustand zustand() const;
    // What reaches out beyond it: the focus ring, a lit glow, or nothing.
    ChromStil::Schein schein() const;

signals:
    // `schein()` changed.
    void scheinGeaendert();

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& punkt) const override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QRectF innen() const; // the frame in the widget's own coordinates
    // Animates the focused look towards what it should be now.
    void fokusFolgen();
    void scheinPruefen();

    struct Stand
    {
        QRectF innen;
        TastenZustand zustand;
        qreal radius = 0;
        Beschriftung inhalt; // compared by its name
        bool operator==(const Stand& s) const
        {
            return innen == s.innen && zustand == s.zustand && radius == s.radius && inhalt.was == s.inhalt.was
                && bool(inhalt) == bool(s.inhalt);
        }
    };
    Stand stand() const;
    static void maleStand(QPainter& p, const Stand& s);
    Vorbild<Stand> m_vorbild;

    bool m_an = false;
    qreal m_radius = 9.0;
    Beschriftung m_inhalt;
    QRectF m_rahmen;
    QPointF m_versatz; // where the frame sits inside the widget
    qreal m_fokus = 0.0;
    QVariantAnimation m_fokusAnimation;
    ChromStil::Schein m_schein = ChromStil::Schein::keins;
};
