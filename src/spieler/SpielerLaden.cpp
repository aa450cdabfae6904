// Loading a title into the engine, the transport commands, and going on where the last run ended.

#include "spieler/Spieler.h"
#include "spieler/SpielerIntern.h"

#include "bibliothek/Bibliothek.h"
#include "bibliothek/Netz.h"
#include "plattform/DateiZustand.h"
#include "plattform/Einstellungen.h"
#include "plattform/Hintergrund.h"
#include "titel/Asset.h"
#include "spieler/AudioSitzung.h"
#include "titel/Liedtexte.h"
#include "titel/Ordnerbilder.h"
#include "titel/Tags.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <memory>
#include <random>


using SpielerIntern::Auftrag;
using SpielerIntern::dateiname;
using SpielerIntern::hatInhalt;

// ---- Loading and transport ------------------------------------------------------------------

void Spieler::titelAusName()
{
    const std::optional<QString> datei = aktuell();
    if (!datei) {
        setze(m_titel, QString(), &Spieler::titelChanged);
        setze(m_interpret, QString(), &Spieler::interpretChanged);
    } else {
        const Tags::Paar paar = tags().fuer(*datei);
        setze(m_interpret, paar.interpret, &Spieler::interpretChanged);
        setze(m_titel, paar.titel, &Spieler::titelChanged);
    }
    // The folder picture comes from the cache, or later (`gelesen`) while it is read.
    const std::optional<QImage> ordnerbild = datei ? m_ordnerbilder.fuerTitel(*datei, m_bibliothek.wurzel()) : QImage();
    setzeBilder(QImage(), ordnerbild.value_or(QImage()));
    holeLiedtext(true);
}

void Spieler::holeLiedtext(bool neu)
{
    const std::optional<QString> datei = aktuell();
    const std::optional<Liedtext> text = datei ? m_liedtexte.fuer(*datei) : Liedtext{};
    if (!text && !neu)
        return;
    const Liedtext t = text.value_or(Liedtext{});
    if (t == m_liedtext)
        return;
    m_liedtext = t;
    m_liedtextKlar = t.klartext();
    emit liedtextChanged();
    if (!neu)
        jetztLaeuft();
}

void Spieler::holeOrdnerbild()
{
    const std::optional<QString> datei = aktuell();
    const std::optional<QImage> bild = datei ? m_ordnerbilder.fuerTitel(*datei, m_bibliothek.wurzel()) : QImage();
    // The same picture read again stays the same image, so that it is not handed on anew.
    if (bild && *bild != m_ordnerbild)
        setzeBilder(m_cover, *bild);
}

void Spieler::setzeBilder(const QImage& cover, const QImage& ordnerbild)
{
    const qint64 vorher = bild().cacheKey();
    const bool neuesCover = cover.cacheKey() != m_cover.cacheKey();
    m_cover = cover;
    m_ordnerbild = ordnerbild;
    if (neuesCover)
        emit coverChanged();
    if (bild().cacheKey() != vorher)
        emit bildChanged();
}

void Spieler::pause()
{
    m_player.pausiere();
    setze(m_spielt, false, &Spieler::spieltChanged);
    merkePosition();
    melde();
}

void Spieler::weiter()
{
    if (!m_ordner || m_ordner->titel.isEmpty())
        return;
    if (m_index && m_player.element()) {
        AudioSitzung::shared().aktiviere();
        m_player.spiele();
        setze(m_spielt, true, &Spieler::spieltChanged);
        melde();
        return;
    }
    if (!m_index) {
        const int n = int(m_ordner->titel.size());
        const int i = m_zufall ? std::uniform_int_distribution<int>(0, n - 1)(m_zufallsquelle) : 0;
        setze(m_index, std::optional<int>(i), &Spieler::indexChanged);
    }
    lade(true);
}

void Spieler::stoppe()
{
    halt();
    melde();
}

void Spieler::spule(double anteil)
{
    if (!(m_dauer > 0))
        return;
    const double ziel = anteil * m_dauer;
    m_player.springe(ziel);
    jetztLaeuft();
    meldeSprung(ziel);
}

void Spieler::meldeSprung(double sekunden)
{
    // Told once the engine stands at the new place, so that whoever reads the position on the signal
    // reads the new one; and told even when the number kept here is the same (a second jump to where
    // the last one went, after the title played on from there: the engine's clock had moved on).
    m_position = sekunden;
    emit positionChanged();
    emit gesprungen(sekunden);
}

