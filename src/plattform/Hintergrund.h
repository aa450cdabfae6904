#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace Hintergrund {

// Runs `arbeit` on the shared background pool and hands its result to `fertig` on the GUI thread.
// The result always arrives through the event loop, never within this call, even when the work
// finishes at once; once `kontext` (an object of the GUI thread) is destroyed it does not arrive at
// all. The result is posted to the application object and `kontext` is looked at only on the GUI
// thread, so a context destroyed meanwhile is never touched.
template <typename Arbeit, typename Fertig>
void starte(QObject* kontext, Arbeit&& arbeit, Fertig&& fertig)
{
    using Ergebnis = std::invoke_result_t<std::decay_t<Arbeit>&>;
    QThreadPool::globalInstance()->start(
        [waechter = QPointer<QObject>(kontext), arbeit = std::forward<Arbeit>(arbeit),
         fertig = std::make_shared<std::decay_t<Fertig>>(std::forward<Fertig>(fertig))]() mutable {
            auto ergebnis = std::make_shared<Ergebnis>(arbeit());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [waechter, fertig, ergebnis] {
                    if (waechter)
                        (*fertig)(std::as_const(*ergebnis));
                },
                Qt::QueuedConnection);
        });
}

} // namespace Hintergrund
