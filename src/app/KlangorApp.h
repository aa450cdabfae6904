#pragma once

#include <QWidget>

#include <memory>

class QCoreApplication;

// The program: start-up order of the shared objects and the one window.
class KlangorApp
{
public:
    // Names the application (settings and cache folders follow from it) and sets the numeric locale
    // the playback engine needs. Call right after creating the application object.
    static void benenne(QCoreApplication& app);

    // Creates and starts the shared objects, then shows the window. The library only schedules its
    // first read here; its lists arrive after the window is on screen.
    void starte();

private:
    std::unique_ptr<QWidget> m_fenster;
};
