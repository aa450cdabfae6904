#pragma once

// One start of the built program: a process whose every writable folder (home, config, cache, data,
// state, runtime) lies in a home of its own, on a window of the private screen, with its output
// kept for a failure report. It counts as started once its MPRIS service is on the bus, owned by
// this very process.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class Fernsteuerung;

class Programm
{
public:
    Programm(const QString& name, const QString& heim);
    // Whether the private desktop is the Wayland one (tools/klangwelt.sh --wayland).
    static bool aufWayland();
    ~Programm(); // ends the process if it still runs
    // The executable to start; the build's own program unless set.
    void setzeProgramm(const QString& programm) { m_programm = programm; }

    // Starts the program on the music folder `musik` with launch switches "NAME=VALUE"; false with
    // the reason when it does not come up on the bus within `fristMs`.
    bool starte(const QString& musik, const QStringList& schalter, const Fernsteuerung& fern, int fristMs,
                QString* fehler);
    // Starts the program with command-line `argumente` while another one runs, which it hands them
    // to: false with the reason unless it ends with exit status 0 within `fristMs`.
    bool uebergibUndEndet(const QString& musik, const QStringList& argumente, const QStringList& schalter,
                          int fristMs, QString* fehler);
    // Quits it through MPRIS; false with the reason unless it ends cleanly within `fristMs`. It is
    // ended either way.
    bool beendeUeberMpris(const Fernsteuerung& fern, int fristMs, QString* fehler, qint64* dauerMs = nullptr);
    // Ends it without asking (TERM, then KILL).
    void beende();

    bool laeuft() const { return m_prozess.state() == QProcess::Running; }
    // "running", or how it ended.
    QString endeText() const;
    const QString& name() const { return m_name; }
    const QString& heim() const { return m_heim; }
    QByteArray ausgabe();

private:
    // Its environment: the desktop's, with every writable folder in its home.
    QProcessEnvironment umgebung(const QString& musik, const QStringList& schalter) const;

    QString m_name;
    QString m_heim;
    QString m_programm = QStringLiteral(KLANGOR_PROGRAMM);
    QProcess m_prozess;
    QByteArray m_ausgabe;
};
