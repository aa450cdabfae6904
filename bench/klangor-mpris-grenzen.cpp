// How long the largest calls a client can send hold the GUI thread: a timer on the GUI thread ticks
// every millisecond while another thread's connection makes the call, and the longest gap between
// two ticks is what the call cost the event loop. Beside it: the round trip, and what came back.
// Run inside a session bus, e.g.: dbus-run-session -- klangor-mpris-grenzen [N]
// (N: titles in the open list, 50000 unless given; a second argument picks the calls whose name
// holds it).

#include "app/Uebergabe.h"
#include "bibliothek/Bibliothek.h"
#include "bibliothek/Ordner.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/Mpris.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include "BankSpieler.h"
#include "Messung.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

struct Ergebnis
{
    double halten = 0;  // longest gap between two ticks of the GUI thread, ms
    double rundreise = 0; // ms
    QString antwort;    // what came back, in a few words
};

// Makes the call from a thread of its own and keeps the GUI thread's event loop turning meanwhile.
Ergebnis miss(QDBusConnection klient, const QDBusMessage& ruf, const std::function<QString(const QDBusMessage&)>& lies)
{
    Ergebnis e;
    QElapsedTimer takt;
    QTimer fuehler;
    fuehler.setTimerType(Qt::PreciseTimer);
    fuehler.setInterval(1);
    takt.start();
    QObject::connect(&fuehler, &QTimer::timeout, [&] {
        e.halten = std::max(e.halten, takt.nsecsElapsed() / 1e6);
        takt.restart();
    });
    QDBusMessage antwort;
    QElapsedTimer rund;
    QThread* faden = QThread::create([&] {
        rund.start();
        antwort = klient.call(ruf, QDBus::Block, 120000);
        e.rundreise = rund.nsecsElapsed() / 1e6;
    });
    QEventLoop schleife;
    QObject::connect(faden, &QThread::finished, &schleife, &QEventLoop::quit, Qt::QueuedConnection);
    fuehler.start();
    takt.restart();
    faden->start();
    schleife.exec();
    fuehler.stop();
    faden->wait();
    delete faden;
    e.antwort = antwort.type() == QDBusMessage::ErrorMessage ? QStringLiteral("Fehler ") + antwort.errorName()
                                                           : lies(antwort);
    return e;
}

QString nichts(const QDBusMessage& m)
{
    return m.type() == QDBusMessage::ReplyMessage ? QStringLiteral("Antwort") : QStringLiteral("keine Antwort");
}

