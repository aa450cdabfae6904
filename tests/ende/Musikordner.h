#pragma once

// The music folder of the run: tones made here as WAV files, copies of the committed fixtures, and
// a fingerprint of every byte in the folder, so that the end can prove nothing was changed.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

namespace Musikordner {

// Full scale of a 16-bit sample.
inline constexpr double vollAusschlag = 32767.0;
inline constexpr int abtastrate = 44100;

// A WAV file: 16-bit PCM, stereo, 44.1 kHz, a sine of `hz` at `amplitude` (share of full scale) on
// both channels for `sekunden`, with a LIST/INFO chunk naming title (INAM) and artist (IART) when
// they are given (ASCII).
// `abFrame` starts the tone (each tone) that many frames in, so that two files can carry one
// continuous tone.
QByteArray sinusWav(double sekunden, double hz, double amplitude, const QByteArray& titel = {},
                    const QByteArray& interpret = {}, qint64 abFrame = 0);

// The same with tones one after the other: (seconds, Hz) each.
QByteArray toeneWav(const QList<std::pair<double, double>>& toene, double amplitude, const QByteArray& titel = {},
                    const QByteArray& interpret = {}, qint64 abFrame = 0);

// The RMS a sine of `amplitude` gives, in sample units.
double sinusRms(double amplitude);

// Writes `inhalt` to `pfad`, making its folders; false when that fails.
bool lege(const QString& pfad, const QByteArray& inhalt);

// Every entry below `wurzel` (hidden ones too, links not followed), by path relative to it: the
// SHA-256 of a file's bytes, "<ordner>" for a folder.
QMap<QString, QByteArray> fingerabdruck(const QString& wurzel);

} // namespace Musikordner
