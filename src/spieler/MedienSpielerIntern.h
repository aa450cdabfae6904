#pragma once

// What the media player's source files share: reply numbers and the engine's scales.

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace MedienSpielerIntern {

// Reply numbers of commands whose answer nobody waits for, and of opening the file handed over at
// launch (the player's own loads count up from 1).
constexpr quint64 keineAntwort = 0;
constexpr quint64 beimStartNummer = ~quint64(0);

// The engine's volume for a linear amplitude factor: its scale is cubic, amplitude = (volume / 100)^3.
inline double volumenFuer(double anteil)
{
    return 100.0 * std::cbrt(std::clamp(anteil, 0.0, 1.0));
}

// The engine's option that carries an item's loudness levelling. With its own reading of gain tags
// switched off, its fallback gain is a plain gain in dB, applied as it starts the file and on top
// of the volume.
inline constexpr char pegelOption[] = "replaygain-fallback";

// The per-file option for a load: the item's gain, set as the engine starts the file (joined
// without a gap too) and undone at its end.
inline QByteArray pegelFuerLaden(double db)
{
    return QByteArray(pegelOption) + '=' + QByteArray::number(db, 'f', 3);
}

} // namespace MedienSpielerIntern
