#include "Rufarten.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QUrl>

#include <limits>

namespace Ruflast {

namespace {

// The interface's last part, for the names of the kinds of call.
QString kurz(const QString& schnittstelle)
{
    if (schnittstelle == wurzel)
        return QStringLiteral("Root");
    return schnittstelle.section(u'.', -1);
}

double kommazahl(Wuerfel& w)
{
    constexpr double unendlich = std::numeric_limits<double>::infinity();
    const QList<double> extrem = {0.0, 1.0, 0.5, -0.0, -1.0, 2.0, std::numeric_limits<double>::quiet_NaN(),
                                  unendlich, -unendlich, std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(), std::numeric_limits<double>::denorm_min()};
    return w.muenze(0.6) ? w.aus(extrem) : w.gleich(-2, 3);
}

qlonglong grossZahl(Wuerfel& w)
{
    const QList<qlonglong> extrem = {0, 1, -1, std::numeric_limits<qlonglong>::min(),
                                     std::numeric_limits<qlonglong>::max(), 1000000, -1000000, 10000000000000LL};
    return w.muenze(0.6) ? w.aus(extrem) : w.ganz(-5000000, 300000000);
}

uint kleinZahl(Wuerfel& w)
{
    const QList<uint> extrem = {0, 1, 2, 3, 100, 0x7fffffffu, 0xffffffffu};
    return w.muenze(0.7) ? w.aus(extrem) : uint(w.ganz(0, 0xffffffffLL));
}

QString text(Wuerfel& w)
{
    const QList<QString> auswahl = {
        QString(), QStringLiteral("None"), QStringLiteral("Track"), QStringLiteral("Playlist"),
        QStringLiteral("none"), QStringLiteral("TRACK"), QStringLiteral("UserDefined"),
        QStringLiteral("Alphabetical"), u"Grüße ü€𝄞"_qs, QString(100000, u'x'),
    };
    return w.aus(auswahl);
}

QDBusObjectPath titelPfad(Wuerfel& w, Wissen& wissen)
{
    {
        QMutexLocker s(&wissen.sperre);
        if (!wissen.titel.isEmpty() && w.muenze(0.6))
            return w.aus(wissen.titel);
    }
    const QList<QString> fremd = {
        QStringLiteral("/"), keinTitel, QStringLiteral("/klangor/liste1/titel0"),
        QStringLiteral("/klangor/liste99999999999/titel1"), QStringLiteral("/klangor/liste1/titel99999999999999999999"),
        QStringLiteral("/klangor/liste1/titel"), QStringLiteral("/klangor/ordner/x"),
        QStringLiteral("/a").repeated(5000),
    };
    return QDBusObjectPath(w.aus(fremd));
}

QDBusObjectPath listenPfad(Wuerfel& w, Wissen& wissen)
{
    {
        QMutexLocker s(&wissen.sperre);
        if (!wissen.listen.isEmpty() && w.muenze(0.6))
            return w.aus(wissen.listen);
    }
    const QList<QString> fremd = {QStringLiteral("/"), QStringLiteral("/klangor/ordner/x"),
                                  QStringLiteral("/klangor/ordner/xzz"), QStringLiteral("/klangor/ordner/x2a"),
                                  QStringLiteral("/klangor/ordner/x") + QStringLiteral("41").repeated(4000)};
    return QDBusObjectPath(w.aus(fremd));
}

} // namespace

Ruf methode(const QString& schnittstelle, const QString& name, const QVariantList& argumente)
{
    QDBusMessage m = QDBusMessage::createMethodCall(dienst, pfad, schnittstelle, name);
    m.setArguments(argumente);
    return {kurz(schnittstelle) + u'.' + name, m};
}

Ruf lies(const QString& schnittstelle, const QString& name)
{
    Ruf r = methode(eigenschaften, QStringLiteral("Get"), {schnittstelle, name});
    r.art = QStringLiteral("Get ") + kurz(schnittstelle) + u'.' + name;
    return r;
}

Ruf alleLesen(const QString& schnittstelle)
{
    Ruf r = methode(eigenschaften, QStringLiteral("GetAll"), {schnittstelle});
    r.art = QStringLiteral("GetAll ") + kurz(schnittstelle);
    return r;
}

Ruf setze(const QString& schnittstelle, const QString& name, const QVariant& wert)
{
    Ruf r = methode(eigenschaften, QStringLiteral("Set"), {schnittstelle, name, QVariant::fromValue(QDBusVariant(wert))});
    r.art = QStringLiteral("Set ") + kurz(schnittstelle) + u'.' + name;
    return r;
}

// A location as a client might hand it over: a file outside or inside the music folder, as a path
// or a file URL, or something that is none.
QString ort(Wuerfel& w, Wissen& wissen)
{
    QString datei;
    {
        QMutexLocker s(&wissen.sperre);
        const QStringList& von = w.muenze() ? wissen.aussen : wissen.musik;
        if (!von.isEmpty())
            datei = von.at(w.bis(int(von.size())));
    }
    switch (w.bis(6)) {
    case 0:
    case 1:
        return datei.isEmpty() ? QString() : QUrl::fromLocalFile(datei).toString();
    case 2:
        return datei;
    case 3:
        return QStringLiteral("file:///gibt/es/nicht.mp3");
    case 4:
        return QStringLiteral("file://") + QString(50000, u'a');
    default:
        return w.aus(QList<QString>{QString(), QStringLiteral("kein-ort"), QStringLiteral("datei:///x.mp3"),
                                    QStringLiteral("file:///"), QStringLiteral("file:///dev/null.mp3")});
    }
}

namespace {

QStringList orte(Wuerfel& w, Wissen& wissen, int hoechstens)
{
    QStringList o;
    const int n = w.bis(hoechstens + 1);
    for (int i = 0; i < n; ++i)
        o.append(ort(w, wissen));
    return o;
}

} // namespace

const std::vector<Erzeuger>& erzeuger()
{
    static const std::vector<Erzeuger> alle = [] {
        std::vector<Erzeuger> e;
        const auto ohne = [&e](const QString& s, const QString& m) {
            e.push_back([s, m](Wuerfel&, Wissen&) { return methode(s, m); });
        };
        const auto lesen = [&e](const QString& s, const QStringList& namen) {
            for (const QString& n : namen)
                e.push_back([s, n](Wuerfel&, Wissen&) { return lies(s, n); });
            e.push_back([s](Wuerfel&, Wissen&) { return alleLesen(s); });
        };

        ohne(wurzel, QStringLiteral("Raise"));
        lesen(wurzel, {QStringLiteral("CanQuit"), QStringLiteral("Fullscreen"), QStringLiteral("CanSetFullscreen"),
                       QStringLiteral("CanRaise"), QStringLiteral("HasTrackList"), QStringLiteral("Identity"),
                       QStringLiteral("DesktopEntry"), QStringLiteral("SupportedUriSchemes"),
                       QStringLiteral("SupportedMimeTypes")});
        e.push_back([](Wuerfel& w, Wissen&) { return setze(wurzel, QStringLiteral("Fullscreen"), w.muenze()); });

        for (const char* m : {"Next", "Previous", "Pause", "PlayPause", "Stop", "Play"})
            ohne(spieler, QString::fromLatin1(m));
        e.push_back([](Wuerfel& w, Wissen&) {
            return methode(spieler, QStringLiteral("Seek"), {QVariant::fromValue(grossZahl(w))});
        });
        e.push_back([](Wuerfel& w, Wissen& wissen) {
            return methode(spieler, QStringLiteral("SetPosition"),
                           {QVariant::fromValue(titelPfad(w, wissen)), QVariant::fromValue(grossZahl(w))});
        });
        e.push_back([](Wuerfel& w, Wissen& wissen) { return methode(spieler, QStringLiteral("OpenUri"), {ort(w, wissen)}); });
        lesen(spieler, {QStringLiteral("PlaybackStatus"), QStringLiteral("LoopStatus"), QStringLiteral("Rate"),
                        QStringLiteral("Shuffle"), QStringLiteral("Metadata"), QStringLiteral("Volume"),
                        QStringLiteral("Position"), QStringLiteral("MinimumRate"), QStringLiteral("MaximumRate"),
                        QStringLiteral("CanGoNext"), QStringLiteral("CanGoPrevious"), QStringLiteral("CanPlay"),
                        QStringLiteral("CanPause"), QStringLiteral("CanSeek"), QStringLiteral("CanControl")});
        e.push_back([](Wuerfel& w, Wissen&) { return setze(spieler, QStringLiteral("LoopStatus"), text(w)); });
        e.push_back([](Wuerfel& w, Wissen&) { return setze(spieler, QStringLiteral("Rate"), kommazahl(w)); });
        e.push_back([](Wuerfel& w, Wissen&) { return setze(spieler, QStringLiteral("Shuffle"), w.muenze()); });
        e.push_back([](Wuerfel& w, Wissen&) { return setze(spieler, QStringLiteral("Volume"), kommazahl(w)); });
        // Wrong types and read-only properties.
        e.push_back([](Wuerfel& w, Wissen&) {
            Ruf r = setze(spieler, QStringLiteral("Volume"), text(w));
            r.art += QStringLiteral(" (wrong type)");
            r.falsch = true;
            return r;
        });
        e.push_back([](Wuerfel& w, Wissen&) {
            return setze(spieler, QStringLiteral("Position"), QVariant::fromValue(grossZahl(w)));
        });

        e.push_back([](Wuerfel& w, Wissen& wissen) {
            QList<QDBusObjectPath> ids;
            const int n = w.bis(51);
            for (int i = 0; i < n; ++i)
                ids.append(titelPfad(w, wissen));
            return methode(titelliste, QStringLiteral("GetTracksMetadata"), {QVariant::fromValue(ids)});
        });
        e.push_back([](Wuerfel& w, Wissen& wissen) {
            return methode(titelliste, QStringLiteral("AddTrack"),
                           {ort(w, wissen), QVariant::fromValue(titelPfad(w, wissen)), w.muenze()});
        });
        e.push_back([](Wuerfel& w, Wissen& wissen) {
            return methode(titelliste, QStringLiteral("RemoveTrack"), {QVariant::fromValue(titelPfad(w, wissen))});
        });
        e.push_back([](Wuerfel& w, Wissen& wissen) {
            return methode(titelliste, QStringLiteral("GoTo"), {QVariant::fromValue(titelPfad(w, wissen))});
        });
        lesen(titelliste, {QStringLiteral("Tracks"), QStringLiteral("CanEditTracks")});

        e.push_back([](Wuerfel& w, Wissen& wissen) {
            return methode(listen, QStringLiteral("ActivatePlaylist"), {QVariant::fromValue(listenPfad(w, wissen))});
        });
        e.push_back([](Wuerfel& w, Wissen&) {
            return methode(listen, QStringLiteral("GetPlaylists"),
                           {QVariant::fromValue(kleinZahl(w)), QVariant::fromValue(kleinZahl(w)), text(w), w.muenze()});
        });
        lesen(listen, {QStringLiteral("PlaylistCount"), QStringLiteral("Orderings"), QStringLiteral("ActivePlaylist")});

        e.push_back([](Wuerfel& w, Wissen& wissen) {
            return methode(uebergabe, QStringLiteral("Oeffne"), {orte(w, wissen, 5)});
        });
        e.push_back([](Wuerfel& w, Wissen& wissen) {
            return methode(uebergabe, QStringLiteral("Uebernimm"), {orte(w, wissen, 3), text(w)});
        });

        // What no client should send, answered with an error and nothing else.
        e.push_back([](Wuerfel&, Wissen&) {
            Ruf r = methode(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
            r.art = QStringLiteral("Introspect");
            return r;
        });
        e.push_back([](Wuerfel&, Wissen&) {
            Ruf r = methode(QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
            r.art = QStringLiteral("Peer.Ping");
            return r;
        });
        e.push_back([](Wuerfel&, Wissen&) {
            Ruf r = methode(spieler, QStringLiteral("Seek"), {QStringLiteral("zehn")});
            r.art = QStringLiteral("Player.Seek (wrong signature)");
            r.falsch = true;
            return r;
        });
        e.push_back([](Wuerfel&, Wissen&) {
            Ruf r = methode(spieler, QStringLiteral("SetPosition"));
            r.art = QStringLiteral("Player.SetPosition (no arguments)");
            r.falsch = true;
            return r;
        });
        const auto falsch = [&e](Ruf r) {
            r.falsch = true;
            e.push_back([r](Wuerfel&, Wissen&) { return r; });
        };
        falsch(methode(spieler, QStringLiteral("GibtEsNicht")));
        falsch(methode(QStringLiteral("de.klangor.GibtEsNicht"), QStringLiteral("Auch")));
        falsch(lies(spieler, QStringLiteral("GibtEsNicht")));
        falsch(alleLesen(QStringLiteral("de.klangor.GibtEsNicht")));
        return e;
    }();
    return alle;
}

// The value of a property answer, unwrapped from its variant.
QVariant wertAus(const QDBusMessage& antwort)
{
    if (antwort.type() != QDBusMessage::ReplyMessage || antwort.arguments().isEmpty())
        return {};
    return antwort.arguments().constFirst().value<QDBusVariant>().variant();
}

QList<QDBusObjectPath> pfadeAus(const QVariant& wert)
{
    if (wert.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument a = wert.value<QDBusArgument>();
        if (a.currentSignature() == QLatin1String("ao"))
            return qdbus_cast<QList<QDBusObjectPath>>(a);
        return {};
    }
    return wert.value<QList<QDBusObjectPath>>();
}

QList<QDBusObjectPath> listenAus(const QDBusMessage& antwort)
{
    QList<QDBusObjectPath> ids;
    if (antwort.type() != QDBusMessage::ReplyMessage || antwort.arguments().isEmpty())
        return ids;
    const QDBusArgument a = antwort.arguments().constFirst().value<QDBusArgument>();
    if (a.currentSignature() != QLatin1String("a(oss)"))
        return ids;
    a.beginArray();
    while (!a.atEnd()) {
        QDBusObjectPath id;
        QString name;
        QString symbol;
        a.beginStructure();
        a >> id >> name >> symbol;
        a.endStructure();
        ids.append(id);
    }
    a.endArray();
    return ids;
}

} // namespace Ruflast
