#pragma once

// What the private sound server plays, recorded from its null sink's monitor with parec: 16-bit
// stereo at 44.1 kHz, cut into windows of 50 ms, each kept as its loudness (RMS over both channels)
// and its count of rising zero crossings on the left channel (which gives the tone's pitch).

#include <QList>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>

#include <functional>
#include <optional>

class Aufnahme : public QObject
{
    Q_OBJECT

public:
    static constexpr int abtastrate = 44100;
    static constexpr int kanaele = 2;
    static constexpr int fensterMs = 50;
    static constexpr int fensterFrames = abtastrate * fensterMs / 1000;

    struct Fenster
    {
        double rms = 0;       // in sample units, full scale 32767
        int aufwaerts = 0;    // rising zero crossings of the left channel
        qint64 ankunftMs = 0; // when it was read, after the last mark: a window read late was held up
    };

    struct Messung
    {
        int fenster = 0;
        double rms = 0;        // over the whole span
        double median = 0;     // the middle window's RMS: the steady level, whatever a dropout did
        double leisestes = 0;  // RMS of the quietest window
        double lautestes = 0;  // RMS of the loudest window
        double frequenz = 0;   // Hz, from the zero crossings of the windows at the steady level
        QString lauteste;      // the loudest windows: their place, when they were read and their RMS
        QString text() const;
    };

    explicit Aufnahme(QObject* parent = nullptr);
    ~Aufnahme() override;

    // Starts parec on `quelle`; false (with the reason in `fehler`) when no sound arrives in time.
    bool starte(const QString& quelle, QString* fehler);
    void beende();
    bool laeuft() const { return m_parec.state() == QProcess::Running; }

    // Forgets the windows so far: what follows is recorded after this call.
    void markiere();
    const QList<Fenster>& fenster() const { return m_fenster; }

    // Marks, then waits until one window is louder than `schwelle`. False after `fristMs`.
    bool warteAufKlang(double schwelle, int fristMs);
    // Marks, then waits until the last `anzahl` windows in a row are all quieter than `schwelle`.
    bool warteAufStille(double schwelle, int fristMs, int anzahl = 6);
    // Marks, then waits until the newest window meets `bedingung` (on its RMS).
    bool warteAufPegel(const std::function<bool(double)>& bedingung, int fristMs);
    // Records the next `ms` and measures them; none when the recording stalls.
    std::optional<Messung> miss(int ms);

    // Keeps every sample of the left channel from now on (forgetting those kept before), until
    // `behalteProben(false)`.
    void behalteProben(bool an);
    const QList<qint16>& proben() const { return m_proben; }

private:
    void lies();

    QProcess m_parec;
    QByteArray m_rest;
    QList<Fenster> m_fenster;
    QElapsedTimer m_seitMarke;
    qint16 m_letzterLinks = 0;
    bool m_probenAn = false;
    QList<qint16> m_proben;
};
