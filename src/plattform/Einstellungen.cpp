#include "plattform/Einstellungen.h"

#include "plattform/Dateinamen.h"

#include <QSettings>

namespace {
// One instance for the process: a QSettings object writes its file when it is destroyed, so one per
// access would write the whole file (with a sync to disk) for every change, on the GUI thread. This
// one writes from the event loop shortly after a burst of changes, and at exit.
QSettings& datei()
{
    static QSettings* einstellungen = new QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                                    Einstellungen::organisation, Einstellungen::anwendung);
    return *einstellungen;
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

void setzeName(const QString& schluessel, const QString& name)
{
    const QByteArray roh = Dateinamen::bytes(name);
    if (roh == name.toUtf8())
        setze(schluessel, name);
    else
        setze(schluessel, roh);
}

QString name(const QString& schluessel)
{
    const QVariant w = wert(schluessel);
    return w.typeId() == QMetaType::QByteArray ? Dateinamen::ausBytes(w.toByteArray()) : w.toString();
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
