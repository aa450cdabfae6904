#include "ansicht/Tastaturfokus.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

// The property that marks a focus rest.
constexpr char rastMerkmal[] = "klangorFokusRast";

} // namespace

Tastaturfokus::Tastaturfokus()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        setParent(app);
        app->installEventFilter(this);
    }
}

Tastaturfokus& Tastaturfokus::shared()
{
    // Owned by the application object, so it goes with it.
    static QPointer<Tastaturfokus> zustand;
    if (!zustand)
        zustand = new Tastaturfokus;
    return *zustand;
}

void Tastaturfokus::setzeSichtbar(bool sichtbar)
{
    if (sichtbar == m_sichtbar)
        return;
    m_sichtbar = sichtbar;
    emit sichtbarChanged(sichtbar);
}

bool Tastaturfokus::zeigt(const QWidget* w)
{
    return w && w->hasFocus() && shared().sichtbar();
}

void Tastaturfokus::alsRast(QWidget* w)
{
    w->setProperty(rastMerkmal, true);
    w->setFocusPolicy(Qt::ClickFocus);
}

bool Tastaturfokus::istRast(const QWidget* w)
{
    return w && w->property(rastMerkmal).toBool();
}

QWidget* Tastaturfokus::rastVon(QWidget* w)
{
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (istRast(w))
            return w;
    }
    return nullptr;
}

bool Tastaturfokus::zeigtAn(const QKeyEvent& e)
{
    if ((e.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier)
        return false;
    switch (e.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

bool Tastaturfokus::drueckt(const QKeyEvent& e)
{
    if ((e.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return e.key() == Qt::Key_Space || e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter;
}

bool Tastaturfokus::eventFilter(QObject* objekt, QEvent* ereignis)
{
    // Only events to widgets: the window objects see the same input once more.
    if (!objekt->isWidgetType())
        return false;
    switch (ereignis->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        setzeSichtbar(false);
        break;
    case QEvent::KeyPress: {
        const auto& taste = static_cast<const QKeyEvent&>(*ereignis);
        if (zeigtAn(taste)) {
            setzeSichtbar(true);
            break;
        }
        if (m_sichtbar || !drueckt(taste))
            break;
        // Hidden focus presses nothing: the key goes to the screen's rest instead.
        auto* w = static_cast<QWidget*>(objekt);
        QWidget* rast = rastVon(w);
        if (!rast || rast == w)
            break;
        QKeyEvent weiter(taste.type(), taste.key(), taste.modifiers(), taste.nativeScanCode(),
                         taste.nativeVirtualKey(), taste.nativeModifiers(), taste.text(), taste.isAutoRepeat(),
                         taste.count());
        QCoreApplication::sendEvent(rast, &weiter);
        return true;
    }
    default:
        break;
    }
    return false;
}

#include "moc_Tastaturfokus.cpp"
