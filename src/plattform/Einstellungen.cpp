#include "plattform/Einstellungen.h"

#include "plattform/Dateinamen.h"
#include "plattform/Zustandsdatei.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
// One instance for the process: a QSettings object writes its file when it is destroyed, so one per
// access would write the whole file (with a sync to disk) for every change, on the GUI thread. This
// one writes from the event loop shortly after a burst of changes, and at exit.
QSettings& datei()
{
    static QSettings* einstellungen = [] {
        // The file is read as the object is made: a FIFO in its place would hang the start, and a
        // huge file would be read whole. Such a thing is no settings file; the program starts with
        // its defaults and writes a new one.
        Zustandsdatei::raeume(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/'
                                  + Einstellungen::organisation + u'/' + Einstellungen::anwendung
                                  + QStringLiteral(".conf"),
                              Einstellungen::dateiHoechstens);
        return new QSettings(QSettings::NativeFormat, QSettings::UserScope, Einstellungen::organisation,
                             Einstellungen::anwendung);
    }();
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