void Spieler::lade(bool start)
{
    const std::optional<QString> datei = aktuell();
    if (!datei)
        return;
    const quint64 nummer = ++m_lauf;
    m_ladeStart = start;
    // The title restored at launch goes on from where it was; any other from its start.
    double ab = 0.0;
    if (m_fortsetzen) {
        if (m_fortsetzen->datei == *datei)
            ab = m_fortsetzen->position;
        m_fortsetzen.reset();
    }
    // A file that is on the device needs no fetch: it is handed to the engine from the event loop
    // right away, and the title before it plays on until it is replaced. Otherwise the old title is
    // silenced while the file is fetched.
    const bool hier = Bibliothek::liegtHier(*datei);
    if (!hier)
        m_player.pausiere();
    titelAusName();
    setze(m_position, ab, &Spieler::positionChanged);
    m_dateiDauer.reset();
    setze(m_dauer, 0.0, &Spieler::dauerChanged);
    setze(m_meldung, std::optional<QString>(), &Spieler::meldungChanged);
    setze(m_laedt, true, &Spieler::laedtChanged);
    setze(m_spielt, start, &Spieler::spieltChanged);
    Einstellungen::setzeName(Schluessel::titel, dateiname(*datei));
    if (ab > 0)
        Einstellungen::setze(Schluessel::position, ab);
    else
        Einstellungen::entferne(Schluessel::position);
    melde();

    if (hier) {
        // Ahead of other waiting events (such as writing the settings just changed): the title should
        // reach the engine first.
        QCoreApplication::postEvent(this, new Auftrag([this, pfad = *datei, nummer, start, ab] {
                                        geholt(pfad, nummer, start, true, ab);
                                    }), Qt::HighEventPriority);
        return;
    }
    auto* waechter = new QFutureWatcher<bool>(this);
    connect(waechter, &QFutureWatcherBase::finished, this, [this, waechter, pfad = *datei, nummer, start, ab] {
        waechter->deleteLater();
        geholt(pfad, nummer, start, !waechter->isCanceled() && waechter->result(), ab);
    });
    waechter->setFuture(Bibliothek::holen(*datei, m_umgebung.holFrist));
}

void Spieler::geholt(const QString& datei, quint64 nummer, bool start, bool daIst, double ab)
{
    if (m_lauf != nummer)
        return;
    if (!daIst) {
        // Only a cloud item waits for the network; a local file that is gone stays gone.
        fehlgeschlagen(nummer, start, !Netz::shared().erreichbar() && DateiZustand::aktiv().istWolke(datei));
        return;
    }
    // The count of failures in a row is reset once the engine has the title playing (below): a file
    // that is here but cannot be played is a failure too, and must count towards the limit.
    const Asset asset(datei);
    m_player.ersetze(std::make_shared<const Element>(asset, pegelFuer(datei)));
    merkeNaechstenVor();
    if (ab > 0) {
        m_player.springe(ab);
        emit gesprungen(ab);
    }
    setze(m_laedt, false, &Spieler::laedtChanged);
    if (start) {
        AudioSitzung::shared().aktiviere();
        m_player.spiele();
    } else {
        m_player.pausiere();
    }
    if (m_index && m_ordner) {
        QStringList voraus;
        for (int k = *m_index + 1; k <= *m_index + 2 && k < m_ordner->titel.size(); ++k)
            voraus.append(m_ordner->titel.at(k));
        QThreadPool::globalInstance()->start([voraus] { Bibliothek::vorausladen(voraus); });
        // The next title's lyrics are there when it starts (in order; shuffle chooses it only then).
        if (!m_zufall && !voraus.isEmpty())
            m_liedtexte.fuer(voraus.constFirst());
    }
    melde();
    // Duration, then the common metadata: read one after the other on the pool.
    Hintergrund::starte(
        this, [asset] { return asset.ladeDauer(); },
        [this, asset, datei, nummer](const std::optional<double>& dauer) {
            if (m_lauf == nummer) {
                m_dateiDauer = dauer && std::isfinite(*dauer) && *dauer > 0 ? dauer : std::nullopt;
                zeigeDauer();
            }
            Hintergrund::starte(
                this,
                [asset] {
                    Metadaten m;
                    const auto eintraege = asset.ladeMetadaten();
                    if (!eintraege)
                        return m;
                    m.gelesen = true;
                    for (const Asset::Eintrag& e : *eintraege) {
                        if (e.schluessel == Asset::Schluessel::titel)
                            m.titel = e.text.value_or(QString());
                        else if (e.schluessel == Asset::Schluessel::interpret)
                            m.interpret = e.text.value_or(QString());
                        else if (e.schluessel == Asset::Schluessel::bild && e.daten)
                            m.cover = QImage::fromData(*e.daten);
                    }
                    return m;
                },
                [this, datei, nummer](const Metadaten& m) { metadatenGelesen(datei, nummer, m); });
        });
}

