#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Persistent references to a user-chosen folder or file ("Merker"), kept in the settings across
// launches, and the access to such a location. On Linux a reference is the location's file URL; it
// resolves while something exists at that path. Access needs no grant: starting it answers whether the
// location can be read, stopping it does nothing.
namespace Merker {

struct Aufgeloest
{
    QString pfad;
    bool veraltet = false; // the reference should be created anew (never the case on Linux)
};

// The reference data for an absolute path; none when nothing exists there.
std::optional<QByteArray> erstelle(const QString& pfad);
// The location a reference points to; none for garbage or when nothing exists there any more.
std::optional<Aufgeloest> loese(const QByteArray& daten);
// The path a well-formed reference names, whether or not anything is there now (an unplugged drive
// comes back); none for garbage.
std::optional<QString> ziel(const QByteArray& daten);

bool zugriffBeginnen(const QString& pfad);
void zugriffBeenden(const QString& pfad);

} // namespace Merker
