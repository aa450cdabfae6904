#include "Fernsteuerung.h"

#include "Kind.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QProcess>

#include <cmath>
#include <limits>

const QString Fernsteuerung::dienst = QStringLiteral("org.mpris.MediaPlayer2.klangor");
const QString Fernsteuerung::pfad = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Fernsteuerung::wurzel = QStringLiteral("org.mpris.MediaPlayer2");
const QString Fernsteuerung::spieler = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Fernsteuerung::titelliste = QStringLiteral("org.mpris.MediaPlayer2.TrackList");
const QString Fernsteuerung::listen = QStringLiteral("org.mpris.MediaPlayer2.Playlists");

namespace {
const QString eigenschaften = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int antwortFristMs = 5000;
constexpr int playerctlFristMs = 10000;
} // namespace

Fernsteuerung::Fernsteuerung(QObject* parent)
    : QObject(parent)
    , m_bus(QDBusConnection::sessionBus())
{
    // The signal is matched by the well-known name, so it keeps arriving from a later start too.
    m_bus.connect(dienst, pfad, spieler, QStringLiteral("Seeked"), this, SLOT(seeked(qlonglong)));
    m_bus.connect(dienst, pfad, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                  this, SLOT(geaendert(QDBusMessage)));
}

void Fernsteuerung::seeked(qlonglong position)
{
    m_gesprungen.append(position);
}

void Fernsteuerung::geaendert(const QDBusMessage& nachricht)
{
    if (nachricht.arguments().value(0).toString() != spieler)
        return;
    const QVariantMap werte = qdbus_cast<QVariantMap>(nachricht.arguments().value(1).value<QDBusArgument>());
    if (werte.contains(QStringLiteral("Metadata")))
        m_metadaten.append(qdbus_cast<QVariantMap>(werte.value(QStringLiteral("Metadata")).value<QDBusArgument>()));
}

qint64 Fernsteuerung::besitzer() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return 0;
    const auto da = m_bus.interface()->isServiceRegistered(dienst);
    if (!da.isValid() || !da.value())
        return 0;
    const auto pid = m_bus.interface()->servicePid(dienst);
    return pid.isValid() ? qint64(pid.value()) : 0;
}

QDBusMessage Fernsteuerung::ruf(const QString& schnittstelle, const QString& methode,
                                const QVariantList& argumente) const
{
    QDBusMessage m = QDBusMessage::createMethodCall(dienst, pfad, schnittstelle, methode);
    m.setArguments(argumente);
    return m_bus.call(m, QDBus::Block, antwortFristMs);
}

QVariant Fernsteuerung::eigenschaft(const QString& schnittstelle, const QString& name, QString* sig) const
{
    const QDBusMessage a = ruf(eigenschaften, QStringLiteral("Get"), {schnittstelle, name});
    if (a.type() != QDBusMessage::ReplyMessage || a.arguments().isEmpty()) {
        if (sig)
            sig->clear();
        return {};
    }
    const QVariant wert = a.arguments().constFirst().value<QDBusVariant>().variant();
    if (sig)
        *sig = signatur(wert);
    return wert;
}

QString Fernsteuerung::setze(const QString& schnittstelle, const QString& name, const QVariant& wert) const
{
    const QDBusMessage a =
        ruf(eigenschaften, QStringLiteral("Set"), {schnittstelle, name, QVariant::fromValue(QDBusVariant(wert))});
    if (a.type() == QDBusMessage::ReplyMessage)
        return {};
    return a.errorName() + u": " + a.errorMessage();
}

QString Fernsteuerung::signatur(const QVariant& wert)
{
    const int typ = wert.metaType().id();
    switch (typ) {
    case QMetaType::QString:
        return QStringLiteral("s");
    case QMetaType::Bool:
        return QStringLiteral("b");
    case QMetaType::Int:
        return QStringLiteral("i");
    case QMetaType::UInt:
        return QStringLiteral("u");
    case QMetaType::LongLong:
        return QStringLiteral("x");
    case QMetaType::ULongLong:
        return QStringLiteral("t");
    case QMetaType::Double:
        return QStringLiteral("d");
    case QMetaType::QStringList:
        return QStringLiteral("as");
    case QMetaType::QByteArray:
        return QStringLiteral("ay");
    default:
        break;
    }
    if (typ == qMetaTypeId<QDBusObjectPath>())
        return QStringLiteral("o");
    if (typ == qMetaTypeId<QDBusSignature>())
        return QStringLiteral("g");
    if (typ == qMetaTypeId<QDBusVariant>())
        return QStringLiteral("v");
    if (typ == qMetaTypeId<QDBusArgument>())
        return wert.value<QDBusArgument>().currentSignature();
    return QStringLiteral("?") + QString::fromLatin1(wert.typeName());
}

QString Fernsteuerung::status() const
{
    const QVariant s = eigenschaft(spieler, QStringLiteral("PlaybackStatus"));
    return s.isValid() ? s.toString() : QStringLiteral("<nicht lesbar>");
}

QVariantMap Fernsteuerung::metadaten() const
{
    const QVariant m = eigenschaft(spieler, QStringLiteral("Metadata"));
    if (m.metaType().id() != qMetaTypeId<QDBusArgument>())
        return {};
    return qdbus_cast<QVariantMap>(m.value<QDBusArgument>());
}

QString Fernsteuerung::titel() const
{
    return metadaten().value(QStringLiteral("xesam:title")).toString();
}

QString Fernsteuerung::album() const
{
    return metadaten().value(QStringLiteral("xesam:album")).toString();
}

double Fernsteuerung::position() const
{
    const QVariant p = eigenschaft(spieler, QStringLiteral("Position"));
    if (p.metaType().id() != QMetaType::LongLong)
        return std::numeric_limits<double>::quiet_NaN();
    return double(p.toLongLong()) / 1e6;
}

QString Fernsteuerung::zustand() const
{
    const QVariantMap m = metadaten();
    return QStringLiteral("[player: %1, title \"%2\", list \"%3\", position %4 s]")
        .arg(status(), m.value(QStringLiteral("xesam:title")).toString(),
             m.value(QStringLiteral("xesam:album")).toString())
        .arg(position(), 0, 'f', 2);
}

QString Fernsteuerung::Ausgabe::beschreibung(const QStringList& argumente) const
{
    return QStringLiteral("`playerctl -p klangor %1` → exit %2, out \"%3\", err \"%4\"")
        .arg(argumente.join(u' '))
        .arg(code)
        .arg(text, fehler);
}

Fernsteuerung::Ausgabe Fernsteuerung::playerctl(const QStringList& argumente)
{
    QProcess p;
    Kind::einrichten(p);
    p.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), QStringLiteral("klangor")} + argumente);
    Ausgabe a;
    if (!p.waitForStarted(playerctlFristMs)) {
        a.fehler = p.errorString();
        return a;
    }
    if (!p.waitForFinished(playerctlFristMs)) {
        Kind::beende(p);
        a.fehler = QStringLiteral("did not finish within %1 ms").arg(playerctlFristMs);
        return a;
    }
    a.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    a.text = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    a.fehler = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return a;
}
