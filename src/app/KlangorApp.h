#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class Autofenster;
class Mpris;
class QApplication;
class QCoreApplication;

// The program: start-up order of the shared objects and the one window.
class KlangorApp
{
public:
    // Names the application (settings and cache folders follow from it) and sets the numeric locale
    // the playback engine needs. Call right after creating the application object.
    static void benenne(QCoreApplication& app);
    // The dark look of the program's own dialogs and scroll bars, with the LCD's amber as accent.
    static void dunkel(QApplication& app);
    // Before the window: the fonts start loading on the pool (the first text drawn waits for them;
    // the player is set up meanwhile), the threads that draw the first frame's parts ahead are
    // started, and the dark look is set.
    static void vorbereiten(QApplication& app);

    // When another Klangor runs on this desktop: hands it the files among `argumente` that can be
    // played here and asks it to come forward with the launcher's activation token `aktivierung`,
    // and returns the exit code this process should end with: non-zero when files were named and
    // none could be handed over (each refused one gets a line on stderr; the running one is left
    // alone). None when no other Klangor answers: this one starts. Needs only an application object
    // and the session bus, no display.
    static std::optional<int> uebergibAnLaufende(const QStringList& argumente, const QString& aktivierung = QString());

    // Whether this start plays something right away (a file among `argumente` that can be played,
    // or autostart), so that the engine had better start loading at once. Needs no application
    // object.
    static bool spieltBeimStart(const QStringList& argumente);

    KlangorApp();
    ~KlangorApp();

    // Creates and starts the shared objects, then shows the window. The library only schedules its
    // first read here; its lists arrive after the window is on screen. Files among `argumente` are
    // played once the library's first read is done, so that a file inside the music folder is
    // found in its list; the first of them sounds as soon as the engine is up. `aktivierung`: the
    // launcher's activation token, used to present the window.
    void starte(const QStringList& argumente = {}, const QString& aktivierung = QString());

private:
    void hochholen(const QString& aktivierung);

    std::unique_ptr<QWidget> m_fenster;
    std::unique_ptr<Mpris> m_mpris;
    std::unique_ptr<Autofenster> m_auto; // the head-unit window, with its launch switch
};
