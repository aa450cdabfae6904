#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// One list of the library. A title is identified by its file's absolute path.
struct Ordner
{
    // Empty for the root folder's own titles, "*" for "Alle Titel", "+" for "Fremde Titel",
    // otherwise the subfolder's name. Not made unique: a subfolder named "*" gets that id too.
    QString id;
    QString name;     // the label shown
    QStringList titel; // absolute file paths, in playing order

    friend bool operator==(const Ordner&, const Ordner&) = default;
};

namespace OrdnerId {
inline const QString wurzel;                          // the root folder's own titles
inline const QString alle = QStringLiteral("*");
inline const QString fremde = QStringLiteral("+");
} // namespace OrdnerId

Q_DECLARE_METATYPE(Ordner)
