#include "plattform/Arbeitsflaeche.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QScreen>

#include <cmath>
#include <cstring>

namespace Arbeitsflaeche {

namespace {

// sway's IPC (the i3 protocol): "i3-ipc", the payload's length and the message type, both 32 bits in
// the machine's own byte order, then the payload.
constexpr char magie[] = "i3-ipc";
constexpr qsizetype magieLaenge = 6;
constexpr qsizetype kopfLaenge = magieLaenge + 8;
constexpr quint32 holeArbeitsflaechen = 1;
constexpr quint32 holeAusgaben = 3;
// The answers are a few kilobytes for a few outputs; a longer one is no answer of ours to read.
constexpr quint32 groessteAntwort = 4 * 1024 * 1024;

std::optional<QRect> rechteck(const QJsonValue& wert)
{
    const QJsonObject r = wert.toObject();
    for (const char* feld : {"x", "y", "width", "height"}) {
        if (!r.value(QLatin1String(feld)).isDouble())
            return std::nullopt;
    }
    const QRect rect(r.value(u"x").toInt(), r.value(u"y").toInt(), r.value(u"width").toInt(),
                     r.value(u"height").toInt());
    if (rect.width() <= 0 || rect.height() <= 0)
        return std::nullopt;
    return rect;
}

std::optional<QByteArray> frage(QLocalSocket& sock, quint32 art, int fristMs)
{
    QByteArray kopf(magie, magieLaenge);
    kopf.append(QByteArray(8, '\0'));
    quint32 laenge = 0;
    std::memcpy(kopf.data() + magieLaenge, &laenge, 4);
    std::memcpy(kopf.data() + magieLaenge + 4, &art, 4);
    if (sock.write(kopf) != kopf.size() || !sock.waitForBytesWritten(fristMs))
        return std::nullopt;
    auto lies = [&](qsizetype n) -> std::optional<QByteArray> {
        QByteArray teil;
        while (teil.size() < n) {
            if (sock.bytesAvailable() == 0 && !sock.waitForReadyRead(fristMs))
                return std::nullopt;
            teil.append(sock.read(n - teil.size()));
        }
        return teil;
    };
    const auto antwortKopf = lies(kopfLaenge);
    if (!antwortKopf || !antwortKopf->startsWith(QByteArrayView(magie, magieLaenge)))
        return std::nullopt;
    quint32 antwortLaenge = 0;
    quint32 antwortArt = 0;
    std::memcpy(&antwortLaenge, antwortKopf->constData() + magieLaenge, 4);
    std::memcpy(&antwortArt, antwortKopf->constData() + magieLaenge + 4, 4);
    if (antwortArt != art || antwortLaenge > groessteAntwort)
        return std::nullopt;
    return lies(antwortLaenge);
}

} // namespace

std::optional<Raender> raenderAus(const QByteArray& ausgaben, const QByteArray& arbeitsflaechen,
                                  const QString& ausgabe, QSize* ausgabeGroesse)
{
    // By name; with a single active output that one, whatever the names (Qt may know it by another).
    QString name;
    std::optional<QRect> flaeche;
    QString einzigerName;
    std::optional<QRect> einzige;
    int aktive = 0;
    for (const QJsonValue& a : QJsonDocument::fromJson(ausgaben).array()) {
        const QJsonObject o = a.toObject();
        if (!o.value(u"active").toBool(true))
            continue;
        ++aktive;
        const QString n = o.value(u"name").toString();
        einzigerName = n;
        einzige = rechteck(o.value(u"rect"));
        if (!ausgabe.isEmpty() && n == ausgabe) {
            name = n;
            flaeche = einzige;
        }
    }
    if (!flaeche && aktive == 1) {
        name = einzigerName;
        flaeche = einzige;
    }
    if (!flaeche)
        return std::nullopt;
    std::optional<QRect> frei;
    for (const QJsonValue& w : QJsonDocument::fromJson(arbeitsflaechen).array()) {
        const QJsonObject o = w.toObject();
        if (o.value(u"output").toString() == name && o.value(u"visible").toBool()) {
            frei = rechteck(o.value(u"rect"));
            break;
        }
    }
    if (!frei || !flaeche->contains(*frei))
        return std::nullopt;
    const Raender r{frei->left() - flaeche->left(), frei->top() - flaeche->top(), flaeche->right() - frei->right(),
                    flaeche->bottom() - frei->bottom()};
    if (frei->width() * 2 < flaeche->width() || frei->height() * 2 < flaeche->height())
        return std::nullopt;
    if (ausgabeGroesse)
        *ausgabeGroesse = flaeche->size();
    return r;
}

std::optional<Raender> frageSway(const QString& socket, const QString& ausgabe, int fristMs, QSize* ausgabeGroesse)
{
    QLocalSocket sock;
    sock.connectToServer(socket);
    if (!sock.waitForConnected(fristMs))
        return std::nullopt;
    const auto ausgaben = frage(sock, holeAusgaben, fristMs);
    const auto flaechen = ausgaben ? frage(sock, holeArbeitsflaechen, fristMs) : std::nullopt;
    if (!flaechen)
        return std::nullopt;
    return raenderAus(*ausgaben, *flaechen, ausgabe, ausgabeGroesse);
}

QRect abzueglich(const QRect& ganz, const Raender& r, const QSize& ausgabeGroesse)
{
    if (ausgabeGroesse.isEmpty())
        return ganz;
    const double fx = double(ganz.width()) / ausgabeGroesse.width();
    const double fy = double(ganz.height()) / ausgabeGroesse.height();
    // Rounded outwards: a panel's last pixel row is never counted as free.
    return ganz.adjusted(int(std::ceil(r.links * fx)), int(std::ceil(r.oben * fy)), -int(std::ceil(r.rechts * fx)),
                         -int(std::ceil(r.unten * fy)));
}

QRect verfuegbar(const QScreen* schirm)
{
    if (!schirm)
        return {};
    const QRect qt = schirm->availableGeometry();
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return qt;
    const QString socket = qEnvironmentVariable("SWAYSOCK");
    if (socket.isEmpty())
        return qt;
    // At start and when the list is switched on or off: sway answers at once, and a compositor that
    // hangs costs the start no more than this.
    constexpr int fristMs = 150;
    QSize ausgabeGroesse;
    const auto raender = frageSway(socket, schirm->name(), fristMs, &ausgabeGroesse);
    if (!raender)
        return qt;
    return abzueglich(schirm->geometry(), *raender, ausgabeGroesse).intersected(qt);
}

} // namespace Arbeitsflaeche
