#pragma once

// Loudness levelling: which of a title's measured gains (titel/Lautheit.h) the player applies, and
// how much that is once the title's peak is honoured.

#include "titel/Lautheit.h"

#include <QString>
#include <QVariant>

namespace Schluessel {
inline const QString angleichen = QStringLiteral("angleichen"); // loudness levelling mode as integer
}

// The modes; the numbers are what the settings store. `automatisch` takes the album gain while the
// open list plays in order (an album keeps its quiet and its loud songs) and the title gain while it
// is shuffled (every title at the same loudness).
enum class Angleichen { aus = 0, titel = 1, album = 2, automatisch = 3 };
inline constexpr Angleichen angleichenVorgabe = Angleichen::automatisch;

// The mode for a stored value; a missing or unreadable one (no number, outside 0..3) gives the
// default.
Angleichen angleichenAus(const QVariant& gespeichert);

// Which gain plays now.
enum class Gainart { keine, titel, album };
Gainart gainartFuer(Angleichen modus, bool zufall);

// The gain in dB the engine applies to a title with these values: the chosen kind of gain, or the
// other one when the title has only that; 0 for a title without either. Lowered where it would lift
// the title's peak beyond full scale; a title whose peak is not known is not lifted at all.
double pegelFuer(const Lautheit::Werte& werte, Gainart art);
