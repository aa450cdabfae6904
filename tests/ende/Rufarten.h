#pragma once

// The kinds of call the soak's clients make on the program's bus service: every method and property
// of its MPRIS interfaces and of its hand-over interface, with valid, unknown and extreme arguments,
// and what the answers tell about ids that are valid now.

#include "Ruflast.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <random>
#include <vector>

namespace Ruflast {

inline const QString dienst = QStringLiteral("org.mpris.MediaPlayer2.klangor");
inline const QString pfad = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString wurzel = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString spieler = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString titelliste = QStringLiteral("org.mpris.MediaPlayer2.TrackList");
inline const QString listen = QStringLiteral("org.mpris.MediaPlayer2.Playlists");
inline const QString uebergabe = QStringLiteral("de.klangor.Uebergabe");
inline const QString eigenschaften = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString keinTitel = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

struct Ruf
{
    QString art;            // the kind, as the figures name it ("Player.Seek", "Get Player.Volume")
    QDBusMessage nachricht;
    bool falsch = false;    // a request nothing can carry out: any error answer is the right one
};

Ruf methode(const QString& schnittstelle, const QString& name, const QVariantList& argumente = {});
Ruf lies(const QString& schnittstelle, const QString& name);   // Properties.Get
Ruf alleLesen(const QString& schnittstelle);                   // Properties.GetAll
Ruf setze(const QString& schnittstelle, const QString& name, const QVariant& wert); // Properties.Set

class Wuerfel
{
public:
    explicit Wuerfel(quint64 saat) : m_g(saat) {}
    int bis(int n) { return n <= 1 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(m_g)); }
    bool muenze(double p = 0.5) { return std::bernoulli_distribution(p)(m_g); }
    double gleich(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_g); }
    qint64 ganz(qint64 a, qint64 b) { return std::uniform_int_distribution<qint64>(a, b)(m_g); }
    template<typename T>
    T aus(const QList<T>& werte) { return werte.at(bis(int(werte.size()))); }

private:
    std::mt19937_64 m_g;
};

// A location as a client might hand it over.
QString ort(Wuerfel& w, Wissen& wissen);

using Erzeuger = std::function<Ruf(Wuerfel&, Wissen&)>;
// Every kind of call the clients make, each as likely as the other.
const std::vector<Erzeuger>& erzeuger();

// The value of a property answer, unwrapped from its variant; track ids in a value; playlist ids in
// a GetPlaylists answer.
QVariant wertAus(const QDBusMessage& antwort);
QList<QDBusObjectPath> pfadeAus(const QVariant& wert);
QList<QDBusObjectPath> listenAus(const QDBusMessage& antwort);

} // namespace Ruflast
