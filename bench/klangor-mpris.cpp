// What the desktop connection costs the GUI thread: opening a list of N titles (the new track list
// goes to the bus), a client reading the whole track list, and one change of what plays.
// Beside each, the same through QtDBus alone: the object paths built and sent in one signal, a plain
// object serving the same property to the same client, one change signal with a title's metadata.
// A track list holds at most Mpris::titelImFenster titles of a longer list, and so does the plain one.
// Run inside a session bus, e.g.: dbus-run-session -- klangor-mpris [N]

#include "bibliothek/Bibliothek.h"
#include "bibliothek/Ordner.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/Mpris.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include "BankSpieler.h"
#include "Messung.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

// The track ids as a plain loop builds them.
QList<QDBusObjectPath> schlichteIds(int n)
{
    QList<QDBusObjectPath> ids;
    ids.reserve(n);
    const QString vorn = QStringLiteral("/schlicht/titel");
    for (int i = 0; i < n; ++i)
        ids.append(QDBusObjectPath(vorn + QString::number(i)));
    return ids;
}

// A plain object that serves a track list of n titles as a property, building it on each read.
class SchlichteListe : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.TrackList")
    Q_PROPERTY(QList<QDBusObjectPath> Tracks READ Tracks)

public:
    int n = 0;
    QList<QDBusObjectPath> Tracks() const { return schlichteIds(n); }
};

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
    Bibliothek& bibliothek = anlage.bibliothek;
    Tags& tags = anlage.tags;
    JetztZentrale& jetzt = anlage.jetzt;
    Spieler& spieler = anlage.s();
    Mpris::Umgebung m;
    m.spieler = &spieler;
    m.bibliothek = &bibliothek;
    m.tags = &tags;
    m.jetzt = &jetzt;
    m.fernbedienung = &anlage.fernbedienung;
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
        jetzt.setze(JetztInfo{QStringLiteral("Titel"), QStringLiteral("Interpret"), QStringLiteral("Liste"), 1.0, 1.0, 200.0, {}, true, {}});
        wechsel.push_back(t.nsecsElapsed() / 1e6);
        QTest::qWait(20);
    }
    // The same through QtDBus alone, on the same bus and client.
    const int imFenster = std::min(n, Mpris::titelImFenster);
    SchlichteListe schlichteListe;
    schlichteListe.n = imFenster;
    QDBusConnection dienst = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("schlicht"));
    if (!dienst.registerObject(QStringLiteral("/schlicht"), &schlichteListe, QDBusConnection::ExportAllProperties))
        return 1;
    std::vector<double> qtSenden, qtIds, qtLesen, qtWechsel;
    for (int runde = 0; runde < 7; ++runde) {
        QElapsedTimer t;
        t.start();
        const auto ids = schlichteIds(imFenster);
        qtIds.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        QDBusMessage ersetzt = QDBusMessage::createSignal(QStringLiteral("/schlicht"), Mpris::titellisteSchnittstelle,
                                                          QStringLiteral("TrackListReplaced"));
        ersetzt << QVariant::fromValue(schlichteIds(imFenster)) << QVariant::fromValue(QDBusObjectPath(u"/schlicht/titel0"_qs));
        dienst.send(ersetzt);
        qtSenden.push_back(t.nsecsElapsed() / 1e6);
        QTest::qWait(50);

        QDBusMessage ruf = QDBusMessage::createMethodCall(dienst.baseService(), QStringLiteral("/schlicht"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        ruf << Mpris::titellisteSchnittstelle << QStringLiteral("Tracks");
        t.restart();
        QDBusPendingCall c = klient.asyncCall(ruf, 60000);
        if (!QTest::qWaitFor([&c] { return c.isFinished(); }, 60000) || c.isError())
            return 1;
        qtLesen.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        const QVariantMap metadaten{
            {u"mpris:trackid"_qs, QVariant::fromValue(QDBusObjectPath(u"/schlicht/titel1"_qs))},
            {u"xesam:title"_qs, u"Titel"_qs},
            {u"xesam:artist"_qs, QStringList{u"Interpret"_qs}},
            {u"xesam:album"_qs, u"Liste"_qs},
            {u"mpris:length"_qs, qlonglong(200'000'000)},
        };
        QDBusMessage geaendert = QDBusMessage::createSignal(QStringLiteral("/schlicht"),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("PropertiesChanged"));
        geaendert << Mpris::spielerSchnittstelle
                  << QVariantMap{{u"Metadata"_qs, metadaten}, {u"PlaybackStatus"_qs, u"Playing"_qs}} << QStringList();
        dienst.send(geaendert);
        qtWechsel.push_back(t.nsecsElapsed() / 1e6);
        QTest::qWait(20);
    }

    std::printf("titles in the list: %d, in its track list: %d\n", n, imFenster);
    std::printf("open the list and send the new track list, GUI thread: %.2f ms (median of 7)\n", median(oeffnen));
    std::printf("the track ids asked for:                               %.2f ms\n", median(idsZeit));
    std::printf("a client reads the whole track list, round trip:       %.2f ms\n", median(lesen));
    std::printf("one change of what plays, GUI thread:                  %.3f ms\n", median(wechsel));
    std::printf("QtDBus alone: build and send the ids in one signal:    %.2f ms\n", median(qtSenden));
    std::printf("QtDBus alone: a plain loop building the ids:           %.2f ms\n", median(qtIds));
    std::printf("QtDBus alone: the client reads a plain object's list:  %.2f ms\n", median(qtLesen));
    std::printf("QtDBus alone: one change signal with the metadata:     %.3f ms\n", median(qtWechsel));
    const std::string titel = std::to_string(n) + " titles (" + std::to_string(imFenster) + " in its track list)";
    figur("mpris: open a list of " + titel + ", GUI thread", median(oeffnen), median(qtSenden), "ms",
          "QtDBus: build the track list's ids, send one signal");
    figur("mpris: the track list's ids asked for, GUI thread", median(idsZeit), median(qtIds), "ms",
          "plain loop of QDBusObjectPath");
    figur("mpris: a client reads the track list", median(lesen), median(qtLesen), "ms",
          "same Get from a plain QObject property");
    figur("mpris: one change of what plays, GUI thread", median(wechsel), median(qtWechsel), "ms",
          "QtDBus: one PropertiesChanged with metadata");
    return 0;
}

#include "klangor-mpris.moc"
