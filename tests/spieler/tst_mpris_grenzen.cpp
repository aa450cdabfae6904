// Calls of any size from the session bus: the player answers them (or refuses them with a D-Bus
// error) within a bounded reply and keeps its name on the bus. A reply the bus cannot carry would
// make the bus daemon drop the player's connection.

#include "gemeinsam/MprisAnlage.h"
#include "gemeinsam/SpielerAnlage.h"

#include "bibliothek/Netz.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/Mpris.h"
#include "spieler/Spieler.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

const QString eigenschaften = u"org.freedesktop.DBus.Properties"_qs;

// What a reply of a{sv} maps takes on the bus, generously counted (alignment included).
qsizetype drahtGroesse(const QVariant& v)
{
    if (v.canConvert<QDBusObjectPath>() && v.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return 8 + v.value<QDBusObjectPath>().path().toUtf8().size();
    if (v.metaType() == QMetaType::fromType<QStringList>()) {
        qsizetype n = 8;
        for (const QString& s : v.toStringList())
            n += 8 + s.toUtf8().size();
        return n;
    }
    if (v.metaType() == QMetaType::fromType<QString>())
        return 8 + v.toString().toUtf8().size();
    return 8;
}

qsizetype drahtGroesse(const QList<QVariantMap>& maps)
{
    qsizetype n = 8;
    for (const QVariantMap& m : maps) {
        n += 8;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            n += 16 + it.key().toUtf8().size() + drahtGroesse(*it);
    }
    return n;
}

class Anlage : public MprisAnlage
{
public:
    explicit Anlage(int titel) : MprisAnlage(SpielerAnlage::taktlos)
    {
        QStringList pfade;
        for (int i = 0; i < titel; ++i)
            pfade.append(u"/musik/Liste/Titel %1.mp3"_qs.arg(i));
        spieler.s().oeffne(liste(u"L"_qs, pfade));
    }
};

// A client on a connection of its own that watches the player's name while it calls.
class Klient
{
public:
    Klient()
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"klient"_qs))
        , wache(Mpris::dienst, bus, QDBusServiceWatcher::WatchForOwnerChange)
        , besitzerWechsel(&wache, &QDBusServiceWatcher::serviceOwnerChanged)
    {
    }
    ~Klient() { QDBusConnection::disconnectFromBus(u"klient"_qs); }

    QDBusMessage ruf(const QString& schnittstelle, const QString& methode, const QVariantList& argumente)
    {
        return rufMpris(bus, schnittstelle, methode, argumente, 60000);
    }

    // After a plain call has come back, any change of the name's owner has been told too.
    bool nameBehalten()
    {
        const QDBusMessage a = ruf(eigenschaften, u"Get"_qs, {Mpris::spielerSchnittstelle, u"Volume"_qs});
        return a.type() == QDBusMessage::ReplyMessage && besitzerWechsel.isEmpty();
    }

    QDBusConnection bus;
    QDBusServiceWatcher wache;
    QSignalSpy besitzerWechsel;
};

// Hears the track lists the player sends.
class Hoerer : public QObject
{
    Q_OBJECT

public:
    QList<QList<QDBusObjectPath>> listen;
    QList<QDBusObjectPath> aktuelle;

public slots:
    void ersetzt(const QList<QDBusObjectPath>& titel, const QDBusObjectPath& aktuell)
    {
        listen.append(titel);
        aktuelle.append(aktuell);
    }
};

} // namespace

class TestMprisGrenzen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void titelMetadaten_data();
    void titelMetadaten();
    void grosseAufrufe_data();
    void grosseAufrufe();
    void fensterAnfang_data();
    void fensterAnfang();
    void titellisteFolgtDemTitel();
};

void TestMprisGrenzen::initTestCase()
{
    Netz::ohneQuelle();
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test runs on a private session bus");
}

