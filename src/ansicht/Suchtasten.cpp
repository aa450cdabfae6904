/*
 * Turns typing anywhere on the player screen into a library search. An application-wide event
 * filter sees key presses before their widgets do and passes those meant for the screen or its
 * descendants to one decision routine. With no search open, only a letter or digit starts one;
 * after that, keys edit the text, move through the hits, play one or end the search. Returning
 * true swallows a key, false lets it travel on to its widget.
 */
#include "ansicht/Suchtasten.h"

#include "ansicht/Listenkasten.h"
#include "ansicht/PlayerAnsicht.h"
#include "ansicht/Tastaturfokus.h"
#include "bibliothek/Titelsuche.h"

#include <QApplication>
#include <QKeyEvent>

Suchtasten::Suchtasten(PlayerAnsicht* schirm, Titelsuche& suche) : QObject(schirm), m_schirm(schirm), m_suche(suche)
{
    // After the focus look's watcher, so that these keys are looked at first.
    Tastaturfokus::shared();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool Suchtasten::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (ereignis->type() != QEvent::KeyPress || !objekt->isWidgetType())
        return false;
    auto* ziel = static_cast<QWidget*>(objekt);
    // isAncestorOf stops at window borders, so keys typed in a separate dialog are left alone.
    if (ziel != m_schirm && !m_schirm->isAncestorOf(ziel))
        return false;
    return taste(ziel, static_cast<QKeyEvent&>(*ereignis));
}

bool Suchtasten::taste(QWidget* ziel, QKeyEvent& e)
{
    Listenkasten* kasten = m_schirm->listenkasten();
    if (m_schirm->einstellungen() || !kasten)
        return false;
    // With Ctrl, Alt or Meta a key is one of the screen's own.
    if ((e.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier)
        return false;
    const QString text = e.text();
    if (!m_suche.offen()) {
        if (text.isEmpty() || !text.front().isLetterOrNumber())
            return false;
        beginne(text);
        return true;
    }
    Zeilenfeld* feld = kasten->feld();
    switch (e.key()) {
    case Qt::Key_Escape:
        beende();
        return true;
    case Qt::Key_Backspace: {
        QString rest = m_suche.text();
        // A character outside the BMP takes two QChars: "a" plus an emoji has size 3, and chopping
        // 2 leaves "a" instead of half a pair.
        rest.chop(rest.size() >= 2 && rest.back().isLowSurrogate() ? 2 : 1);
        if (rest.isEmpty())
            beende();
        else
            m_suche.setzeText(rest);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held or hitless Enter is still swallowed, but plays nothing.
        if (!e.isAutoRepeat() && m_suche.anzahl() > 0)
            kasten->waehleTreffer(feld->hasFocus() ? feld->fokusZeile().value_or(0) : 0);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The hits take them wherever the focus went meanwhile.
        if (ziel == feld)
            return false;
        feld->setFocus(Qt::OtherFocusReason);
        Tastaturfokus::shared().setzeSichtbar(true);
        // This passes through the filter again, now with the list as target, so the check above
        // returns false and the list handles the key.
        QCoreApplication::sendEvent(feld, &e);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        break;
    }
    // Space counts as printable, so it extends an open search, while with none open it stays the
    // playback key.
    if (!text.isEmpty() && text.front().isPrint()) {
        m_suche.setzeText(m_suche.text() + text);
        return true;
    }
    return false;
}

void Suchtasten::beginne(const QString& text)
{
    // Both are read before the search moves the focus, so that beende can restore them.
    m_vorher = QApplication::focusWidget();
    m_vorherSichtbar = Tastaturfokus::shared().sichtbar();
    m_suche.setzeText(text);
    // The hits take the focus, the first one shown focused: Enter plays it, Down goes on.
    if (Listenkasten* kasten = m_schirm->listenkasten()) {
        Tastaturfokus::shared().setzeSichtbar(true);
        kasten->feld()->setFocus(Qt::OtherFocusReason);
    }
}

void Suchtasten::beende()
{
    m_suche.setzeText(QString());
    if (m_vorher && m_vorher->isVisible() && m_vorher->isEnabled())
        m_vorher->setFocus(Qt::OtherFocusReason);
    else
        m_schirm->setFocus(Qt::OtherFocusReason);
    Tastaturfokus::shared().setzeSichtbar(m_vorherSichtbar);
}

#include "moc_Suchtasten.cpp"
