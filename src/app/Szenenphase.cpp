#include "app/Szenenphase.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

Szenenphase::Phase Szenenphase::naechste(Phase jetzt, const Lage& lage)
{
    if (!lage.sichtbar || lage.minimiert || (lage.verdeckt && !lage.aktiv))
        return Phase::hintergrund;
    if (lage.aktiv)
        return Phase::aktiv;
    return jetzt == Phase::hintergrund ? Phase::hintergrund : Phase::inaktiv;
}

Szenenphase::Szenenphase(QWidget* fenster)
    : QObject(fenster)
    , m_fenster(fenster)
    , m_phase(Phase::inaktiv)
{
    fenster->installEventFilter(this);
    beobachteFlaeche();
    // A window not shown yet is being launched, not in the background: its first showing is no return
    // from the background and reads nothing again.
    if (fenster->isVisible())
        m_phase = naechste(Phase::inaktiv, lage());
}

Szenenphase::Lage Szenenphase::lage() const
{
    Lage l;
    l.sichtbar = m_fenster->isVisible();
    l.minimiert = m_fenster->isMinimized();
    l.verdeckt = m_gezeigt && m_flaeche && !m_flaeche->isExposed();
    l.aktiv = m_fenster->isActiveWindow();
    return l;
}

// The surface exists once the window is shown; its exposure is told to it, not to the widget.
void Szenenphase::beobachteFlaeche()
{
    QWindow* flaeche = m_fenster->windowHandle();
    if (!flaeche || flaeche == m_flaeche)
        return;
    if (m_flaeche)
        m_flaeche->removeEventFilter(this);
    m_flaeche = flaeche;
    m_gezeigt = flaeche->isExposed();
    flaeche->installEventFilter(this);
}

bool Szenenphase::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (objekt == m_fenster) {
        switch (ereignis->type()) {
        case QEvent::Show:
            beobachteFlaeche();
            pruefe();
            break;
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
    } else if (objekt == m_flaeche && ereignis->type() == QEvent::Expose) {
        // The surface reports its new state by the time the event arrives.
        if (m_flaeche->isExposed())
            m_gezeigt = true;
        pruefe();
    }
    return QObject::eventFilter(objekt, ereignis);
}

void Szenenphase::pruefe()
{
    const Phase neu = naechste(m_phase, lage());
    if (neu == m_phase)
        return;
    const Phase alt = m_phase;
    m_phase = neu;
    // Wayland tells a window nothing when it is put away, and a window that does not draw never
    // hears that its frames go unanswered: one pixel drawn a moment after losing the focus asks.
    if (neu == Phase::inaktiv && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        QTimer::singleShot(nachfrageMs, this, [this] {
            if (m_phase == Phase::inaktiv)
                m_fenster->update(0, 0, 1, 1);
        });
    }
    emit gewechselt(alt, neu);
}

#include "moc_Szenenphase.cpp"
