#pragma once

// A scrolling column of equal list rows that is cheap for any number of rows: no widget per row,
// only the rows in view are painted, clicks are mapped to rows by arithmetic, and screen readers
// get an accessible child only for the rows they ask about. The owner says what a row shows and
// what choosing it does; the field draws each row with the list-row look.

#include <QAccessible>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

// Where the rows lie in the scrolled content, in the widget's logical pixels.
struct Zeilenraster
{
    int anzahl = 0;
    qreal hoehe = 0;   // of a row
    qreal abstand = 0; // between two rows
    qreal oben = 0;    // margin above the first row
    qreal unten = 0;   // margin below the last row
    qreal seite = 0;   // margin left and right
    qreal radius = 0;  // of a row's corners

    qreal takt() const { return hoehe + abstand; }
    qreal oberkante(int i) const { return oben + i * takt(); }
    // The content's height: the margins and all rows with the gaps between them.
    qreal gesamtHoehe() const;
    // The row at a content height; none in a gap, a margin or beyond the rows.
    std::optional<int> zeileBei(qreal y) const;
    // The first and the last row that reach into [von, bis); first > last when none does.
    std::pair<int, int> bereich(qreal von, qreal bis) const;
    // The largest scroll offset for a view of this height.
    qreal groessterVersatz(qreal sichtHoehe) const;
    // The scroll offset that centres row i in a view of this height, within the scrollable range.
    qreal mittig(int i, qreal sichtHoehe) const;
    // The offset nearest to `versatz` that shows row i whole (the row is kept where it is when it is
    // already in view; a row taller than the view shows its top).
    qreal sichtbar(int i, qreal versatz, qreal sichtHoehe) const;

    friend bool operator==(const Zeilenraster&, const Zeilenraster&) = default;
};

class Zeilenfeld : public QWidget
{
    Q_OBJECT

public:
    // What the owner supplies for a row (0-based).
    struct Zeilen
    {
        // Paints the row's label into its frame in the given colour; the field has drawn the ground.
        std::function<void(QPainter& p, int i, const QRectF& rahmen, const QColor& farbe)> male;
        // Whether the row is the current one (drawn lit).
        std::function<bool(int i)> an;
        // The current row, where keyboard focus enters the list; none: the first row in view.
        std::function<std::optional<int>()> aktuelle;
        // Choosing the row (click, Space, Enter, a screen reader's press).
        std::function<void(int i)> waehle;
        // What a screen reader says for the row, and a second line about its state.
        std::function<QString(int i)> name;
        std::function<QString(int i)> beschreibung;
    };

    static constexpr int scrollDauerMs = 300;

    explicit Zeilenfeld(QWidget* parent = nullptr);
    ~Zeilenfeld() override;

    void setzeZeilen(Zeilen zeilen);
    // New rows: back to the top, no focused or pressed row, screen readers told.
    void neuerInhalt(const Zeilenraster& raster);
    // The same rows in another geometry or count (a re-read, another scale factor): the view
    // stays at the same row.
    void setzeRaster(const Zeilenraster& raster);
    const Zeilenraster& raster() const { return m_raster; }
    // The outline of the box the field sits in, in the field's coordinates: rows are clipped to it
    // and its border is drawn over them.
    void setzeKasten(const QRectF& kasten, qreal radius, qreal rand);

    int versatz() const;
    void scrolleZu(qreal versatz);
    // Centres row i, at once or with an ease-in-out animation.
    void zentriere(int i, bool animiert);
    bool scrolltAnimiert() const;
    QScrollBar* leiste() const { return m_leiste; }

    // Row i's frame in the widget (it may lie outside the visible part), and the row under a point.
    QRectF zeilenRahmen(int i) const;
    std::optional<int> zeileBei(QPointF punkt) const;
    // The rows in view; first > last when none is.
    std::pair<int, int> sichtbareZeilen() const;
    // Repaints one row (its content changed).
    void aktualisiereZeile(int i);

    // The row that has keyboard focus in the list (shown only while the field has focus).
    std::optional<int> fokusZeile() const { return m_fokus; }
    void setzeFokusZeile(int i);
    // Gives the list a focused row where focus enters it: the one it had, else the current row,
    // else the first row wholly in view.
    void fokusEinstieg();

    // For the accessibility layer: the owner's rows, and the accessible object of row i, made when
    // first asked for and kept while the rows stay the same.
    const Zeilen& zeilen() const { return m_zeilen; }
    QAccessibleInterface* zugang(int i);
    int zugangsZahl() const { return int(m_zugang.size()); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void ordneLeiste();
    void gescrollt();
    void waehle(int i);
    void meldeFokus();
    void vergissZugang();

    Zeilen m_zeilen;
    Zeilenraster m_raster;
    QScrollBar* m_leiste = nullptr;
    QVariantAnimation m_animation;
    QRectF m_kasten;
    qreal m_kastenRadius = 0;
    qreal m_kastenRand = 0;
    std::optional<int> m_fokus;
    std::optional<int> m_gedrueckt; // the row a press began on
    bool m_druckDrauf = false;      // the pointer is still over that row
    QHash<int, QAccessible::Id> m_zugang;
};
