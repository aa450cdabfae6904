#pragma once

// The desktop's side of the running program: its MPRIS service on the session bus, asked through
// QtDBus (answers keep their D-Bus types, and their signatures are checked) and through playerctl,
// the client a user would type.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class Fernsteuerung : public QObject
{
    Q_OBJECT

public:
    static const QString dienst;
    static const QString pfad;
    static const QString wurzel;      // org.mpris.MediaPlayer2
    static const QString spieler;     // …Player
    static const QString titelliste;  // …TrackList
    static const QString listen;      // …Playlists

    explicit Fernsteuerung(QObject* parent = nullptr);

    QDBusConnection bus() const { return m_bus; }

    // The process that owns the service name, or 0 when it is not on the bus.
    qint64 besitzer() const;

    // A method call with exactly these arguments; the answer (an error message when it failed).
    QDBusMessage ruf(const QString& schnittstelle, const QString& methode, const QVariantList& argumente = {}) const;
    // A property, unwrapped from its variant; invalid when it could not be read. `signatur` gets its
    // D-Bus signature.
    QVariant eigenschaft(const QString& schnittstelle, const QString& name, QString* signatur = nullptr) const;
    // Sets a property through org.freedesktop.DBus.Properties.Set; the error text, empty on success.
    QString setze(const QString& schnittstelle, const QString& name, const QVariant& wert) const;

    // The D-Bus signature of a value as QtDBus delivered it.
    static QString signatur(const QVariant& wert);

    // Shortcuts for what most steps look at.
    QString status() const;               // PlaybackStatus, or "<nicht lesbar>"
    QVariantMap metadaten() const;        // Metadata, empty when unreadable
    QString titel() const;                // xesam:title
    QString album() const;                // xesam:album
    double position() const;              // seconds, NaN when unreadable
    // One line for failure messages: status, title, album, position.
    QString zustand() const;

    struct Ausgabe
    {
        int code = -1;      // -1: did not finish in time or did not start
        QString text;       // stdout, trimmed
        QString fehler;     // stderr, trimmed
        QString beschreibung(const QStringList& argumente) const;
    };
    // Runs `playerctl -p klangor ARGS…` and waits for it (bounded).
    static Ausgabe playerctl(const QStringList& argumente);

    // Seeked signals received since the object was made, in microseconds.
    const QList<qlonglong>& gesprungen() const { return m_gesprungen; }
    // Every Metadata told in PropertiesChanged of the player interface, in order.
    const QList<QVariantMap>& erzaehlteMetadaten() const { return m_metadaten; }

private slots:
    void seeked(qlonglong position);
    void geaendert(const QDBusMessage& nachricht);

private:
    QDBusConnection m_bus;
    QList<qlonglong> m_gesprungen;
    QList<QVariantMap> m_metadaten;
};
