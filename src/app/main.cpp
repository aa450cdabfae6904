#include "app/KlangorApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    KlangorApp::benenne(app);
    KlangorApp klangor;
    klangor.starte();
    return app.exec();
}
