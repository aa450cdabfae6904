#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent>

#include <type_traits>
#include <utility>

namespace Hintergrund {

// Runs `arbeit` on the shared background pool and hands its result to `fertig` on the thread of
// `kontext`. The result always arrives through the event loop, never within this call, even when the
// work finishes at once; once `kontext` is destroyed it does not arrive at all.
template <typename Arbeit, typename Fertig>
void starte(QObject* kontext, Arbeit&& arbeit, Fertig&& fertig)
{
    using Ergebnis = std::invoke_result_t<std::decay_t<Arbeit>>;
    auto* waechter = new QFutureWatcher<Ergebnis>(kontext);
    QObject::connect(waechter, &QFutureWatcherBase::finished, kontext,
                     [waechter, fertig = std::forward<Fertig>(fertig)]() mutable {
                         waechter->deleteLater();
                         fertig(waechter->result());
                     });
    waechter->setFuture(QtConcurrent::run(std::forward<Arbeit>(arbeit)));
}

} // namespace Hintergrund
