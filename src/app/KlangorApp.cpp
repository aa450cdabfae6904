#include "app/KlangorApp.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Einstellungen.h"
#include "spieler/Spieler.h"

#include <QCoreApplication>

#include <clocale>

void KlangorApp::benenne(QCoreApplication& app)
{
    app.setOrganizationName(Einstellungen::organisation);
    app.setApplicationName(Einstellungen::anwendung);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { Einstellungen::sichern(); });
    std::setlocale(LC_NUMERIC, "C");
}

void KlangorApp::starte()
{
    // The player listens for the library's first lists, so it is set up before the library exists.
    Spieler::shared().einrichten();
    Bibliothek& bibliothek = Bibliothek::shared();
    bibliothek.start();

    m_fenster = std::make_unique<QWidget>();
    m_fenster->setWindowTitle(QStringLiteral("Klangor"));
    m_fenster->resize(1180, 820);
    m_fenster->show();
}
