#include "app/KlangorApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    KlangorApp::benenne(app);
    const QStringList argumente = app.arguments().mid(1);
    if (KlangorApp::uebergibAnLaufende(argumente))
        return 0;
    KlangorApp::vorbereiten(app);
    KlangorApp klangor;
    klangor.starte(argumente);
    return app.exec();
}
