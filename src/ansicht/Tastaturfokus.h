#pragma once

// When the keyboard focus shows. A control draws its focused look only while the user moves through
// the controls with the keyboard (Tab, Shift+Tab, the arrow keys); a mouse click hides it again. So
// nothing looks focused at start-up or after a click.
//
// Each screen has a focus rest: the screen itself holds the focus when no control does (at start-up
// and after every click on it). From there Tab enters the controls. While the look is hidden, Space
// and Enter do not press the control that happens to hold the focus: they go to the rest, where
// Space toggles playback as in every desktop player.

#include <QObject>

class QKeyEvent;
class QWidget;

class Tastaturfokus : public QObject
{
    Q_OBJECT

public:
    // The one state of the application; it watches the application's input from its first use.
    static Tastaturfokus& shared();

    bool sichtbar() const { return m_sichtbar; }
    void setzeSichtbar(bool sichtbar);

    // Whether `w` draws its focused look now: it has the focus and the look shows.
    static bool zeigt(const QWidget* w);

    // Makes `w` the focus rest of everything inside it. It takes the focus on a click (not by Tab).
    static void alsRast(QWidget* w);
    static bool istRast(const QWidget* w);
    // The nearest rest that holds `w` (`w` itself when it is one); none outside every screen.
    static QWidget* rastVon(QWidget* w);

    // What a key press means for the look: it shows on Tab, Shift+Tab and the arrow keys (with at
    // most Shift held).
    static bool zeigtAn(const QKeyEvent& e);
    // Whether a key press is a press of the focused control (Space, Return, Enter, no modifier).
    static bool drueckt(const QKeyEvent& e);

signals:
    void sichtbarChanged(bool sichtbar);

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    Tastaturfokus();
    bool m_sichtbar = false;
};
