#include "app/KlangorApp.h"
#include "plattform/Schriften.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    KlangorApp::benenne(app);
    Schriften::laden();
    KlangorApp klangor;
    klangor.starte();
    return app.exec();
}
