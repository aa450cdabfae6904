// The sync run: brings the zone in line with the chosen lists. It confirms or claims the provider
// role, works out the titles that should be there, deletes the records no longer wanted and uploads
// missing or changed titles one at a time. Every run that gets going ends with a status text.

#include "wolke/Lauf.h"
#include "wolke/Wolke.h"

#include "bibliothek/Bibliothek.h"
#include "bibliothek/Netz.h"
#include "plattform/Hintergrund.h"
#include "plattform/Namensvergleich.h"
#include "titel/Tags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSet>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>

namespace {

QString standardisiert(const QString& pfad)
{
    return QDir::cleanPath(QFileInfo(pfad).absoluteFilePath());
}

QString zahl(qsizetype n)
{
    return QString::number(n);
}

// What the pool prepares for one upload: the temporary copy's size and the title's tags.
struct Vorbereitet
{
    bool kopiert = false;
    std::optional<qint64> groesse;
    QString interpret;
    QString titel;
};

} // namespace

void Wolke::stoppe(const QString& text)
{
    setzeStand(text);
    m_lauf.reset();
    setzeArbeitet(false);
    if (m_nochmal) {
        m_nochmal = false;
        anstossen();
    }
}

void Wolke::abgleichen()
{
    const bool netz = Netz::shared().erreichbar();
    if (!m_an || m_bibliothek.liest() || !netz) {
        if (m_an && !netz)
            setzeStand(QStringLiteral("Kein Netz"));
        return;
    }
    // A run that was cut short (the program ended during an upload) may have left its copy.
    if (const QString kopien = kopienOrdner(); !kopien.isEmpty())
        QDir(kopien).removeRecursively();
    setzeArbeitet(true);
    m_lauf = std::make_unique<Lauf>();
    behaelter().kontostand(this, [this](const Ergebnis<Kontostand>& e) { kontoGeprueft(e); });
}

void Wolke::kontoGeprueft(const Ergebnis<Kontostand>& e)
{
    if (!e.ok())
        return stoppe(text(e.fehler()));
    if (e.wert() != Kontostand::verfuegbar)
        return stoppe(QStringLiteral("Nicht bei iCloud angemeldet"));
    setzeStand(QStringLiteral("Prüft …"));
    // Whether the zone could be made does not matter here: the listing that follows decides.
    behaelter().privateDatenbank().sichereZone(this, zone(), [this](const Ergebnis<ZonenID>&) {
        alle([this](const Ergebnis<QList<Datensatz>>& liste) {
            if (!liste.ok())
                return stoppe(text(liste.fehler()));
            geholt(liste.wert());
        });
    });
}

void Wolke::alle(std::function<void(const Ergebnis<QList<Datensatz>>&)> fertig)
{
    alleAb(std::make_shared<QList<Datensatz>>(), std::nullopt, std::move(fertig));
}

void Wolke::alleAb(std::shared_ptr<QList<Datensatz>> bisher, const std::optional<QByteArray>& marke,
                   std::function<void(const Ergebnis<QList<Datensatz>>&)> fertig)
{
    behaelter().privateDatenbank().zonenAenderungen(
        this, zone(), marke, TvSchema::gewuenschteSchluessel(), std::nullopt,
        [this, bisher, fertig](const Ergebnis<Aenderungen>& e) {
            if (!e.ok())
                return fertig(e.fehler());
            // Records that could not be read are left out; deletions do not matter from no token.
            for (const auto& [id, datensatz] : e.wert().geaendert) {
                if (datensatz.ok())
                    bisher->append(datensatz.wert());
            }
            if (e.wert().mehrKommt)
                return alleAb(bisher, e.wert().marke, fertig);
            fertig(*bisher);
        });
}

void Wolke::geholt(const QList<Datensatz>& datensaetze)
{
    std::optional<Datensatz> quelle;
    for (const Datensatz& d : datensaetze) {
        if (d.id() == quelleID())
            quelle = d;
        if (d.typ() == TvSchema::typTitel)
            m_lauf->titel.append(d);
    }
    const QString ich = geraet();
    const std::optional<QString> anbieter = quelle ? quelle->text(TvSchema::Feld::geraet) : std::nullopt;
    if (anbieter && *anbieter != ich && !m_uebernehmen) {
        const QString name =
            quelle->text(TvSchema::Feld::geraetName).value_or(QStringLiteral("einem anderen Gerät"));
        return stoppe(QStringLiteral("Wird schon von „") + name
                      + QStringLiteral("“ bereitgestellt. Aus- und wieder einschalten = hier übernehmen."));
    }
    if (anbieter && *anbieter == ich)
        return anspruchGeklaert();

    Datensatz anspruch = quelle ? *quelle : Datensatz(TvSchema::typQuelle, quelleID());
    anspruch.setze(TvSchema::Feld::geraet, ich);
    anspruch.setze(TvSchema::Feld::geraetName, QSysInfo::machineHostName());
    behaelter().privateDatenbank().aendere(
        this, {anspruch}, {}, Sicherungsregel::alleSchluessel, true, std::nullopt,
        [this](const Ergebnis<Aenderungsergebnis>& e) {
            if (!e.ok())
                return stoppe(text(e.fehler()));
            // A claim that was not stored is no claim: going on would write titles as a device that
            // does not provide them.
            if (const auto f = e.wert().fehler())
                return stoppe(text(*f));
            anspruchGeklaert();
        });
}

