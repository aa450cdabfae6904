#include "app/KlangorApp.h"
#include "app/Version.h"
#include "mac/MacMenueleiste.h"
#include "plattform/Dateinamen.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {
// Asked for before the application object exists, so that the answer needs no display, no session
// bus and no writable home folder.
bool fragtNachVersion(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}
}

int main(int argc, char* argv[])
{
    if (fragtNachVersion(argc, argv)) {
        std::printf("%s %s\n", Programm::name, Programm::version);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QApplication app(argc, argv);
    KlangorApp::benenne(app);
    // The arguments Qt left (it takes out its own), as the exact bytes of any file names among them.
    QStringList argumente;
    for (int i = 1; i < argc; ++i)
        argumente.append(Dateinamen::ausBytes(argv[i]));
    // The launcher's activation token: for the running program's window, or for this one's.
    const QString aktivierung = MacMenueleiste::nimmAktivierung();
    if (KlangorApp::uebergibAnLaufende(argumente, aktivierung))
        return 0;
    KlangorApp::vorbereiten(app);
    KlangorApp klangor;
    klangor.starte(argumente, aktivierung);
    return app.exec();
}
