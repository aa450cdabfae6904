#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// Watches the engine's sound output. When the sound server goes away while a title plays, the engine
// falls back to its silent output and would keep it for good; the watch notices the silent output
// while better ones are configured, looks for the sound server every second (a socket connect) and
// asks for the output to be reopened as soon as the server answers again. Should the engine stay
// silent all the same, the next try waits twice as long (up to 30 s). On a machine without any
// sound server it never reopens anything.
class Ausgabewache : public QObject
{
    Q_OBJECT

public:
    static constexpr int ersterBlickMs = 1000;
    static constexpr int laengsterBlickMs = 30'000;

    // `ausgaben`: the engine's outputs in the order it tries them ("pulse,pipewire,alsa,null").
    explicit Ausgabewache(const QString& ausgaben, QObject* parent = nullptr);

    // The output the engine uses now ("null": the silent one; empty: none, e.g. while it is reopened).
    void setzeAktuell(const QString& ausgabe);
    QString aktuell() const { return m_aktuell; }
    // Whether it is looking for the sound server.
    bool sucht() const { return m_blick.isActive(); }

    // Whether a sound server answers on this machine: PulseAudio (its socket from PULSE_SERVER, or in
    // the runtime folder, which PipeWire's PulseAudio front uses too) or PipeWire's own socket. A
    // server reached over the network counts as answering: only reopening can tell.
    static bool tonserverDa();

signals:
    // The output should be reopened now (the engine's "ao-reload").
    void neuOeffnen();

private:
    void blicke();

    QStringList m_bessere; // the outputs before the silent one
    QString m_aktuell;
    QTimer m_blick;
    int m_abstandMs = ersterBlickMs;
};
