#include "wolke/SpeicherDatenbank.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QUuid>

#include <algorithm>

SpeicherDatenbank::SpeicherDatenbank(QString kennung)
    : m_kennung(std::move(kennung))
{
}

template <typename T>
void SpeicherDatenbank::antworte(QObject* kontext, Antwort<T> fertig, Ergebnis<T> e)
{
    QMetaObject::invokeMethod(
        kontext, [fertig = std::move(fertig), e = std::move(e)] { fertig(e); }, Qt::QueuedConnection);
}

void SpeicherDatenbank::scheitere(Aufruf aufruf, const Fehler& fehler, int nummer)
{
    m_geplant[aufruf].insert(m_gezaehlt.value(aufruf) + std::max(1, nummer), fehler);
}

void SpeicherDatenbank::scheitereImmer(Aufruf aufruf, const std::optional<Fehler>& fehler)
{
    if (fehler)
        m_immer.insert(aufruf, *fehler);
    else
        m_immer.remove(aufruf);
}

void SpeicherDatenbank::scheitereDatensatz(const QString& name, const std::optional<Fehler>& fehler)
{
    if (fehler)
        m_datensatzFehler.insert(name, *fehler);
    else
        m_datensatzFehler.remove(name);
}

void SpeicherDatenbank::scheitereLoeschen(const QString& name, const std::optional<Fehler>& fehler)
{
    if (fehler)
        m_loeschFehler.insert(name, *fehler);
    else
        m_loeschFehler.remove(name);
}

void SpeicherDatenbank::scheitereBeimLesen(const QString& name, const std::optional<Fehler>& fehler)
{
    if (fehler)
        m_lesefehler.insert(name, *fehler);
    else
        m_lesefehler.remove(name);
}

int SpeicherDatenbank::anzahl(Aufruf aufruf) const
{
    return int(std::count_if(m_protokoll.cbegin(), m_protokoll.cend(),
                             [aufruf](const Protokoll& p) { return p.aufruf == aufruf; }));
}

std::optional<Fehler> SpeicherDatenbank::vorAufruf(Aufruf aufruf)
{
    const int nummer = ++m_gezaehlt[aufruf];
    if (m_beiAufruf)
        m_beiAufruf(aufruf);
    if (m_immer.contains(aufruf))
        return m_immer.value(aufruf);
    auto& geplant = m_geplant[aufruf];
    if (geplant.contains(nummer))
        return geplant.take(nummer);
    return std::nullopt;
}

QMap<QString, Datensatz> SpeicherDatenbank::datensaetze(const ZonenID& zone) const
{
    return m_zonen.value(schluessel(zone)).datensaetze;
}

void SpeicherDatenbank::lege(const QList<Datensatz>& datensaetze)
{
    for (const Datensatz& d : datensaetze) {
        Zone& z = m_zonen[schluessel(d.id().zone)];
        const qint64 folge = ++m_folge;
        z.datensaetze.insert(d.id().name,
                             Datensatz::gespeichert(d.typ(), d.id(), QString::number(folge), d.felder()));
        z.folge.insert(d.id().name, folge);
        z.geloescht.remove(d.id().name);
    }
}

void SpeicherDatenbank::kontostand(QObject* kontext, Antwort<Kontostand> fertig)
{
    m_protokoll.append({Aufruf::kontostand, {}, {}, {}, {}, {}, {}, false, {}});
    if (auto f = vorAufruf(Aufruf::kontostand))
        return antworte<Kontostand>(kontext, std::move(fertig), *f);
    antworte<Kontostand>(kontext, std::move(fertig), m_kontostand);
}

void SpeicherDatenbank::sichereZone(QObject* kontext, const ZonenID& zone, Antwort<ZonenID> fertig)
{
    m_protokoll.append({Aufruf::sichereZone, {}, {}, {}, {}, {}, {}, false, {}});
    if (auto f = vorAufruf(Aufruf::sichereZone))
        return antworte<ZonenID>(kontext, std::move(fertig), *f);
    m_zonen[schluessel(zone)];
    antworte<ZonenID>(kontext, std::move(fertig), zone);
}

