#pragma once

#include <QString>
#include <QStringView>

// Texts from outside that are drawn on every repaint (tag texts, names from the tag cache) are held
// to a size whose text shaping costs well under a frame: a title of hundreds of thousands of
// characters, or one letter carrying a stack of thousands of accents, would otherwise stall the
// window for seconds on each repaint.
namespace Textgrenze {

// Longest text kept, in UTF-16 units; a longer one is cut at a character boundary and ends in "…"
// within this length.
inline constexpr qsizetype laenge = 500;
// Combining marks kept in a row on one base letter: Unicode's stream-safe limit (UAX #15), beyond
// what any script writes.
inline constexpr int marken = 30;

// The text within both limits; a text within them comes back unchanged (a QString without a copy).
QString kappe(QStringView text);
QString kappe(const QString& text);
bool innerhalb(QStringView text);

} // namespace Textgrenze
