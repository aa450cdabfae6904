#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <utility>

// The preview of all 48 fallback cover designs: six columns, row r showing pattern r in the six
// colour worlds, on black. Cell i shows pair i mod 4 of `namen` (title, artist) with design i.
// Everything fits the widget; there is no scrolling.
class CoverSchau : public QWidget
{
    Q_OBJECT

public:
    using Paar = std::pair<QString, QString>; // title, artist

    static constexpr int spalten = 6;
    static constexpr int zellen = 48;
    static constexpr int zeilen = zellen / spalten;
    static constexpr int abstand = 6; // between columns and between rows
    static constexpr int rand = 8;    // around the grid
    static constexpr int eckenRadius = 6;

    // The demo pairs the program starts the preview with.
    static const QList<Paar>& beispiele();

    explicit CoverSchau(QList<Paar> namen = beispiele(), QWidget* parent = nullptr);

    QList<Paar> namen() const { return m_namen; }
    void setzeNamen(const QList<Paar>& namen);

    // Where cell i is drawn: squares of whole pixels as large as fit both the width and the height,
    // the grid centred. Empty when the widget is too small.
    QRect zelle(int i) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* ereignis) override;

private:
    QList<Paar> m_namen;
};
