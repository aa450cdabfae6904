#include "app/Szenenphase.h"

#include <QEvent>
#include <QWidget>

Szenenphase::Phase Szenenphase::naechste(Phase jetzt, bool sichtbar, bool minimiert, bool aktiv)
{
    if (!sichtbar || minimiert)
        return Phase::hintergrund;
    if (aktiv)
        return Phase::aktiv;
    return jetzt == Phase::hintergrund ? Phase::hintergrund : Phase::inaktiv;
}

Szenenphase::Szenenphase(QWidget* fenster)
    : QObject(fenster)
    , m_fenster(fenster)
    // A window not shown yet is being launched, not in the background: its first showing is no return
    // from the background and reads nothing again.
    , m_phase(fenster->isVisible()
                  ? naechste(Phase::inaktiv, true, fenster->isMinimized(), fenster->isActiveWindow())
                  : Phase::inaktiv)
{
    fenster->installEventFilter(this);
}

bool Szenenphase::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (objekt == m_fenster) {
        switch (ereignis->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ActivationChange:
            pruefe();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(objekt, ereignis);
}

void Szenenphase::pruefe()
{
    const Phase neu = naechste(m_phase, m_fenster->isVisible(), m_fenster->isMinimized(), m_fenster->isActiveWindow());
    if (neu == m_phase)
        return;
    const Phase alt = m_phase;
    m_phase = neu;
    emit gewechselt(alt, neu);
}

#include "moc_Szenenphase.cpp"
