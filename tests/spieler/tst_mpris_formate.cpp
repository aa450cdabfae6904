// Every open format plays through to the desktop as an MP3 does: on a private session bus, a list of
// one title per format is played on the silent output, and a client sees each title's tags, length,
// cover and file URL in Metadata, and the file URLs of the whole list in GetTracksMetadata.

#include "gemeinsam/Baum.h"
#include "gemeinsam/MprisAnlage.h"
#include "gemeinsam/SpielerAnlage.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Netz.h"
#include "plattform/Dateinamen.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/Mpris.h"
#include "spieler/Spieler.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

const QString eigenschaften = u"org.freedesktop.DBus.Properties"_qs;

struct Format
{
    QString datei;     // the fixture
    QString titel;     // its title tag
    QString interpret; // its artist tag
    bool bild;         // it carries the fixtures' cover
};

// The fixtures of tests/daten/erzeugen.sh. Monkey's Audio is left out: no encoder makes one on this
// system, and its fixture is only a header, which no engine plays.
const QList<Format> formate{
    {u"tags.ogg"_qs, u"Vorbis-Titel"_qs, u"Vorbis-Interpret"_qs, true},
    {u"coverart.ogg"_qs, u"Alter Vorbis-Titel"_qs, u"Vorbis-Interpret"_qs, true},
    {u"tags.opus"_qs, u"Opus-Titel"_qs, u"Opus-Interpret"_qs, true},
    {u"tags.spx"_qs, u"Speex-Titel"_qs, u"Speex-Interpret"_qs, false},
    {u"flac.oga"_qs, u"Ogg-FLAC-Titel"_qs, u"Ogg-FLAC-Interpret"_qs, true},
    {u"tags.wv"_qs, u"WavPack-Titel"_qs, u"WavPack-Interpret"_qs, true},
    {u"tags.mpc"_qs, u"Musepack-Titel"_qs, u"Musepack-Interpret"_qs, true},
    {u"tags.wma"_qs, u"WMA-Titel"_qs, u"WMA-Interpret"_qs, true},
    {u"tags.tta"_qs, u"Der Titel"_qs, u"Der Interpret"_qs, true},
    {u"tags.m4b"_qs, u"Hörbuch-Titel"_qs, u"M4B-Interpret"_qs, true},
};

class Klient
{
public:
    Klient() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"klient"_qs)) {}
    ~Klient() { QDBusConnection::disconnectFromBus(u"klient"_qs); }

    QDBusMessage ruf(const QString& schnittstelle, const QString& methode, const QVariantList& argumente = {})
    {
        return rufMpris(m_bus, schnittstelle, methode, argumente, 5000);
    }
    QVariant eigenschaft(const QString& schnittstelle, const QString& name)
    {
        const QDBusMessage a = ruf(eigenschaften, u"Get"_qs, {schnittstelle, name});
        if (a.type() != QDBusMessage::ReplyMessage || a.arguments().isEmpty())
            return {};
        return a.arguments().constFirst().value<QDBusVariant>().variant();
    }
    QVariantMap metadaten()
    {
        const QVariant v = eigenschaft(Mpris::spielerSchnittstelle, u"Metadata"_qs);
        return v.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(v.value<QDBusArgument>()) : QVariantMap();
    }

private:
    QDBusConnection m_bus;
};

struct Anlage : MprisAnlage
{
    Anlage() : MprisAnlage(SpielerAnlage::echtzeit) {}
};

} // namespace

class TestMprisFormate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void jedesFormatBisZumDesktop();
    void typenAllerEndungen();
};

void TestMprisFormate::initTestCase()
{
    Netz::ohneQuelle();
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test runs on a private session bus");
}