void SpeicherDatenbank::zonenAenderungen(QObject* kontext, const ZonenID& zone, const std::optional<QByteArray>& seit,
                                         const std::optional<QStringList>& schluesselListe,
                                         std::optional<int> hoechstens, Antwort<Aenderungen> fertig)
{
    m_protokoll.append({Aufruf::zonenAenderungen, seit, schluesselListe, hoechstens, {}, {}, {}, false, {}});
    if (auto f = vorAufruf(Aufruf::zonenAenderungen))
        return antworte<Aenderungen>(kontext, std::move(fertig), *f);
    const auto it = m_zonen.constFind(schluessel(zone));
    if (it == m_zonen.cend())
        return antworte<Aenderungen>(kontext, std::move(fertig), Fehler::speicher(Fehlercode::zoneFehlt));
    // This store forgets no deletion, so every token it handed out stays valid.
    const Ergebnis<Speicherregel::Marke> marke = Speicherregel::leseMarke(seit, m_folge, 0);
    if (!marke.ok())
        return antworte<Aenderungen>(kontext, std::move(fertig), marke.fehler());
    const qint64 ab = marke.wert().ab;
    const qint64 loeschungenAb = std::max(ab, marke.wert().loeschungenAb);
    // Every change after the token, in the order it was made.
    QList<std::tuple<qint64, QString, bool>> folge;
    for (auto f = it->folge.cbegin(); f != it->folge.cend(); ++f) {
        if (*f > ab)
            folge.append({*f, f.key(), false});
    }
    if (loeschungenAb < m_folge) {
        for (auto g = it->geloescht.cbegin(); g != it->geloescht.cend(); ++g) {
            if (*g > loeschungenAb)
                folge.append({*g, g.key(), true});
        }
    }
    std::sort(folge.begin(), folge.end());
    qsizetype grenze = folge.size();
    if (m_seite > 0)
        grenze = std::min<qsizetype>(grenze, m_seite);
    if (hoechstens && *hoechstens > 0)
        grenze = std::min<qsizetype>(grenze, *hoechstens);

    Aenderungen r;
    r.mehrKommt = grenze < folge.size();
    for (qsizetype i = 0; i < grenze; ++i) {
        const auto& [nummer, name, geloescht] = folge.at(i);
        const DatensatzID id{name, zone};
        if (geloescht) {
            r.geloescht.append(id);
            continue;
        }
        const Datensatz& d = it->datensaetze.value(name);
        if (const auto fehler = m_lesefehler.constFind(name); fehler != m_lesefehler.cend()) {
            r.geaendert.append({id, *fehler});
            continue;
        }
        r.geaendert.append(
            {id, Datensatz::gespeichert(d.typ(), id, d.marke(), Speicherregel::auswahl(d.felder(), schluesselListe))});
    }
    r.marke = Speicherregel::markeText(r.mehrKommt ? Speicherregel::Marke{std::get<0>(folge.at(grenze - 1)),
                                                                          marke.wert().loeschungenAb}
                                                   : Speicherregel::Marke{m_folge, m_folge});
    antworte<Aenderungen>(kontext, std::move(fertig), r);
}

Ergebnis<Datensatz> SpeicherDatenbank::speichereEins(Zone& zone, const Datensatz& d, Sicherungsregel regel)
{
    if (const auto f = m_datensatzFehler.constFind(d.id().name); f != m_datensatzFehler.cend())
        return *f;
    const auto alt = zone.datensaetze.constFind(d.id().name);
    const std::optional<QString> gespeichert =
        alt == zone.datensaetze.cend() ? std::nullopt : std::optional<QString>(alt->marke());
    if (auto f = Speicherregel::pruefe(d, gespeichert, regel))
        return *f;
    QMap<QString, Feldwert> felder = alt == zone.datensaetze.cend() ? QMap<QString, Feldwert>() : alt->felder();
    const QMap<QString, Feldwert> neu = Speicherregel::zuSchreiben(d, regel);
    for (auto it = neu.cbegin(); it != neu.cend(); ++it) {
        if (const auto* a = std::get_if<Anhang>(&*it)) {
            // The store keeps its own copy: the caller may remove its file once the call returns.
            const QString kopie = m_dateien.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.'
                                                     + QFileInfo(a->datei).suffix());
            if (!QFile::copy(a->datei, kopie))
                return Fehler::speicher(Fehlercode::dateiFehlt, QStringLiteral("cannot read ") + a->datei);
            felder.insert(it.key(), Anhang{kopie});
        } else {
            felder.insert(it.key(), *it);
        }
    }
    const qint64 folge = ++m_folge;
    Datensatz gesichert = Datensatz::gespeichert(d.typ(), d.id(), QString::number(folge), felder);
    zone.datensaetze.insert(d.id().name, gesichert);
    zone.folge.insert(d.id().name, folge);
    zone.geloescht.remove(d.id().name);
    return gesichert;
}

