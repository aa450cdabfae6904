#include "plattform/Einstellungen.h"

#include "plattform/Dateinamen.h"
#include "plattform/Zustandsdatei.h"

#include <QEvent>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

namespace {

// The settings' writes made safe for a full disk. Qt writes the file through a save file whose
// buffered write may fail unseen and still replace the old file with a cut-short one. So before each
// write the old file gets a second name (a hard link, which needs no room), and afterwards the file
// is checked: when it is not whole, the old file takes its place again, and the changes are written
// again a little later.
class Einstellungsdatei : public QSettings
{
public:
    Einstellungsdatei()
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, Einstellungen::organisation,
                    Einstellungen::anwendung)
    {
    }

    void sicher()
    {
        if (!Zustandsdatei::ordnerImWeg(fileName()))
            schreibe([this] { sync(); });
    }

protected:
    bool event(QEvent* e) override
    {
        // Qt writes pending changes from the event loop with this event.
        if (e->type() != QEvent::UpdateRequest)
            return QSettings::event(e);
        // Not written while a folder stands in the file's place: Qt keeps the changes, and the next
        // change tries again.
        if (Zustandsdatei::ordnerImWeg(fileName()))
            return true;
        bool r = false;
        schreibe([this, e, &r] { r = QSettings::event(e); });
        return r;
    }

private:
    template <typename Schreiben>
    void schreibe(Schreiben&& schreiben)
    {
        QHash<QString, QVariant> stand;
        for (const QString& k : allKeys())
            stand.insert(k, value(k));
        const QByteArray name = QFile::encodeName(fileName());
        const QByteArray alt = name + ".vorher";
        ::unlink(alt.constData());
        const bool gesichert = ::link(name.constData(), alt.constData()) == 0;
        schreiben();
        if (geschrieben()) {
            ::unlink(alt.constData());
            return;
        }
        if (gesichert)
            ::rename(alt.constData(), name.constData());
        else
            ::unlink(name.constData()); // a first file cut short: none is better
        // Qt takes the old file for what it wrote and forgets the changes when it reads it next. A
        // little later it reads it (the file differs from what Qt wrote), and whatever differs from
        // the state meant is set again, which writes it again.
        QTimer::singleShot(Einstellungen::wiederholenMs, this, [this, stand] {
            QSettings::sync();
            for (const QString& k : allKeys()) {
                if (!stand.contains(k))
                    remove(k);
            }
            for (auto it = stand.cbegin(); it != stand.cend(); ++it) {
                if (value(it.key()) != it.value())
                    setValue(it.key(), it.value());
            }
        });
    }

    // The file is whole: it ends with a complete line and holds a line for every key Qt meant to
    // write into it (a cut-short file lacks some, or ends inside one). What Qt meant to write is what
    // it keeps in memory for the file, which a settings object of that file reads back.
    bool geschrieben()
    {
        const qsizetype erwartet = QSettings(fileName(), QSettings::IniFormat).allKeys().size();
        QFile f(fileName());
        if (!f.open(QIODevice::ReadOnly))
            return erwartet == 0;
        const QByteArray inhalt = f.read(Einstellungen::dateiHoechstens);
        if (!inhalt.isEmpty() && !inhalt.endsWith('\n'))
            return false;
        qsizetype zeilen = 0;
        for (const QByteArray& zeile : inhalt.split('\n')) {
            const QByteArray z = zeile.trimmed();
            if (!z.isEmpty() && !z.startsWith('[') && !z.startsWith(';') && z.contains('='))
                ++zeilen;
        }
        return zeilen == erwartet;
    }
};

// One instance for the process: a QSettings object writes its file when it is destroyed, so one per
// access would write the whole file (with a sync to disk) for every change, on the GUI thread. This
// one writes from the event loop shortly after a burst of changes, and at exit.
Einstellungsdatei& datei()
{
    static Einstellungsdatei* einstellungen = [] {
        // The file is read as the object is made: a FIFO in its place would hang the start, and a
        // huge file would be read whole. Such a thing is no settings file; the program starts with
        // its defaults and writes a new one.
        Zustandsdatei::raeume(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/'
                                  + Einstellungen::organisation + u'/' + Einstellungen::anwendung
                                  + QStringLiteral(".conf"),
                              Einstellungen::dateiHoechstens);
        return new Einstellungsdatei;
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

void setzeGeaendert(const QString& schluessel, const QVariant& neu)
{
    const QVariant gespeichert = datei().value(schluessel);
    if (!gespeichert.isValid() || gespeichert.toString() != neu.toString())
        setze(schluessel, neu);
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
    datei().sicher();
}

QString dateipfad()
{
    return datei().fileName();
}

} // namespace Einstellungen