void TestMprisGrenzen::titelMetadaten_data()
{
    // The request as indices into the open list of 3000 titles; -1 an unknown id, -2 one of another
    // list, -3 an id with a leading zero, -4 one past the end.
    QTest::addColumn<QList<int>>("frage");
    QTest::addColumn<QList<int>>("antwort");

    QTest::newRow("eine Id 600000 mal") << QList<int>(600000, 1) << QList<int>{1};
    QList<int> gemischt{-1, 5, -2, 5, 7, -3, -4, 6, 7, -1};
    QTest::newRow("bekannte einmal, unbekannte nicht") << gemischt << QList<int>{5, 7, 6};
    QList<int> alle;
    for (int i = 0; i < 3000; ++i)
        alle << i << -1;
    QList<int> erste;
    for (int i = 0; i < Mpris::titelJeAntwort; ++i)
        erste << i;
    QTest::newRow("mehr als eine Antwort fasst") << alle << erste;
}

void TestMprisGrenzen::titelMetadaten()
{
    QFETCH(QList<int>, frage);
    QFETCH(QList<int>, antwort);
    Anlage a(3000);
    QVERIFY(a.angemeldet);
    Klient k;
    // The track list holds the first titles of the list; any title of it can be asked for by its id.
    const QList<QDBusObjectPath> fenster = a.mpris->titelIds();
    QCOMPARE(fenster.size(), Mpris::titelImFenster);
    const QString vorn = fenster.at(0).path().chopped(1);
    QList<QDBusObjectPath> ids;
    for (int i = 0; i < 3000; ++i)
        ids.append(QDBusObjectPath(vorn + QString::number(i)));
    QCOMPARE(ids.mid(0, fenster.size()), fenster);
    QList<QDBusObjectPath> pfade;
    pfade.reserve(frage.size());
    for (int i : frage) {
        switch (i) {
        case -1: pfade.append(QDBusObjectPath(u"/unbekannt/titel1"_qs)); break;
        case -2: pfade.append(QDBusObjectPath(u"/klangor/liste999999/titel1"_qs)); break;
        case -3: pfade.append(QDBusObjectPath(vorn + u"07"_qs)); break;
        case -4: pfade.append(QDBusObjectPath(vorn + u"3000"_qs)); break;
        default: pfade.append(ids.at(i));
        }
    }
    const QDBusMessage r = k.ruf(Mpris::titellisteSchnittstelle, u"GetTracksMetadata"_qs, {QVariant::fromValue(pfade)});
    QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
    const auto metadaten = qdbus_cast<QList<QVariantMap>>(r.arguments().value(0).value<QDBusArgument>());
    QList<QDBusObjectPath> bekommen;
    for (const QVariantMap& m : metadaten)
        bekommen.append(m.value(u"mpris:trackid"_qs).value<QDBusObjectPath>());
    QList<QDBusObjectPath> erwartet;
    for (int i : antwort)
        erwartet.append(ids.at(i));
    QCOMPARE(bekommen, erwartet);
    QCOMPARE(metadaten.value(0).value(u"xesam:title"_qs).toString(), u"Titel %1"_qs.arg(antwort.at(0)));
    // A title takes at most about 3.5 KB with its texts at their longest.
    QVERIFY(drahtGroesse(metadaten) <= qsizetype(Mpris::titelJeAntwort) * 3500);
    QVERIFY(k.nameBehalten());
}

