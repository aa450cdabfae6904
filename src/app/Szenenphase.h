#pragma once

// The window's life as three phases: active (shown and focused), inactive (shown, another window or
// a dialog has the focus) and background (minimised or hidden). Coming back from the background is
// one change to active once the window is shown again and has the focus; the steps in between
// (shown but not yet focused) still count as background.

#include <QObject>

class QWidget;

class Szenenphase : public QObject
{
    Q_OBJECT

public:
    enum class Phase { aktiv, inaktiv, hintergrund };
    Q_ENUM(Phase)

    // The phase that follows `jetzt` for these facts about the window.
    static Phase naechste(Phase jetzt, bool sichtbar, bool minimiert, bool aktiv);

    // Watches the window; the phase at this moment is the start and is not announced.
    explicit Szenenphase(QWidget* fenster);
    Phase phase() const { return m_phase; }

signals:
    void gewechselt(Szenenphase::Phase alt, Szenenphase::Phase neu);

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void pruefe();

    QWidget* m_fenster;
    Phase m_phase;
};
