#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUrl>

// File names as the file system keeps them: bytes, which are UTF-8 nearly always. A name from an old
// collection may hold bytes that are no UTF-8 (Latin-1 "Café"). Paths are texts throughout the
// program, so each such byte is kept in the text as one lone surrogate U+DC80..U+DCFF; UTF-8 text
// never holds one, so the text maps back to exactly the bytes on disk. Every path that goes to the
// system goes through bytes(); every text a user sees of a name goes through lesbar(), which shows
// each kept byte as the replacement character. Any thread.
namespace Dateinamen {

// The text of a name or path as the file system gives it.
QString ausBytes(QByteArrayView bytes);
// The exact bytes of a name or path made by ausBytes() (or any other text: UTF-8).
QByteArray bytes(QStringView text);
// The name as a user sees it: each byte that is no UTF-8 shows as U+FFFD.
QString lesbar(QStringView text);

// Whether something exists at the path (links followed), a regular file, a folder.
bool gibtEs(QStringView pfad);
bool istDatei(QStringView pfad);
bool istOrdner(QStringView pfad);

// A file URL for the path that keeps its exact bytes, and the path of a local file URL (none
// otherwise); both agree with QUrl for names in UTF-8.
QUrl alsUrl(QStringView pfad);
QString ausUrl(const QUrl& url);

} // namespace Dateinamen