void Wolke::anspruchGeklaert()
{
    m_uebernehmen = false;
    Lauf& lauf = *m_lauf;

    // The target set: every title of the chosen lists, by its record ID.
    const QString wurzel = m_bibliothek.wurzel().isEmpty() ? QString() : standardisiert(m_bibliothek.wurzel());
    const QString praefix = wurzel.endsWith(u'/') ? wurzel : wurzel + u'/';
    const QList<Ordner> ordner = m_bibliothek.ordner();
    for (const Ordner& o : ordner) {
        if (o.id == OrdnerId::alle || !m_listen.contains(o.id))
            continue;
        for (const QString& url : o.titel) {
            const QString p = standardisiert(url);
            const QFileInfo info(url);
            Soll soll;
            soll.url = url;
            soll.liste = o.id;
            soll.listenName = o.name;
            soll.pfad = !wurzel.isEmpty() && p.startsWith(praefix) ? p.mid(praefix.size()) : info.fileName();
            soll.groesse = info.isFile() ? info.size() : 0;
            const DatensatzID id = kennung(soll.liste, soll.pfad);
            if (const auto it = lauf.sollIndex.constFind(id); it != lauf.sollIndex.cend()) {
                lauf.soll[*it] = soll;
            } else {
                lauf.sollIndex.insert(id, lauf.soll.size());
                lauf.soll.append(soll);
            }
        }
    }

    for (const Datensatz& t : lauf.titel) {
        if (!lauf.sollIndex.contains(t.id()))
            lauf.loeschungen.append(t.id());
    }
    if (lauf.loeschungen.isEmpty())
        return ladeHoch();
    // A library without lists is one that cannot be read right now, not one that was emptied.
    if (ordner.isEmpty() && !m_listen.isEmpty())
        return stoppe(QStringLiteral("MP3-Ordner gerade nicht lesbar – am Apple TV bleibt alles, wie es ist."));
    loescheAb(0);
}

void Wolke::loescheAb(qsizetype ab)
{
    if (ab >= m_lauf->loeschungen.size())
        return ladeHoch();
    const QList<DatensatzID> stapel = m_lauf->loeschungen.mid(ab, loeschenJeAufruf);
    behaelter().privateDatenbank().aendere(
        this, {}, stapel, Sicherungsregel::wennUnveraendert, true, std::nullopt,
        [this, weiter = ab + stapel.size()](const Ergebnis<Aenderungsergebnis>& e) {
            if (!e.ok())
                return stoppe(text(e.fehler()));
            // The batch is atomic: with one item failed none was deleted, and the run ends as for a
            // failed call, before any upload.
            if (const auto f = e.wert().fehler())
                return stoppe(text(*f));
            loescheAb(weiter);
        });
}

void Wolke::ladeHoch()
{
    Lauf& lauf = *m_lauf;
    QHash<DatensatzID, qint64> vorhanden;
    for (const Datensatz& t : lauf.titel)
        vorhanden.insert(t.id(), t.zahl(TvSchema::Feld::groesse).value_or(0));
    // A title goes up when it is missing, or when both sizes are known and differ.
    for (const Soll& s : std::as_const(lauf.soll)) {
        const auto it = vorhanden.constFind(kennung(s.liste, s.pfad));
        if (it == vorhanden.cend() || (*it > 0 && s.groesse > 0 && *it != s.groesse))
            lauf.hochladen.append(s);
    }
    const Namensvergleich vergleich;
    std::stable_sort(lauf.hochladen.begin(), lauf.hochladen.end(), [&vergleich](const Soll& a, const Soll& b) {
        return vergleich.vergleiche(a.pfad, b.pfad) < 0;
    });
    naechsterTitel();
}

void Wolke::naechsterTitel()
{
    Lauf& lauf = *m_lauf;
    if (lauf.naechster >= lauf.hochladen.size() || !m_an || !Netz::shared().erreichbar())
        return endeText();
    setzeStand(QStringLiteral("Lädt hoch: ") + zahl(lauf.hochgeladen + 1) + QStringLiteral(" von ")
               + zahl(lauf.hochladen.size()));
    auto* waechter = new QFutureWatcher<bool>(this);
    connect(waechter, &QFutureWatcherBase::finished, this, [this, waechter] {
        waechter->deleteLater();
        titelDa(!waechter->isCanceled() && waechter->result());
    });
    waechter->setFuture(Bibliothek::holen(lauf.hochladen.at(lauf.naechster).url, m_umgebung.holFrist));
}

