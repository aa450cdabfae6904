#pragma once

// A part's look drawn ahead on a helper thread, for its next paint. The window's first frame has a
// dozen parts to draw, each the first time at its size (glows to blur, chrome to shade, faces to
// load); drawn one after the other on the GUI thread they take longer than the rest of the start
// together. Drawn ahead side by side while the window is being made ready and mapped, the first
// paint only copies them.
//
// A part's look is a function of a value (`Stand`) that the part takes from its state on the GUI
// thread; the function draws from that value alone, so it runs on any thread. The paint uses the
// picture only when it is to show exactly that value at that size and pixel ratio, from a corner on
// a whole device pixel; otherwise it draws as it always does.

#include <QImage>
#include <QPainter>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

namespace Vorzeichnen {

// One picture being drawn on the helper threads.
class Zeichnung
{
public:
    Zeichnung() = default;
    Zeichnung(const Zeichnung&) = delete;
    Zeichnung& operator=(const Zeichnung&) = delete;
    ~Zeichnung();

    // Starts drawing a transparent picture of `groesse` logical points at pixel ratio `dpr`; one
    // drawn before is dropped.
    void starte(QSize groesse, qreal dpr, std::function<void(QPainter&)> zeichnen);
    // The picture once it is drawn (waits while it is being drawn); none when none was started, when
    // it had not begun yet (it never will now), or for another size or pixel ratio. Ends it either way.
    std::optional<QImage> nimm(QSize groesse, qreal dpr);
    // Drops it without waiting: a drawing under way ends unseen.
    void verwirf();
    bool gestartet() const { return m_auftrag != nullptr; }

private:
    struct Auftrag;
    std::shared_ptr<Auftrag> m_auftrag;
    QSize m_groesse;
    qreal m_dpr = 0;
};

// How many paints so far took a picture drawn ahead (tests).
int gezeigt();
// Fills `bereich` of a 32-bit picture with an opaque colour in bands, on helper threads and the
// calling thread together, and returns at the end; false (nothing done) for other pictures. A
// window's paint buffer is fresh memory the first time, which the system hands out a page at a
// time: several threads take it in a fraction of the time one does.
bool fuelleInStreifen(QImage& bild, const QRect& bereich, QRgb farbe);

// Starts the helper threads, from whatever thread calls it: ahead of the first frame, so that the
// GUI thread need not start them when it hands them the parts.
void bereite();
// Waits until the helpers have drawn all they were asked to (tests): a picture whose drawing has not
// begun by its paint is called off.
void warte();

// Whether a widget's painter draws at pixel ratio `dpr` from a corner on a whole device pixel, as a
// picture drawn ahead from the widget's corner does (not when it scales or turns otherwise).
bool aufGanzenPixeln(const QPainter& p, qreal dpr);

} // namespace Vorzeichnen

template <typename Stand>
class Vorbild
{
public:
    using Maler = void (*)(QPainter&, const Stand&);

    // Starts drawing `stand` with `male` into a picture of `groesse` at `dpr`.
    void starte(const Stand& stand, QSize groesse, qreal dpr, Maler male)
    {
        m_stand = stand;
        m_groesse = groesse;
        m_dpr = dpr;
        m_zeichnung.starte(groesse, dpr, [stand, male](QPainter& p) { male(p, stand); });
    }

    // While a picture waits for its paint, it follows the part: drawn anew when the part's state
    // (what `jetzt` returns, asked only then), size or pixel ratio moved on. A part calls this where
    // they change.
    template <typename Jetzt>
    void folge(Jetzt&& jetzt, QSize groesse, qreal dpr, Maler male)
    {
        if (!m_stand)
            return;
        const Stand stand = jetzt();
        if (!(*m_stand == stand && groesse == m_groesse && dpr == m_dpr))
            starte(stand, groesse, dpr, male);
    }

    // For the paint of `stand` at `groesse` and `dpr` with `p`: the picture when it shows exactly
    // that, else none (the caller draws). Either way it is gone afterwards.
    std::optional<QImage> nimm(const QPainter& p, const Stand& stand, QSize groesse, qreal dpr)
    {
        if (!m_stand)
            return std::nullopt;
        const bool passt = *m_stand == stand && Vorzeichnen::aufGanzenPixeln(p, dpr);
        m_stand.reset();
        if (!passt) {
            m_zeichnung.verwirf();
            return std::nullopt;
        }
        return m_zeichnung.nimm(groesse, dpr);
    }

    // The same, drawn at the widget's corner: true when it was.
    bool zeige(QPainter& p, const Stand& stand, QSize groesse, qreal dpr)
    {
        const std::optional<QImage> bild = nimm(p, stand, groesse, dpr);
        if (bild)
            p.drawImage(QPointF(0, 0), *bild);
        return bild.has_value();
    }

    // Drops it without waiting.
    void verwirf()
    {
        m_stand.reset();
        m_zeichnung.verwirf();
    }

    bool gestartet() const { return m_stand.has_value(); }

private:
    std::optional<Stand> m_stand;
    QSize m_groesse;
    qreal m_dpr = 0;
    Vorzeichnen::Zeichnung m_zeichnung;
};
