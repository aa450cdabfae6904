#pragma once

#include <QFont>
#include <QString>

// The program's two faces, the same on every machine: a rounded face (Nunito, embedded as a resource
// when the install step fetched it) and a monospaced one (DejaVu Sans Mono from the system). A face
// that is missing is replaced by the system's sans-serif or fixed-pitch font.
namespace Schriften {

// Starts reading the system's font configuration (fontconfig's files and caches) on a thread of its
// own, so that it runs beside the program's other start-up work instead of in front of the first
// frame; `laden` waits for it rather than reading it a second time. Call it once, early, before the
// application object exists.
void konfigurationVorauslesen();

// Registers the embedded font files with Qt's font database. Needs a QGuiApplication; does nothing
// without one. Idempotent and safe from any thread; the functions below call it themselves.
void laden();

// The rounded face at a pixel size (rounded to whole pixels, at least 1: for exact fractional sizes
// scale the painter instead) and weight.
QFont rund(qreal pixelGroesse, QFont::Weight gewicht);
// The monospaced face at a pixel size and weight.
QFont mono(qreal pixelGroesse, QFont::Weight gewicht);

// The families in use: empty when the face is missing and the fallback stands in.
QString rundFamilie();
QString monoFamilie();

} // namespace Schriften
