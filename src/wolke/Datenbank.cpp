#include "wolke/Datenbank.h"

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

} // namespace Speicherregel
