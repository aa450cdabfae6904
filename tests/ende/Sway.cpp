#include "Sway.h"

#include "Kind.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <optional>

namespace {

// Runs a tool to its end; its standard output, or none with the reason in `fehler`.
std::optional<QByteArray> lauf(const QString& programm, const QStringList& argumente, QString* fehler)
{
    QProcess p;
    Kind::einrichten(p);
    p.start(programm, argumente);
    if (!p.waitForFinished(10000)) {
        Kind::beende(p);
        *fehler = programm + QStringLiteral(" did not finish within 10 s");
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *fehler = programm + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

QRect rechteck(const QJsonObject& o)
{
    return QRect(o.value(u"x").toInt(), o.value(u"y").toInt(), o.value(u"width").toInt(), o.value(u"height").toInt());
}

void sammle(const QJsonObject& knoten, qint64 pid, const QString& arbeitsflaeche, Sway::Fenster& f)
{
    const QString flaeche = knoten.value(u"type").toString() == QLatin1String("workspace")
                                ? knoten.value(u"name").toString()
                                : arbeitsflaeche;
    if (knoten.value(u"pid").toInteger() == pid && knoten.contains(u"app_id")) {
        if (f.anzahl++ == 0) {
            f.appId = knoten.value(u"app_id").toString();
            f.titel = knoten.value(u"name").toString();
            f.shell = knoten.value(u"shell").toString();
            f.arbeitsflaeche = flaeche;
            f.rahmen = rechteck(knoten.value(u"rect").toObject());
            f.groesse = rechteck(knoten.value(u"window_rect").toObject()).size();
            f.sichtbar = knoten.value(u"visible").toBool();
            f.fokussiert = knoten.value(u"focused").toBool();
            f.dringend = knoten.value(u"urgent").toBool();
        }
    }
    for (const char* art : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& kind : knoten.value(QLatin1String(art)).toArray())
            sammle(kind.toObject(), pid, flaeche, f);
    }
}

} // namespace

namespace Sway {

QString Fenster::text() const
{
    if (anzahl == 0)
        return QStringLiteral("no window");
    return QStringLiteral("%1 window(s); app_id \"%2\", title \"%3\", %4, workspace %5, %6 × %7 at %8,%9%10%11%12")
        .arg(anzahl)
        .arg(appId, titel, shell, arbeitsflaeche)
        .arg(groesse.width())
        .arg(groesse.height())
        .arg(rahmen.x())
        .arg(rahmen.y())
        .arg(sichtbar ? QStringLiteral(", visible") : QStringLiteral(", hidden"))
        .arg(fokussiert ? QStringLiteral(", focused") : QString())
        .arg(dringend ? QStringLiteral(", urgent") : QString());
}

Fenster fenster(qint64 pid)
{
    Fenster f;
    QString fehler;
    const auto baum = lauf(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")},
                           &fehler);
    if (baum)
        sammle(QJsonDocument::fromJson(*baum).object(), pid, QString(), f);
    return f;
}

QRect freieFlaeche()
{
    QString fehler;
    const auto flaechen = lauf(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"),
                               QStringLiteral("get_workspaces")}, &fehler);
    if (!flaechen)
        return {};
    for (const QJsonValue& w : QJsonDocument::fromJson(*flaechen).array()) {
        if (w.toObject().value(u"visible").toBool())
            return rechteck(w.toObject().value(u"rect").toObject());
    }
    return {};
}

QString befehl(const QString& befehl)
{
    QString fehler;
    const auto antwort = lauf(QStringLiteral("swaymsg"), {QStringLiteral("-r"), befehl}, &fehler);
    if (!antwort)
        return fehler;
    for (const QJsonValue& teil : QJsonDocument::fromJson(*antwort).array()) {
        if (!teil.toObject().value(u"success").toBool())
            return befehl + QStringLiteral(": ") + teil.toObject().value(u"error").toString();
    }
    return {};
}

QImage bild(const QRect& bereich, QString* fehler)
{
    const QString geometrie = QStringLiteral("%1,%2 %3x%4")
                                  .arg(bereich.x())
                                  .arg(bereich.y())
                                  .arg(bereich.width())
                                  .arg(bereich.height());
    const auto png = lauf(QStringLiteral("grim"), {QStringLiteral("-g"), geometrie, QStringLiteral("-")}, fehler);
    if (!png)
        return {};
    QImage b = QImage::fromData(*png, "PNG");
    if (b.isNull())
        *fehler = QStringLiteral("grim gave no PNG");
    return b;
}

} // namespace Sway