QString eintraege(const QDBusMessage& m)
{
    if (m.type() != QDBusMessage::ReplyMessage || m.arguments().isEmpty())
        return QStringLiteral("keine Antwort");
    QVariant v = m.arguments().constFirst();
    if (v.canConvert<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    if (!v.canConvert<QDBusArgument>())
        return QStringLiteral("Antwort");
    const QDBusArgument a = v.value<QDBusArgument>();
    int n = 0;
    a.beginArray();
    while (!a.atEnd()) {
        const QVariant eintrag = a.asVariant();
        Q_UNUSED(eintrag);
        ++n;
    }
    a.endArray();
    return QStringLiteral("%1 Einträge").arg(n);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int n = argc > 1 ? std::atoi(argv[1]) : 50000;
    QTemporaryDir heim;
    qputenv("HOME", heim.path().toUtf8());

    BankSpieler anlage(BankSpieler::Tagquelle::keine);
    Spieler& spieler = anlage.s();
    Uebergabe uebergabe(&anlage.bibliothek, &spieler);
    Mpris::Umgebung m;
    m.spieler = &spieler;
    m.bibliothek = &anlage.bibliothek;
    m.tags = &anlage.tags;
    m.jetzt = &anlage.jetzt;
    m.fernbedienung = &anlage.fernbedienung;
    m.bildOrdner = heim.path();
    Mpris mpris(m);
    QObject::connect(&mpris, &Mpris::oeffnenVerlangt, &uebergabe, &Uebergabe::nimm);
    if (!mpris.anmelden(QDBusConnection::sessionBus())) {
        std::fprintf(stderr, "no session bus (run inside dbus-run-session)\n");
        return 1;
    }
    QDBusConnection klient = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("klient"));
    const QString eigentuemer = QDBusConnection::sessionBus().interface()->serviceOwner(Mpris::dienst);

    Ordner o{QStringLiteral("L"), QStringLiteral("Liste"), {}};
    for (int i = 0; i < n; ++i)
        o.titel.append(QStringLiteral("/musik/Liste/Titel %1.mp3").arg(i));
    spieler.oeffne(o);
    QEventLoop().processEvents();
    // Every title's id: the track list holds the first ones, and the rest follow its pattern.
    const QString vorn = mpris.titelIds().value(0).path().chopped(1);
    QList<QDBusObjectPath> ids;
    for (int i = 0; i < n; ++i)
        ids.append(QDBusObjectPath(vorn + QString::number(i)));

    auto ruf = [](const QString& schnittstelle, const QString& methode, const QVariantList& argumente) {
        QDBusMessage r = QDBusMessage::createMethodCall(Mpris::dienst, Mpris::pfad, schnittstelle, methode);
        r.setArguments(argumente);
        return r;
    };
    const QString eigenschaften = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString riesig(16 * 1024 * 1024, u'a');

    struct Fall
    {
        const char* name;
        QDBusMessage ruf;
        std::function<QString(const QDBusMessage&)> lies;
    };
    QList<QDBusObjectPath> gleiche(600000, ids.at(1));
    QList<QDBusObjectPath> gemischt = ids;
    for (int i = 0; i < n; ++i)
        gemischt.append(QDBusObjectPath(QStringLiteral("/unbekannt/titel%1").arg(i)));
    QList<QDBusObjectPath> kurze(3000000, QDBusObjectPath(QStringLiteral("/a")));
    QStringList orte;
    for (int i = 0; i < 1000000; ++i)
        orte.append(QStringLiteral("file:///nicht/da/Titel %1.mp3").arg(i));
    const qlonglong gross = std::numeric_limits<qlonglong>::max();
    const qlonglong klein = std::numeric_limits<qlonglong>::min();

    const QList<Fall> faelle{
        {"GetTracksMetadata, one valid id 600000 times",
         ruf(Mpris::titellisteSchnittstelle, QStringLiteral("GetTracksMetadata"), {QVariant::fromValue(gleiche)}),
         eintraege},
        {"GetTracksMetadata, every id of the list and as many unknown",
         ruf(Mpris::titellisteSchnittstelle, QStringLiteral("GetTracksMetadata"), {QVariant::fromValue(gemischt)}),
         eintraege},
        {"GetTracksMetadata, 3000000 ids \"/a\"",
         ruf(Mpris::titellisteSchnittstelle, QStringLiteral("GetTracksMetadata"), {QVariant::fromValue(kurze)}),
         eintraege},
        {"Get Tracks",
         ruf(eigenschaften, QStringLiteral("Get"), {Mpris::titellisteSchnittstelle, QStringLiteral("Tracks")}),
         eintraege},
        {"GetAll TrackList", ruf(eigenschaften, QStringLiteral("GetAll"), {Mpris::titellisteSchnittstelle}), nichts},
        {"OpenUri, 16 MiB", ruf(Mpris::spielerSchnittstelle, QStringLiteral("OpenUri"), {QString(QStringLiteral("file:///") + riesig)}),
         nichts},
        {"Oeffne, 1000000 locations", ruf(Mpris::uebergabeSchnittstelle, QStringLiteral("Oeffne"), {QVariant(orte)}), nichts},
        {"Uebernimm, 1000000 locations and a 16 MiB token",
         ruf(Mpris::uebergabeSchnittstelle, QStringLiteral("Uebernimm"), {QVariant(orte), riesig}), nichts},
        {"GetPlaylists(2^32-1, 2^32-1)",
         ruf(Mpris::listenSchnittstelle, QStringLiteral("GetPlaylists"),
             {std::numeric_limits<uint>::max(), std::numeric_limits<uint>::max(), riesig, true}),
         eintraege},
        {"GetPlaylists(0, 2^32-1)",
         ruf(Mpris::listenSchnittstelle, QStringLiteral("GetPlaylists"),
             {0u, std::numeric_limits<uint>::max(), QStringLiteral("UserDefined"), false}),
         eintraege},
        {"ActivatePlaylist, 16 MiB path",
         ruf(Mpris::listenSchnittstelle, QStringLiteral("ActivatePlaylist"), {QVariant::fromValue(QDBusObjectPath(QString(QStringLiteral("/") + riesig)))}),
         nichts},
        {"GoTo, 16 MiB path",
         ruf(Mpris::titellisteSchnittstelle, QStringLiteral("GoTo"), {QVariant::fromValue(QDBusObjectPath(QString(QStringLiteral("/") + riesig)))}),
         nichts},
        {"SetPosition, 16 MiB path",
         ruf(Mpris::spielerSchnittstelle, QStringLiteral("SetPosition"),
             {QVariant::fromValue(QDBusObjectPath(QString(QStringLiteral("/") + riesig))), gross}),
         nichts},
        {"SetPosition, INT64_MIN", ruf(Mpris::spielerSchnittstelle, QStringLiteral("SetPosition"), {QVariant::fromValue(ids.at(0)), klein}),
         nichts},
        {"Seek, INT64_MAX", ruf(Mpris::spielerSchnittstelle, QStringLiteral("Seek"), {gross}), nichts},
        {"Seek, INT64_MIN", ruf(Mpris::spielerSchnittstelle, QStringLiteral("Seek"), {klein}), nichts},
        {"Set LoopStatus, 16 MiB",
         ruf(eigenschaften, QStringLiteral("Set"), {Mpris::spielerSchnittstelle, QStringLiteral("LoopStatus"), QVariant::fromValue(QDBusVariant(riesig))}),
         nichts},
        {"AddTrack, 16 MiB",
         ruf(Mpris::titellisteSchnittstelle, QStringLiteral("AddTrack"), {riesig, QVariant::fromValue(ids.at(0)), true}),
         nichts},
    };

    std::printf("titles in the open list: %d\n", n);
    double schlimmste = 0;
    const QString nur = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (const Fall& f : faelle) {
        if (!nur.isEmpty() && !QString::fromLatin1(f.name).contains(nur))
            continue;
        const Ergebnis e = miss(klient, f.ruf, f.lies);
        // What the call set going (a hand-over, a new list) runs after it: the loop turns a while.
        const Ergebnis danach = miss(klient, ruf(eigenschaften, QStringLiteral("Get"), {Mpris::spielerSchnittstelle, QStringLiteral("Volume")}), nichts);
        const double halten = std::max(e.halten, danach.halten);
        schlimmste = std::max(schlimmste, halten);
        std::printf("%-60s GUI thread held %8.1f ms, round trip %8.1f ms, %s\n", f.name, halten, e.rundreise,
                    qPrintable(e.antwort));
        std::fflush(stdout);
        if (spieler.ordner() != o) {
            spieler.oeffne(o);
            QEventLoop().processEvents();
        }
    }
    const bool behalten = QDBusConnection::sessionBus().interface()->serviceOwner(Mpris::dienst) == eigentuemer;
    std::printf("the service kept its name on the bus: %s\n", behalten ? "yes" : "no");
    figur("mpris: longest GUI-thread hold by one call of any size", schlimmste, 100, "ms",
          "the most a call may hold the event loop");
    return behalten ? 0 : 1;
}
