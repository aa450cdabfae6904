#include "plattform/Einstellungen.h"

#include <QSettings>

namespace {
QSettings datei()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, Einstellungen::organisation,
                     Einstellungen::anwendung);
}
} // namespace

namespace Einstellungen {

QVariant wert(const QString& schluessel, const QVariant& vorgabe)
{
    return datei().value(schluessel, vorgabe);
}

bool hat(const QString& schluessel)
{
    return datei().contains(schluessel);
}

void setze(const QString& schluessel, const QVariant& neu)
{
    datei().setValue(schluessel, neu);
}

void entferne(const QString& schluessel)
{
    datei().remove(schluessel);
}

void sichern()
{
    datei().sync();
}

QString dateipfad()
{
    return datei().fileName();
}

} // namespace Einstellungen