void TestMprisGrenzen::grosseAufrufe_data()
{
    QTest::addColumn<QString>("schnittstelle");
    QTest::addColumn<QString>("methode");
    QTest::addColumn<QVariantList>("argumente");
    QTest::addColumn<int>("geoeffnet");    // locations handed on; -1: no hand-over expected
    QTest::addColumn<int>("hochgeholt");   // requests to come forward
    QTest::addColumn<int>("eintraege");    // entries in the reply's first array; -1: none

    const QString riesig(16 * 1024 * 1024, u'a');
    QStringList orte;
    for (int i = 0; i < 1000000; ++i)
        orte.append(u"file:///nicht/da/Titel %1.mp3"_qs.arg(i));
    const qlonglong gross = std::numeric_limits<qlonglong>::max();
    const qlonglong klein = std::numeric_limits<qlonglong>::min();
    const uint groesste = std::numeric_limits<uint>::max();
    const QVariant langerPfad = QVariant::fromValue(QDBusObjectPath(u"/"_qs + riesig));

    QTest::newRow("OpenUri 16 MiB") << Mpris::spielerSchnittstelle << u"OpenUri"_qs
                                    << QVariantList{QString(u"file:///"_qs + riesig)} << -1 << 0 << -1;
    QTest::newRow("OpenUri normal") << Mpris::spielerSchnittstelle << u"OpenUri"_qs
                                    << QVariantList{u"file:///nicht/da.mp3"_qs} << 1 << 0 << -1;
    QTest::newRow("Oeffne 1000000") << Mpris::uebergabeSchnittstelle << u"Oeffne"_qs << QVariantList{QVariant(orte)}
                                    << Mpris::orteJeAufruf << 0 << -1;
    QTest::newRow("Uebernimm 1000000, Marke 16 MiB")
        << Mpris::uebergabeSchnittstelle << u"Uebernimm"_qs << QVariantList{QVariant(orte), riesig}
        << Mpris::orteJeAufruf << 1 << -1;
    QTest::newRow("Uebernimm 3000") << Mpris::uebergabeSchnittstelle << u"Uebernimm"_qs
                                    << QVariantList{QVariant(orte.first(3000)), u"marke"_qs} << 3000 << 1 << -1;
    QTest::newRow("GetPlaylists am Ende") << Mpris::listenSchnittstelle << u"GetPlaylists"_qs
                                          << QVariantList{groesste, groesste, riesig, true} << -1 << 0 << 0;
    QTest::newRow("GetPlaylists alle") << Mpris::listenSchnittstelle << u"GetPlaylists"_qs
                                       << QVariantList{0u, groesste, u"UserDefined"_qs, false} << -1 << 0 << 0;
    QTest::newRow("ActivatePlaylist 16 MiB") << Mpris::listenSchnittstelle << u"ActivatePlaylist"_qs
                                             << QVariantList{langerPfad} << -1 << 0 << -1;
    QTest::newRow("GoTo 16 MiB") << Mpris::titellisteSchnittstelle << u"GoTo"_qs << QVariantList{langerPfad} << -1
                                 << 0 << -1;
    QTest::newRow("SetPosition 16 MiB") << Mpris::spielerSchnittstelle << u"SetPosition"_qs
                                        << QVariantList{langerPfad, gross} << -1 << 0 << -1;
    QTest::newRow("Seek groesste") << Mpris::spielerSchnittstelle << u"Seek"_qs << QVariantList{gross} << -1 << 0
                                   << -1;
    QTest::newRow("Seek kleinste") << Mpris::spielerSchnittstelle << u"Seek"_qs << QVariantList{klein} << -1 << 0
                                   << -1;
    QTest::newRow("LoopStatus 16 MiB")
        << eigenschaften << u"Set"_qs
        << QVariantList{Mpris::spielerSchnittstelle, u"LoopStatus"_qs, QVariant::fromValue(QDBusVariant(riesig))}
        << -1 << 0 << -1;
    QTest::newRow("Tracks") << eigenschaften << u"Get"_qs
                            << QVariantList{Mpris::titellisteSchnittstelle, u"Tracks"_qs} << -1 << 0 << Mpris::titelImFenster;
}

