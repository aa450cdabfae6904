#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The files the program keeps its own state in (the tag cache, the cover images handed to the
// desktop). They are read only when they are regular files of a sane size, so that a FIFO, a device
// or a huge file in their place counts as no file instead of a hang; and they are written so that a
// failed write (a full disk) leaves the old file as it was.
namespace Zustandsdatei {

// The file's content, when it is a regular file of at most `hoechstens` bytes (symbolic links are
// followed); none otherwise. Never blocks on a special file.
std::optional<QByteArray> lies(const QString& pfad, qint64 hoechstens);

// Clears the place of a state file that something else stands in, before a reader that cannot be
// told to skip it (the settings) opens it: a FIFO, a device or a socket, or a link to one, is removed;
// a regular file larger than `hoechstens` is moved aside (to the same name with ".zu-gross"), so that
// nothing is lost. A regular file within the limit, a folder, or nothing, stays as it is.
void raeume(const QString& pfad, qint64 hoechstens);

// Whether a folder stands where the state file `pfad` belongs: nothing can be saved there while it
// does (and a folder of the user's is never removed for it). Said once on stderr for each path, the
// first time it is met; the program goes on, and saves there again once the folder is gone.
bool ordnerImWeg(const QString& pfad);

// Replaces the file by `daten`, creating its folder if needed. The new content is written, flushed
// and checked before it takes the old file's place; false when anything failed (also a folder in the
// file's place), and then the old file is unchanged.
bool schreibe(const QString& pfad, QByteArrayView daten);

} // namespace Zustandsdatei
