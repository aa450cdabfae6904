#pragma once

// The lyrics in the display's free field below the title, in the LCD's lettering: with times, the
// line being sung bright with the LCD's glow and the lines around it dim, moving on when the next
// line's time comes and at once after a jump; without times, dim from the top, the wheel scrolling
// them. Where the field holds fewer than two lines, nothing is shown. It works only when something
// changes: one single-shot timer waits for the next line's time, and none runs while the title is
// paused or stopped or the display is not seen. It repaints only its own area.

#include "titel/Liedtext.h"

#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class Spieler;

namespace Ansicht {

class Liedtextfeld : public QWidget
{
    Q_OBJECT

public:
    static constexpr int zeilenMindestens = 2;

    explicit Liedtextfeld(Spieler& s, QWidget* parent = nullptr);

    void setzeF(qreal f);
    // Places the field (in the parent's coordinates); hidden where it holds fewer than two lines.
    void platziere(const QRectF& feld);
    // Whether the display is seen (shown, its window not in the background).
    void setzeGesehen(bool gesehen);

    // What is shown (tests): the lines top to bottom as drawn, the bright one's index in them (-1:
    // none), how many lines the field holds, whether a timer waits for the next line.
    QStringList gezeigt() const;
    int hellImFeld() const;
    int zeilenPlatz() const;
    // The current line of the lyrics (-1: none yet, or lyrics without times).
    int zeile() const { return m_zeile; }
    int rolle() const { return m_rolle; }
    bool wartet() const { return m_wecker.isActive(); }
    // A line's rectangle in the field's own coordinates (row 0 at the top).
    QRectF reihe(int i) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    struct Reihe
    {
        int zeile;   // index into the lyrics
        qreal deckkraft;
        bool hell;
    };
    QList<Reihe> reihen() const;
    void neuerText();
    // Takes the line for the play time, repaints when it changed and waits for the next one.
    void folge();
    void zeigeOderVerberge();
    qreal zeilenHoehe() const;
    QFont schrift() const;
    QImage glow(const QString& text) const;

    Spieler& m_s;
    qreal m_f = 1.0;
    QRectF m_feld;
    bool m_gesehen = false;
    Liedtext m_text;
    QStringList m_gross;  // the lines in upper case, as drawn
    int m_zeile = -1;
    int m_rolle = 0;      // the first line shown, without times
    int m_radRest = 0;    // wheel turned short of a notch
    QTimer m_wecker;
    struct Glow
    {
        QString schluessel;
        QImage bild;
    };
    mutable Glow m_glow;
};

} // namespace Ansicht
