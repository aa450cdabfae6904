#include "bibliothek/Netz.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkInformation>
#include <QThread>

namespace {
std::atomic<bool> quelleAus{false};

// Local, site and internet connectivity all count as a usable path; Unknown tells nothing.
void wende(Netz& netz, QNetworkInformation::Reachability r)
{
    if (r == QNetworkInformation::Reachability::Unknown)
        return;
    netz.melde(r != QNetworkInformation::Reachability::Disconnected);
}
} // namespace

Netz& Netz::shared()
{
    static Netz* instanz = [] {
        auto* n = new Netz; // lives for the whole process
        if (!quelleAus.load())
            n->verbindeQuelle();
        return n;
    }();
    return *instanz;
}

void Netz::ohneQuelle()
{
    quelleAus.store(true);
}

void Netz::verbindeQuelle()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The network information object must live on the thread with the event loop that delivers its
    // reports; the first query may come from a pool thread.
    auto lade = [this] {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            return;
        QNetworkInformation* info = QNetworkInformation::instance();
        wende(*this, info->reachability());
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, info,
                         [this](QNetworkInformation::Reachability r) { wende(*this, r); });
    };
    if (QThread::currentThread() == app->thread())
        lade();
    else
        QMetaObject::invokeMethod(app, lade, Qt::QueuedConnection);
}
