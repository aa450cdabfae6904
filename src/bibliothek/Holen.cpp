// Whether a title's data is on the device, and fetching it from the cloud with a deadline.

#include "bibliothek/Bibliothek.h"
#include "bibliothek/Netz.h"

#include "plattform/DateiZustand.h"
#include "plattform/Dateinamen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

constexpr qint64 abfrageMs = 400;        // how often a fetch looks again
constexpr qint64 ladeBeweisMs = 5000;    // after this the system must report the download under way
constexpr qint64 schlafScheibeMs = 20;   // a cancelled wait ends within this

// Fetches wait for up to half a minute each; they get threads of their own so that they never take
// the shared pool's few threads from folder and tag reading.
QThreadPool& holPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(32);
        p->setExpiryTimeout(10000);
        return p;
    }();
    return *pool;
}

// Sleeps `ms`, ending early when the fetch is cancelled.
void schlafe(qint64 ms, const std::function<bool()>& abgebrochen)
{
    QElapsedTimer uhr;
    uhr.start();
    while (!abgebrochen() && uhr.elapsed() < ms)
        QThread::msleep(ulong(std::min(schlafScheibeMs, ms - uhr.elapsed())));
}

} // namespace

bool Bibliothek::liegtHier(const QString& datei)
{
    if (const auto stand = DateiZustand::aktiv().wolkenstand(datei); stand && stand->istWolke) {
        return stand->ladestand == DateiZustand::Ladestand::aktuell
               || stand->ladestand == DateiZustand::Ladestand::geladen;
    }
    return Dateinamen::gibtEs(datei);
}

bool Bibliothek::holenWartend(const QString& datei, double frist,
                              const std::function<bool()>& abgebrochen)
{
    if (liegtHier(datei))
        return true;
    // A file that is not here and is no cloud item (a local file deleted since the folder was read,
    // or one a placeholder stands for) cannot arrive by waiting.
    if (!DateiZustand::aktiv().istWolke(datei))
        return false;
    DateiZustand::aktiv().herunterladen(datei);
    Netz& netz = Netz::shared();
    if (!netz.erreichbar())
        return false;
    const double fristMs = frist * 1000.0;
    QElapsedTimer uhr;
    uhr.start();
    while (double(uhr.elapsed()) < fristMs && !abgebrochen() && netz.erreichbar()) {
        schlafe(abfrageMs, abgebrochen);
        if (liegtHier(datei))
            return true;
        if (uhr.elapsed() > ladeBeweisMs) {
            const auto laedt = DateiZustand::aktiv().laedtGerade(datei);
            if (!laedt || !*laedt)
                return false;
        }
    }
    return false;
}

QFuture<bool> Bibliothek::holen(const QString& datei, double frist)
{
    return QtConcurrent::run(&holPool(), [datei, frist](QPromise<bool>& versprechen) {
        versprechen.addResult(
            holenWartend(datei, frist, [&versprechen] { return versprechen.isCanceled(); }));
    });
}

void Bibliothek::vorausladen(const QStringList& dateien)
{
    for (const QString& d : dateien) {
        if (!liegtHier(d))
            DateiZustand::aktiv().herunterladen(d);
    }
}

QString Bibliothek::icloudOrdner()
{
    const QString behaelter = DateiZustand::aktiv().wolkenOrdner();
    if (behaelter.isEmpty())
        return {};
    const QString dokumente = QDir::cleanPath(behaelter + QStringLiteral("/Documents"));
    QDir().mkpath(dokumente); // a failure is not fatal: the read then finds nothing
    return dokumente;
}
