#include "app/KlangorApp.h"
#include "app/Version.h"
#include "mac/MacMenueleiste.h"
#include "plattform/Dateinamen.h"
#include "plattform/Schriften.h"
#include "spieler/MedienSpieler.h"

#include <QApplication>
#include <QCoreApplication>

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

// The arguments, as the exact bytes of any file names among them.
QStringList argumenteAus(int argc, char* argv[])
{
    QStringList argumente;
    for (int i = 1; i < argc; ++i)
        argumente.append(Dateinamen::ausBytes(argv[i]));
    return argumente;
}
}

int main(int argc, char* argv[])
{
    if (fragtNachVersion(argc, argv)) {
        std::printf("%s %s\n", Programm::name, Programm::version);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    {
        // Handing files to a running Klangor needs only the session bus: decided before the window
        // system is asked for, so that it works from a terminal without a display too.
        QCoreApplication vorab(argc, argv);
        const QStringList argumente = argumenteAus(argc, argv);
        if (const auto ende = KlangorApp::uebergibAnLaufende(argumente, MacMenueleiste::siehAktivierung()))
            return *ende;
        // Something to play: the engine's libraries take longer to load than the window takes to
        // come up, so the engine starts from here, beside it.
        if (KlangorApp::spieltBeimStart(argumente))
            MedienSpieler::starteVoraus();
    }
    // The window's faces need the font configuration, and reading it takes about as long as
    // connecting to the window system: the two run side by side.
    Schriften::konfigurationVorauslesen();
    QApplication app(argc, argv);
    KlangorApp::benenne(app);
    // The arguments Qt left (it takes out its own).
    const QStringList argumente = argumenteAus(argc, argv);
    // The launcher's activation token, for this program's own window.
    const QString aktivierung = MacMenueleiste::nimmAktivierung();
    KlangorApp::vorbereiten(app);
    KlangorApp klangor;
    klangor.starte(argumente, aktivierung);
    return app.exec();
}
