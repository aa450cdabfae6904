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

// An item's loudness levelling is a filter of its own in the engine's chain, a plain gain in dB.
// It works on the samples as they are decoded, so that a title joined without a gap changes its level
// exactly where its first sample is heard (the engine's own gain acts where the samples leave its
// output buffer: a title joined without a gap would take it a fifth of a second before its end).
// Frames are cut into 1024 samples first (about 23 ms), so that a change made while it plays moves
// the level in even steps, not once per frame of whatever length the decoder gives (a FLAC frame
// is often 4096 samples). Smaller pieces cost dearly: at 256 samples the engine's CPU for an MP3
// grew by about a third; at 1024 it is about what the decoder's own frames cost. The filter graph
// runs on the engine's own thread: left to itself, it would start a thread for every core each time
// a title starts or is jumped in, for filters that never use them.
inline constexpr char pegelMarke[] = "klangor-pegel";

inline QByteArray pegelText(double db)
{
    return QByteArray::number(db, 'f', 3) + "dB";
}

inline QByteArray pegelFilter(double db)
{
    return QByteArray("@") + pegelMarke + ":lavfi=[asetnsamples=n=1024:p=0,volume=volume=" + pegelText(db)
        + "]:o=[threads=1]";
}

// The per-file option for a load: the item's filter, set as the engine starts the file (joined
// without a gap too) and undone at its end. The value is quoted by its length (%n%), since it holds
// the commas that separate options.
inline QByteArray pegelFuerLaden(double db)
{
    const QByteArray filter = pegelFilter(db);
    return "af=%" + QByteArray::number(filter.size()) + '%' + filter;
}

} // namespace MedienSpielerIntern
