#include "wolke/Datenbank.h"

#include <algorithm>

std::optional<Fehler> Aenderungsergebnis::fehler() const
{
    std::optional<std::pair<QString, Fehler>> eigener;
    std::optional<Fehler> mitgerissen;
    auto pruefe = [&](const DatensatzID& id, const Fehler& f) {
        if (f.ist(Fehlercode::stapelGescheitert)) {
            mitgerissen = f;
        } else if (!eigener || id.name < eigener->first) {
            eigener = std::pair(id.name, f);
        }
    };
    for (auto it = gesichert.cbegin(); it != gesichert.cend(); ++it) {
        if (!it->ok())
            pruefe(it.key(), it->fehler());
    }
    for (auto it = geloescht.cbegin(); it != geloescht.cend(); ++it) {
        if (*it)
            pruefe(it.key(), **it);
    }
    return eigener ? std::optional(eigener->second) : mitgerissen;
}

namespace Speicherregel {

QMap<QString, Feldwert> zuSchreiben(const Datensatz& datensatz, Sicherungsregel regel)
{
    if (regel == Sicherungsregel::alleSchluessel)
        return datensatz.felder();
    QMap<QString, Feldwert> felder;
    for (const QString& s : datensatz.geaendert())
        felder.insert(s, datensatz.felder().value(s));
    return felder;
}

std::optional<Fehler> pruefe(const Datensatz& datensatz, const std::optional<QString>& gespeichert,
                             Sicherungsregel regel)
{
    if (regel != Sicherungsregel::wennUnveraendert)
        return std::nullopt;
    if (gespeichert && *gespeichert != datensatz.marke())
        return Fehler::speicher(Fehlercode::serverGeaendert, QStringLiteral("record changed on the server"));
    if (!gespeichert && !datensatz.marke().isEmpty())
        return Fehler::speicher(Fehlercode::unbekannt, QStringLiteral("record no longer exists"));
    return std::nullopt;
}

QMap<QString, Feldwert> auswahl(const QMap<QString, Feldwert>& felder, const std::optional<QStringList>& schluessel)
{
    if (!schluessel)
        return felder;
    QMap<QString, Feldwert> r;
    for (const QString& s : *schluessel) {
        const auto it = felder.constFind(s);
        if (it != felder.cend())
            r.insert(s, *it);
    }
    return r;
}

QByteArray markeText(const Marke& marke)
{
    // A reader's own horizon is written only where it lies beyond the position.
    if (marke.loeschungenAb <= marke.ab)
        return QByteArray::number(marke.ab);
    return QByteArray::number(marke.ab) + '/' + QByteArray::number(marke.loeschungenAb);
}

Ergebnis<Marke> leseMarke(const std::optional<QByteArray>& seit, qint64 stand, qint64 vergessenBis)
{
    if (!seit)
        return Marke{0, stand};
    const QList<QByteArray> teile = seit->split('/');
    Marke m;
    bool gut = teile.size() <= 2;
    if (gut)
        m.ab = teile.at(0).toLongLong(&gut);
    if (gut && teile.size() == 2)
        m.loeschungenAb = teile.at(1).toLongLong(&gut);
    if (!gut || m.ab < 0 || m.ab > stand || m.loeschungenAb < 0 || m.loeschungenAb > stand)
        return Fehler::speicher(Fehlercode::markeAbgelaufen, QStringLiteral("change token not valid"));
    if (std::max(m.ab, m.loeschungenAb) < vergessenBis)
        return Fehler::speicher(Fehlercode::markeAbgelaufen, QStringLiteral("change token expired"));
    return m;
}

} // namespace Speicherregel
