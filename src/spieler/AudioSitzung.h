#pragma once

#include <QObject>

// The program's audio session. Linux has no session category to set or activate; what remains is
// the interruption report: the system going to sleep begins an interruption, waking up ends it.
// Tests post interruptions themselves through melde().
class AudioSitzung : public QObject
{
    Q_OBJECT

public:
    enum Art { endete = 0, begann = 1 };
    // Bit 0 of the options of an ended interruption: playback should resume.
    static constexpr int fortsetzen = 1;

    static AudioSitzung& shared();

    // Playback category and activation: nothing to do on Linux.
    void setzeKategorie() {}
    void aktiviere() {}

    // Reports an interruption to everyone listening.
    void melde(Art art, int optionen = 0) { emit unterbrechung(art, optionen); }

signals:
    void unterbrechung(int art, int optionen);

private slots:
    void schlaf(bool beginnt);

private:
    AudioSitzung();
};