void TestMprisFormate::jedesFormatBisZumDesktop()
{
    // Names a URL must encode: a space, an umlaut, a "#", and a byte that is no UTF-8.
    Baum baum;
    QStringList pfade;
    for (qsizetype i = 0; i < formate.size(); ++i) {
        const QString name = u"Liste/%1 Grüße #%2.%3"_qs.arg(i).arg(i).arg(QFileInfo(formate[i].datei).suffix());
        baum.lege(name, testinhalt(formate[i].datei));
        pfade.append(baum.pfad(name));
    }
    const QString latin1 = baum.pfad(u"Liste/"_qs) + Dateinamen::ausBytes("Caf\xe9.opus");
    const QByteArray opus = testinhalt(u"tags.opus"_qs);
    {
        const QByteArray roh = Dateinamen::bytes(latin1);
        FILE* f = std::fopen(roh.constData(), "wb");
        QVERIFY(f);
        std::fwrite(opus.constData(), 1, size_t(opus.size()), f);
        std::fclose(f);
    }
    pfade.append(latin1);

    Anlage a;
    QVERIFY(a.angemeldet);
    Klient k;
    Spieler& s = a.spieler.s();
    // Each title stays until the next is asked for.
    s.setzeWiederholen(Wiederholen::eins);
    s.spiele(0, liste(u"Liste"_qs, pfade));

    // The whole list's URLs at once, before any title was read.
    const auto ids = qdbus_cast<QList<QDBusObjectPath>>(
        k.eigenschaft(Mpris::titellisteSchnittstelle, u"Tracks"_qs).value<QDBusArgument>());
    QCOMPARE(ids.size(), pfade.size());
    const QDBusMessage antwort =
        k.ruf(Mpris::titellisteSchnittstelle, u"GetTracksMetadata"_qs, {QVariant::fromValue(ids)});
    const auto alle = qdbus_cast<QList<QVariantMap>>(antwort.arguments().value(0).value<QDBusArgument>());
    QCOMPARE(alle.size(), pfade.size());
    for (qsizetype i = 0; i < pfade.size(); ++i) {
        const QString url = alle[i].value(u"xesam:url"_qs).toString();
        QVERIFY2(url.startsWith(u"file:///"_qs) && !url.contains(u' ') && !url.contains(u'#'), qPrintable(url));
        QCOMPARE(Dateinamen::ausUrl(QUrl(url)), pfade[i]);
    }
    QCOMPARE(alle.last().value(u"xesam:url"_qs).toString().right(12), u"/Caf%E9.opus"_qs);

    // Each title as it plays: its own tags, its length and cover, its URL.
    for (qsizetype i = 0; i < formate.size(); ++i) {
        const Format& f = formate[i];
        s.spiele(int(i), liste(u"Liste"_qs, pfade));
        QTRY_VERIFY2(k.metadaten().value(u"xesam:title"_qs).toString() == f.titel, qPrintable(f.datei));
        QTRY_VERIFY2(k.metadaten().value(u"mpris:length"_qs).toLongLong() > 900'000, qPrintable(f.datei));
        const QVariantMap m = k.metadaten();
        QCOMPARE(m.value(u"xesam:artist"_qs).toStringList(), QStringList{f.interpret});
        QCOMPARE(Dateinamen::ausUrl(QUrl(m.value(u"xesam:url"_qs).toString())), pfade[i]);
        QCOMPARE(m.value(u"xesam:url"_qs).toString(), alle[i].value(u"xesam:url"_qs).toString());
        // The cover comes with the tags, in the same read.
        QVERIFY2(s.cover().size() == (f.bild ? QSize(16, 16) : QSize(0, 0)), qPrintable(f.datei));
    }
}

void TestMprisFormate::typenAllerEndungen()
{
    Anlage a;
    Klient k;
    const QStringList typen = k.eigenschaft(Mpris::wurzelSchnittstelle, u"SupportedMimeTypes"_qs).toStringList();
    for (const char* typ : {"audio/mpeg", "audio/ogg", "audio/x-opus+ogg", "audio/x-vorbis+ogg", "audio/x-wavpack",
                            "audio/x-ape", "audio/x-musepack", "audio/x-ms-wma", "audio/x-tta", "audio/x-m4b"})
        QVERIFY2(typen.contains(QLatin1StringView(typ)), typ);
}

KLANGOR_TEST_MAIN(QApplication, TestMprisFormate)
#include "tst_mpris_formate.moc"
