// What the desktop connection costs the GUI thread: opening a list of N titles (the new track list
// goes to the bus), a client reading the whole track list, and one change of what plays.
// Run inside a session bus, e.g.: dbus-run-session -- klangor-mpris [N]

#include "bibliothek/Bibliothek.h"
#include "bibliothek/Ordner.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/Mpris.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include "Messung.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int n = argc > 1 ? std::atoi(argv[1]) : 50000;
    QTemporaryDir heim;
    qputenv("HOME", heim.path().toUtf8());

    Bibliothek bibliothek;
    Tags tags;
    tags.setzeLeser([](const QString&) -> std::optional<QStringList> { return std::nullopt; });
    JetztZentrale jetzt;
    Fernbedienung fernbedienung;
    Spieler::Umgebung u;
    u.bibliothek = &bibliothek;
    u.tags = &tags;
    u.jetzt = &jetzt;
    u.fernbedienung = &fernbedienung;
    u.ausgabe.ausgaben = QStringLiteral("null");
    Spieler spieler(u);
    spieler.einrichten();
    Mpris::Umgebung m;
    m.spieler = &spieler;
    m.bibliothek = &bibliothek;
    m.tags = &tags;
    m.jetzt = &jetzt;
    m.fernbedienung = &fernbedienung;
    m.bildOrdner = heim.path();
    Mpris mpris(m);
    if (!mpris.anmelden(QDBusConnection::sessionBus())) {
        std::fprintf(stderr, "no session bus (run inside dbus-run-session)\n");
        return 1;
    }
    QDBusConnection klient = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("klient"));

    std::vector<double> oeffnen, lesen, wechsel, idsZeit;
    for (int runde = 0; runde < 7; ++runde) {
        Ordner o{QStringLiteral("L%1").arg(runde), QStringLiteral("Liste"), {}};
        o.titel.reserve(n);
        for (int i = 0; i < n; ++i)
            o.titel.append(QStringLiteral("/musik/Liste %1/Titel %2.mp3").arg(runde).arg(i));
        QElapsedTimer t;
        t.start();
        spieler.oeffne(o);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(); // the track list goes out from the event loop
        oeffnen.push_back(t.nsecsElapsed() / 1e6);
        QTest::qWait(50);
        t.restart();
        const auto ids = mpris.titelIds();
        idsZeit.push_back(t.nsecsElapsed() / 1e6);

        QDBusMessage ruf = QDBusMessage::createMethodCall(Mpris::dienst, Mpris::pfad,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        ruf << Mpris::titellisteSchnittstelle << QStringLiteral("Tracks");
        t.restart();
        QDBusPendingCall c = klient.asyncCall(ruf, 60000);
        if (!QTest::qWaitFor([&c] { return c.isFinished(); }, 60000) || c.isError())
            return 1;
        lesen.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        jetzt.setze(JetztInfo{QStringLiteral("Titel"), QStringLiteral("Interpret"), QStringLiteral("Liste"), 1.0, 1.0, 200.0, {}});
        wechsel.push_back(t.nsecsElapsed() / 1e6);
        QTest::qWait(20);
    }
    std::printf("titles in the list: %d\n", n);
    std::printf("open the list and send the new track list, GUI thread: %.2f ms (median of 7)\n", median(oeffnen));
    std::printf("building the track ids alone:                          %.2f ms\n", median(idsZeit));
    std::printf("a client reads the whole track list, round trip:       %.2f ms\n", median(lesen));
    std::printf("one change of what plays, GUI thread:                  %.3f ms\n", median(wechsel));
    return 0;
}
