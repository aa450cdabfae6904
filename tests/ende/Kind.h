#pragma once

// Child processes of the run: each is killed by the system when the run itself dies, however it dies,
// and ended (TERM, then KILL after a bounded wait) when the run is done with it.

#include <QProcess>

#include <sys/prctl.h>

#include <csignal>

namespace Kind {

inline void einrichten(QProcess& p)
{
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

inline void beende(QProcess& p, int fristMs = 3000)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(fristMs)) {
        p.kill();
        p.waitForFinished(fristMs);
    }
}

} // namespace Kind
