#pragma once

// For the bus tests (run under dbus-run-session): a player with its MPRIS service on the session
// bus, and a call from a client over a connection of its own.

#include "gemeinsam/SpielerAnlage.h"

#include "bibliothek/Netz.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/Mpris.h"
#include "spieler/Spieler.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

class MprisAnlage
{
public:
    explicit MprisAnlage(SpielerAnlage::Takt takt)
        : spieler(takt, [this](Spieler::Umgebung& u) {
            u.jetzt = &jetzt;
            u.fernbedienung = &fernbedienung;
        })
    {
        Mpris::Umgebung u;
        u.spieler = spieler.spieler.get();
        u.bibliothek = &spieler.bibliothek;
        u.tags = &spieler.tags;
        u.jetzt = &jetzt;
        u.fernbedienung = &fernbedienung;
        u.bildOrdner = bilder.path();
        mpris = std::make_unique<Mpris>(u);
        angemeldet = mpris->anmelden(QDBusConnection::sessionBus());
    }
    ~MprisAnlage()
    {
        // Covers are written on the pool into the folder that goes with this object.
        mpris.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    JetztZentrale jetzt;
    Fernbedienung fernbedienung;
    SpielerAnlage spieler;
    QTemporaryDir bilder;
    std::unique_ptr<Mpris> mpris;
    bool angemeldet = false;
};

// A method call on the player's object over `bus`, its answer waited for up to `fristMs` while the
// event loop runs (the service answers on this thread); an invalid message when none came.
inline QDBusMessage rufMpris(QDBusConnection& bus, const QString& schnittstelle, const QString& methode,
                             const QVariantList& argumente, int fristMs)
{
    QDBusMessage m = QDBusMessage::createMethodCall(Mpris::dienst, Mpris::pfad, schnittstelle, methode);
    m.setArguments(argumente);
    QDBusPendingCall c = bus.asyncCall(m, fristMs);
    if (!QTest::qWaitFor([&c] { return c.isFinished(); }, fristMs + 5000))
        return {};
    return c.reply();
}
