#pragma once

// The window's life as three phases: active (shown and focused), inactive (shown, another window or
// a dialog has the focus) and background (minimised, hidden, or no longer drawn by the desktop).
// Coming back from the background is one change to active once the window is shown again and has
// the focus; the steps in between (shown but not yet focused) still count as background.
//
// On X11 the window manager says when a window is minimised. A Wayland client is never told that:
// what the compositor does tell is that it has stopped drawing the window (minimised, on another
// workspace, in sway's scratchpad) by no longer answering its frames, which Qt reports as the
// window no longer being exposed. A window that is not drawn and has lost the focus is in the
// background; one that keeps the focus is only slow to be drawn.

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

class Szenenphase : public QObject
{
    Q_OBJECT

public:
    enum class Phase { aktiv, inaktiv, hintergrund };
    Q_ENUM(Phase)

    // What the window system says about the window at one moment.
    struct Lage
    {
        bool sichtbar = false;  // shown by the program, not hidden
        bool minimiert = false; // minimised, where the window system reports it
        bool verdeckt = false;  // the desktop has stopped drawing it (no longer exposed, after it was)
        bool aktiv = false;     // it has the focus
    };

    // The phase that follows `jetzt` for this state of the window.
    static Phase naechste(Phase jetzt, const Lage& lage);

    // On Wayland, how long after losing the focus the window draws one pixel again: a compositor
    // that no longer shows it then leaves the frame unanswered, and the window counts as not
    // exposed. Long enough for a workspace switch or a minimising animation to be over.
    static constexpr int nachfrageMs = 500;

    // Watches the window; the phase at this moment is the start and is not announced.
    explicit Szenenphase(QWidget* fenster);
    Phase phase() const { return m_phase; }

signals:
    void gewechselt(Szenenphase::Phase alt, Szenenphase::Phase neu);

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    Lage lage() const;
    void beobachteFlaeche();
    void pruefe();

    QWidget* m_fenster;
    QPointer<QWindow> m_flaeche; // the window's surface, once it has one
    bool m_gezeigt = false;      // exposed at least once: not exposed before that is still starting
    Phase m_phase;
};
