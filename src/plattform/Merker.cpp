/*
 * Turns an absolute path into an encoded file URL and back; making and resolving a reference both
 * require something at the path or a cloud item, while ziel() judges the form alone.
 */
#include "plattform/Merker.h"

#include "plattform/DateiZustand.h"
#include "plattform/Dateinamen.h"

#include <QDir>
#include <QUrl>

#include <unistd.h>

namespace Merker {

namespace {
bool da(const QString& pfad)
{
    return Dateinamen::gibtEs(pfad);
}

// A cloud item whose data is not here yet still has a location the reference can point to.
bool daOderInDerWolke(const QString& pfad)
{
    return da(pfad) || DateiZustand::aktiv().istWolke(pfad);
}
} // namespace

std::optional<QByteArray> erstelle(const QString& pfad)
{
    if (pfad.isEmpty() || !QDir::isAbsolutePath(pfad) || !daOderInDerWolke(pfad))
        return std::nullopt;
    // Cleaned first, so "/a/../b" and "/b" give the same reference.
    return Dateinamen::alsUrl(QDir::cleanPath(pfad)).toEncoded();
}

std::optional<QString> ziel(const QByteArray& daten)
{
    const QUrl url = QUrl::fromEncoded(daten, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
        return std::nullopt;
    const QString pfad = Dateinamen::ausUrl(url);
    // A NUL (from "%00") would end the path early in C calls such as access().
    if (!QDir::isAbsolutePath(pfad) || pfad.contains(QChar(0)))
        return std::nullopt;
    return QDir::cleanPath(pfad);
}

std::optional<Aufgeloest> loese(const QByteArray& daten)
{
    const auto pfad = ziel(daten);
    if (!pfad || !daOderInDerWolke(*pfad))
        return std::nullopt;
    return Aufgeloest{*pfad, false};
}

bool zugriffBeginnen(const QString& pfad)
{
    // For a folder, R_OK covers listing it, not entering it.
    return !pfad.isEmpty() && ::access(Dateinamen::bytes(pfad).constData(), R_OK) == 0;
}

void zugriffBeenden(const QString&) {}

} // namespace Merker