void SpeicherDatenbank::aendere(QObject* kontext, const QList<Datensatz>& sichern, const QList<DatensatzID>& loeschen,
                                Sicherungsregel regel, bool atomar, const std::optional<Konfiguration>& konfiguration,
                                Antwort<Aenderungsergebnis> fertig)
{
    Protokoll p{Aufruf::aendere, {}, {}, {}, {}, {}, regel, atomar, konfiguration};
    for (const Datensatz& d : sichern)
        p.gesichert.append(d.id());
    p.geloescht = loeschen;
    m_protokoll.append(p);
    if (auto f = vorAufruf(Aufruf::aendere))
        return antworte<Aenderungsergebnis>(kontext, std::move(fertig), *f);
    if (sichern.size() + loeschen.size() > Speicherregel::hoechstensJeAufruf)
        return antworte<Aenderungsergebnis>(kontext, std::move(fertig), Fehler::speicher(Fehlercode::zuViele));

    // An atomic call works on a copy that replaces the state only when every item succeeded.
    const auto vorher = m_zonen;
    const qint64 folgeVorher = m_folge;
    Aenderungsergebnis r;
    bool gescheitert = false;
    for (const Datensatz& d : sichern) {
        const auto z = m_zonen.find(schluessel(d.id().zone));
        if (gescheitert) {
            r.gesichert.insert(d.id(), Fehler::speicher(Fehlercode::stapelGescheitert));
            continue;
        }
        Ergebnis<Datensatz> e = z == m_zonen.end() ? Ergebnis<Datensatz>(Fehler::speicher(Fehlercode::zoneFehlt))
                                                   : speichereEins(*z, d, regel);
        gescheitert = atomar && !e.ok();
        r.gesichert.insert(d.id(), e);
    }
    for (const DatensatzID& id : loeschen) {
        if (gescheitert) {
            r.geloescht.insert(id, Fehler::speicher(Fehlercode::stapelGescheitert));
            continue;
        }
        const auto z = m_zonen.find(schluessel(id.zone));
        if (z == m_zonen.end()) {
            r.geloescht.insert(id, Fehler::speicher(Fehlercode::zoneFehlt));
            gescheitert = atomar;
            continue;
        }
        if (const auto f = m_loeschFehler.constFind(id.name); f != m_loeschFehler.cend()) {
            r.geloescht.insert(id, *f);
            gescheitert = atomar;
            continue;
        }
        if (z->datensaetze.remove(id.name) > 0) {
            z->folge.remove(id.name);
            z->geloescht.insert(id.name, ++m_folge);
        }
        r.geloescht.insert(id, std::nullopt);
    }
    if (gescheitert) {
        m_zonen = vorher;
        m_folge = folgeVorher;
        for (auto it = r.gesichert.begin(); it != r.gesichert.end(); ++it) {
            if (it->ok())
                *it = Fehler::speicher(Fehlercode::stapelGescheitert);
        }
        for (auto it = r.geloescht.begin(); it != r.geloescht.end(); ++it) {
            if (!*it)
                *it = Fehler::speicher(Fehlercode::stapelGescheitert);
        }
    }
    antworte<Aenderungsergebnis>(kontext, std::move(fertig), r);
}
