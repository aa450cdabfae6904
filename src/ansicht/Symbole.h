#pragma once

// The symbols of the device front, drawn as vector outlines of our own: crisp at every size. A
// symbol is sized like a glyph of a font: by the font size it stands in for, and its strokes grow
// with the weight.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <optional>

enum class Symbol {
    playFill,        // "play.fill": a filled triangle pointing right
    pauseFill,       // "pause.fill": two filled bars
    shuffle,         // "shuffle": two crossing arrows
    backwardFill,    // "backward.fill": two filled triangles pointing left
    forwardFill,     // "forward.fill": two filled triangles pointing right
    repeat,          // "repeat": two arrows closing a loop
    repeat1,         // "repeat.1": the loop with a 1 inside
    musicNote,       // "music.note"
    musicNoteList,   // "music.note.list": lines with a note
    folderFill,      // "folder.fill"
    trayFullFill,    // "tray.full.fill": a tray holding sheets
    chevronLeft,     // "chevron.left"
    speakerWave2Fill, // "speaker.wave.2.fill": a speaker with two waves
    listBullet,      // "list.bullet": three bulleted lines
    gearshapeFill,   // "gearshape.fill": a filled gear
    arrowClockwise,  // "arrow.clockwise": a circular arrow
};

namespace Symbole {

// The symbol for its name ("play.fill"), or none.
std::optional<Symbol> ausName(QStringView name);
QString name(Symbol symbol);

// The outline of the symbol at a font size, centred on (0, 0), to be filled (non-zero rule).
QPainterPath pfad(Symbol symbol, qreal schriftGroesse, QFont::Weight gewicht = QFont::Bold);
// The extent of that outline.
QSizeF groesse(Symbol symbol, qreal schriftGroesse, QFont::Weight gewicht = QFont::Bold);
// Fills the symbol centred on `mitte`.
void male(QPainter& p, Symbol symbol, QPointF mitte, qreal schriftGroesse, const QColor& farbe,
          QFont::Weight gewicht = QFont::Bold);

} // namespace Symbole