// The file's own duration wins; a file without one (raw AAC, a header that says nothing) takes the
// engine's, which it knows once it has opened the file, so that such a title can be sought and
// restarted like any other.
void Spieler::zeigeDauer()
{
    double d = 0.0;
    if (m_dateiDauer && *m_dateiDauer)
        d = **m_dateiDauer;
    else if (m_dateiDauer && m_engineDauerFuer && m_engineDauerFuer == m_player.element())
        d = m_engineDauer;
    if (d == m_dauer)
        return;
    setze(m_dauer, d, &Spieler::dauerChanged);
    jetztLaeuft();
}

void Spieler::metadatenGelesen(const QString& datei, quint64 nummer, const Metadaten& m)
{
    if (!m.gelesen || m_lauf != nummer) {
        if (!m.gelesen)
            melde();
        return;
    }
    if (hatInhalt(m.titel))
        setze(m_titel, m.titel, &Spieler::titelChanged);
    if (hatInhalt(m.interpret))
        setze(m_interpret, m.interpret, &Spieler::interpretChanged);
    if (m_cover != m.cover)
        setzeBilder(m.cover, m_ordnerbild);
    tags().setze(datei, m_interpret, m_titel);
    melde();
}

// ---- Going on where the last run ended ----------------------------------------------------------

double Spieler::fortsetzenAb(double position, double dauer)
{
    if (!std::isfinite(position) || position <= fortsetzenNichtVor)
        return 0.0;
    if (dauer > 0 && (!std::isfinite(dauer) || dauer - position <= fortsetzenNichtInDen))
        return 0.0;
    return position;
}

void Spieler::merkePosition()
{
    // Without a current title there is nothing to tell of: the stored title and its position stay
    // as they are (a run without its music folder, a disk not plugged in, goes on there next time).
    if (!aktuell())
        return;
    // A title not in the engine (restored, not yet loaded) stands where it was put.
    const double jetzt = !m_laedt && m_player.element() ? m_player.zeit() : m_position;
    const double ab = fortsetzenAb(jetzt, m_dauer);
    if (ab > 0)
        Einstellungen::setze(Schluessel::position, ab);
    else
        Einstellungen::entferne(Schluessel::position);
}

// The title restored at launch shows the stored position at once. Once its duration shows that the
// position is still inside it, it is loaded there, paused, so that the play key goes on from it.
void Spieler::stelleFortsetzenWiederHer()
{
    m_fortsetzen.reset();
    const std::optional<QString> datei = aktuell();
    if (!datei)
        return;
    bool zahl = false;
    const double gemerkt = Einstellungen::wert(Schluessel::position).toDouble(&zahl);
    const double ab = zahl ? fortsetzenAb(gemerkt, 0.0) : 0.0;
    if (!(ab > 0))
        return;
    m_fortsetzen = Fortsetzen{*datei, ab};
    setze(m_position, ab, &Spieler::positionChanged);
    const quint64 nummer = m_lauf;
    Hintergrund::starte(
        this, [asset = Asset(*datei)] { return asset.ladeDauer(); },
        [this, nummer, pfad = *datei](const std::optional<double>& dauer) {
            // Anything the user did meanwhile wins.
            if (m_lauf != nummer || !m_fortsetzen || m_fortsetzen->datei != pfad || aktuell() != pfad)
                return;
            if (dauer && fortsetzenAb(m_fortsetzen->position, *dauer) <= 0) {
                m_fortsetzen.reset();
                setze(m_position, 0.0, &Spieler::positionChanged);
                Einstellungen::entferne(Schluessel::position);
                melde();
                return;
            }
            lade(false);
        });
}

void Spieler::fehlgeschlagen(quint64 nummer, bool start, bool keinNetz)
{
    // The title before stays silent and is let go: the play key then tries the failed title again
    // instead of resuming another one under its name.
    m_player.ersetze(nullptr);
    setze(m_laedt, false, &Spieler::laedtChanged);
    setze(m_meldung,
          std::optional<QString>(keinNetz ? QStringLiteral("KEIN NETZ") : QStringLiteral("NICHT GELADEN")),
          &Spieler::meldungChanged);
    ++m_fehlversuche;
    if (start && m_fehlversuche < 4 && m_ordner && m_ordner->titel.size() >= 2) {
        QTimer::singleShot(m_umgebung.ueberspringenNachMs, this, [this, nummer] {
            if (m_lauf == nummer)
                springe(true, true);
        });
        jetztLaeuft(); // no sound while it waits
        return;
    }
    setze(m_spielt, false, &Spieler::spieltChanged);
    melde();
}