void TestMprisGrenzen::grosseAufrufe()
{
    QFETCH(QString, schnittstelle);
    QFETCH(QString, methode);
    QFETCH(QVariantList, argumente);
    QFETCH(int, geoeffnet);
    QFETCH(int, hochgeholt);
    QFETCH(int, eintraege);
    Anlage a(3000);
    QVERIFY(a.angemeldet);
    QSignalSpy oeffnen(a.mpris.get(), &Mpris::oeffnenVerlangt);
    QSignalSpy hochholen(a.mpris.get(), &Mpris::hochholenVerlangt);
    Klient k;

    const QDBusMessage r = k.ruf(schnittstelle, methode, argumente);
    QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
    QVERIFY(k.nameBehalten());
    if (geoeffnet < 0) {
        QCOMPARE(oeffnen.count(), 0);
    } else {
        QCOMPARE(oeffnen.count(), 1);
        QCOMPARE(oeffnen.at(0).at(0).value<QList<QUrl>>().size(), geoeffnet);
    }
    QCOMPARE(hochholen.count(), hochgeholt);
    for (const QList<QVariant>& h : std::as_const(hochholen))
        QVERIFY(h.at(0).toString().size() <= Mpris::aktivierungLaenge);
    if (eintraege >= 0) {
        QVariant v = r.arguments().value(0);
        if (v.canConvert<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        const QDBusArgument arg = v.value<QDBusArgument>();
        int n = 0;
        arg.beginArray();
        while (!arg.atEnd()) {
            arg.asVariant();
            ++n;
        }
        arg.endArray();
        QCOMPARE(n, eintraege);
    }
}

// Where the track list of a long list begins: a tenth of it before the title that plays.
void TestMprisGrenzen::fensterAnfang_data()
{
    QTest::addColumn<int>("index"); // -1: nothing of the list plays
    QTest::addColumn<int>("anzahl");
    QTest::addColumn<int>("anfang");
    const int n = Mpris::titelImFenster, davor = n / 10;
    QTest::newRow("kurze Liste, ihr letzter Titel") << 1499 << 1500 << 0;
    QTest::newRow("genau so lang wie die Titelliste") << n - 1 << n << 0;
    QTest::newRow("nichts spielt") << -1 << 5000 << 0;
    QTest::newRow("nah am Anfang") << davor - 1 << 5000 << 0;
    QTest::newRow("mitten") << 2500 << 5000 << 2500 - davor;
    QTest::newRow("der letzte Titel") << 4999 << 5000 << 5000 - n;
    QTest::newRow("200.000 Titel") << 123456 << 200000 << 123456 - davor;
}

void TestMprisGrenzen::fensterAnfang()
{
    QFETCH(int, index);
    QFETCH(int, anzahl);
    QFETCH(int, anfang);
    QCOMPARE(Mpris::fensterAnfang(index < 0 ? std::nullopt : std::optional<int>(index), anzahl), anfang);
}

// A list longer than the track list: the track list holds the titles around the one playing, and a
// new one goes out once that title leaves it, not while it plays inside it.
void TestMprisGrenzen::titellisteFolgtDemTitel()
{
    const int n = Mpris::titelImFenster;
    Anlage a(5000);
    QVERIFY(a.angemeldet);
    Klient k;
    Hoerer h;
    QVERIFY(k.bus.connect(Mpris::dienst, Mpris::pfad, Mpris::titellisteSchnittstelle, u"TrackListReplaced"_qs, &h,
                          SLOT(ersetzt(QList<QDBusObjectPath>, QDBusObjectPath))));
    const auto titelliste = [&k] {
        const QDBusMessage r = k.ruf(eigenschaften, u"Get"_qs, {Mpris::titellisteSchnittstelle, u"Tracks"_qs});
        return qdbus_cast<QList<QDBusObjectPath>>(r.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>());
    };
    const QList<QDBusObjectPath> amAnfang = titelliste();
    QCOMPARE(amAnfang.size(), n);
    const QString vorn = amAnfang.at(0).path().chopped(1);
    const auto ids = [&vorn](int von, int bis) {
        QList<QDBusObjectPath> l;
        for (int i = von; i < bis; ++i)
            l.append(QDBusObjectPath(vorn + QString::number(i)));
        return l;
    };
    QCOMPARE(amAnfang, ids(0, n));
    // The list's opening may have been heard already, as the match rule goes to the bus beside it.
    const qsizetype vorher = h.listen.size();

    a.spieler.s().spiele(4500);
    QTRY_COMPARE(h.listen.size(), vorher + 1);
    QCOMPARE(h.listen.last(), ids(5000 - n, 5000));
    QCOMPARE(h.aktuelle.last(), QDBusObjectPath(vorn + u"4500"_qs));
    QCOMPARE(titelliste(), ids(5000 - n, 5000));

    // Inside the track list: it stays (the Get's reply comes after any signal sent before it).
    a.spieler.s().spiele(3100);
    QCOMPARE(titelliste(), ids(5000 - n, 5000));
    QCOMPARE(h.listen.size(), vorher + 1);

    a.spieler.s().spiele(100);
    QTRY_COMPARE(h.listen.size(), vorher + 2);
    QCOMPARE(h.listen.last(), ids(0, n));
    QCOMPARE(h.aktuelle.last(), QDBusObjectPath(vorn + u"100"_qs));
}

QTEST_MAIN(TestMprisGrenzen)
#include "tst_mpris_grenzen.moc"