void Wolke::titelDa(bool da)
{
    Lauf& lauf = *m_lauf;
    if (!da) {
        ++lauf.fehlgeschlagen;
        ++lauf.naechster;
        return naechsterTitel();
    }
    const Soll t = lauf.hochladen.at(lauf.naechster);
    // Without a cache folder there is no copy, rather than one in "/".
    const QString kopien = kopienOrdner();
    lauf.kopie = kopien.isEmpty() ? QString()
                                  : kopien + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                        + u'.' + QFileInfo(t.url).suffix();
    // Copying and reading tags block, so they run on the pool.
    Hintergrund::starte(
        this,
        [url = t.url, kopie = lauf.kopie, kopien] {
            Vorbereitet v;
            if (kopie.isEmpty() || !QDir().mkpath(kopien))
                return v;
            if (!QFile::copy(url, kopie)) {
                QFile::remove(kopie);
                return v;
            }
            v.kopiert = true;
            const QFileInfo info(kopie);
            if (info.isFile())
                v.groesse = info.size();
            if (const auto tags = Tags::lies(url); tags && tags->size() == 2) {
                v.interpret = tags->at(0);
                v.titel = tags->at(1);
            } else {
                const Tags::Paar paar = Tags::ausDemNamen(url);
                v.interpret = paar.interpret;
                v.titel = paar.titel;
            }
            return v;
        },
        [this, t](const Vorbereitet& v) {
            Lauf& l = *m_lauf;
            if (!v.kopiert) {
                ++l.fehlgeschlagen;
                ++l.naechster;
                return naechsterTitel();
            }
            const DatensatzID id = kennung(t.liste, t.pfad);
            Datensatz d(TvSchema::typTitel, id);
            d.setze(TvSchema::Feld::liste, t.liste);
            d.setze(TvSchema::Feld::listenName, t.listenName);
            d.setze(TvSchema::Feld::pfad, t.pfad);
            d.setze(TvSchema::Feld::name, QFileInfo(t.url).fileName());
            d.setze(TvSchema::Feld::interpret, v.interpret);
            d.setze(TvSchema::Feld::titel, v.titel);
            d.setze(TvSchema::Feld::groesse, v.groesse.value_or(t.groesse));
            d.setze(TvSchema::Feld::datei, Anhang{l.kopie});
            Konfiguration konfiguration;
            konfiguration.mobilfunk = false;
            konfiguration.zeitlimitRessource = zeitlimitHochladen;
            behaelter().privateDatenbank().aendere(
                this, {d}, {}, Sicherungsregel::alleSchluessel, true, konfiguration,
                [this, id](const Ergebnis<Aenderungsergebnis>& e) {
                    std::optional<Fehler> fehler;
                    if (!e.ok()) {
                        fehler = e.fehler();
                    } else if (const auto it = e.wert().gesichert.constFind(id);
                               it != e.wert().gesichert.cend() && !it->ok()) {
                        fehler = it->fehler();
                    }
                    titelGesichert(fehler);
                });
        });
}

void Wolke::titelGesichert(const std::optional<Fehler>& fehler)
{
    Lauf& lauf = *m_lauf;
    QFile::remove(lauf.kopie);
    lauf.kopie.clear();
    if (fehler && fehler->ist(Fehlercode::speicherVoll)) {
        return stoppe(QStringLiteral("iCloud-Speicher voll – ") + zahl(lauf.hochgeladen) + QStringLiteral(" von ")
                      + zahl(lauf.hochladen.size()) + QStringLiteral(" hochgeladen."));
    }
    if (fehler)
        ++lauf.fehlgeschlagen;
    else
        ++lauf.hochgeladen;
    ++lauf.naechster;
    naechsterTitel();
}

void Wolke::endeText()
{
    const Lauf& lauf = *m_lauf;
    const qsizetype n = lauf.hochladen.size();
    const qsizetype soll = lauf.soll.size();
    if (lauf.hochgeladen + lauf.fehlgeschlagen < n) {
        return stoppe(QStringLiteral("Unterbrochen – ") + zahl(lauf.hochgeladen) + QStringLiteral(" von ") + zahl(n)
                      + QStringLiteral(" hochgeladen."));
    }
    if (lauf.fehlgeschlagen == 0) {
        if (soll == 0)
            return stoppe(QStringLiteral("Keine Liste gewählt – am Apple TV ist nichts."));
        QSet<QString> listen;
        for (const Soll& s : lauf.soll)
            listen.insert(s.liste);
        return stoppe(QStringLiteral("Aktuell: ") + zahl(soll) + QStringLiteral(" Titel in ") + zahl(listen.size())
                      + QStringLiteral(" Listen am Apple TV."));
    }
    stoppe(zahl(soll - lauf.fehlgeschlagen) + QStringLiteral(" von ") + zahl(soll)
           + QStringLiteral(" Titeln am Apple TV. ") + zahl(lauf.fehlgeschlagen)
           + QStringLiteral(" ließen sich nicht hochladen."));
}
