#include "Lesezaehler.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

Lesezaehler::Lesezaehler(const QString& ordner, QObject* parent)
    : QObject(parent)
    , m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd < 0)
        return;
    m_wache = ::inotify_add_watch(m_fd, QFile::encodeName(ordner).constData(), IN_OPEN | IN_ONLYDIR);
    m_melder = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_melder.get(), &QSocketNotifier::activated, this, &Lesezaehler::lies);
}

Lesezaehler::~Lesezaehler()
{
    m_melder.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void Lesezaehler::lies()
{
    alignas(inotify_event) char puffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, puffer, sizeof puffer);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n;) {
            inotify_event e;
            std::memcpy(&e, puffer + i, sizeof e);
            // The folder itself carries no name; its files and subfolders do.
            if ((e.mask & IN_OPEN) && (e.mask & IN_ISDIR) && e.len == 0)
                ++m_anzahl;
            i += ssize_t(sizeof e) + e.len;
        }
    }
}
