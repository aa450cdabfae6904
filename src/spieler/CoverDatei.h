#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// The cover images handed to the desktop's now-playing display: PNG files in a folder of the cache,
// named after their content, so that a client can load them by path.
namespace CoverDatei {

// Artwork files kept in the folder; older ones go (a client may still be reading the last few).
constexpr int hoechstens = 16;
// Longest side of a written image, in pixels.
constexpr int kante = 600;

// Writes the image as a PNG named after its content into `ordner` (at most `kante` pixels a side)
// and returns the file's path, or empty when it could not be written whole. An existing whole file
// of the same content is reused; an empty or cut-short one is written anew. Blocking: call it on the
// pool.
QString schreibe(const QImage& bild, const QString& ordner);

// The bytes are a whole PNG: its signature in front and its end chunk at the back.
bool ganzesPng(QByteArrayView daten);

} // namespace CoverDatei
