#pragma once

// How loud a title was measured to be, as the taggers write it (ReplayGain): the gain in dB that
// brings the title, and the album it belongs to, to the common reference loudness, and the highest
// sample level of each (1.0 full scale), read from whichever tag style the file's format carries.

#include <QString>
#include <QStringView>

#include <optional>

namespace Lautheit {

struct Werte
{
    std::optional<double> titelGain;   // dB
    std::optional<double> titelSpitze; // linear, 1.0 full scale
    std::optional<double> albumGain;
    std::optional<double> albumSpitze;
    bool operator==(const Werte&) const = default;
};

// Gains beyond this many dB are no measurement but a broken tag.
inline constexpr double gainHoechstens = 60.0;

// The values of the file at `pfad`, from its ID3v2 TXXX frames (any case), APEv2 items, Vorbis
// comments, Opus R128 comments, MP4 freeform items or ASF attributes. None of a value that is
// missing or unreadable; all none for a file TagLib cannot open. Any thread.
Werte lies(const QString& pfad);

// A gain as taggers write it: "-6.02 dB", "+3.5 dB", "2,1" (a decimal comma), with or without the
// unit. None for anything else or beyond gainHoechstens.
std::optional<double> gainAusText(QStringView text);
// A peak: a positive number ("0.988", "1.2" for a title that clips already). None otherwise.
std::optional<double> spitzeAusText(QStringView text);
// An Opus R128 gain: an integer in units of 1/256 dB (Q7.8) relative to -23 LUFS, given as the gain
// at the ReplayGain reference (-18 LUFS, so 5 dB more), as Opus players do.
std::optional<double> r128AusText(QStringView text);

} // namespace Lautheit
