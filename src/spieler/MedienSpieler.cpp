#include "spieler/MedienSpieler.h"

#include "plattform/Dateinamen.h"
#include "spieler/Ausgabewache.h"
#include "spieler/MedienSpielerIntern.h"
#include "spieler/Mpv.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace MedienSpielerIntern;

namespace {

std::optional<qint64> eintragAusAntwort(const mpv_node* ergebnis)
{
    if (!ergebnis || ergebnis->format != MPV_FORMAT_NODE_MAP || !ergebnis->u.list)
        return std::nullopt;
    const mpv_node_list* liste = ergebnis->u.list;
    for (int i = 0; i < liste->num; ++i) {
        if (qstrcmp(liste->keys[i], "playlist_entry_id") == 0 && liste->values[i].format == MPV_FORMAT_INT64)
            return liste->values[i].u.int64;
    }
    return std::nullopt;
}

} // namespace

// Called by libmpv on any of its threads: only schedule taking the events on the GUI thread.
void MedienSpieler::wecke(void* spieler)
{
    auto* self = static_cast<MedienSpieler*>(spieler);
    if (!self->m_pumpeGeplant.exchange(true))
        QMetaObject::invokeMethod(self, &MedienSpieler::pumpe, Qt::QueuedConnection);
}

void MedienSpieler::befehl(std::initializer_list<const char*> teile, quint64 antwort)
{
    if (!m_mpv)
        return;
    std::vector<const char*> argumente(teile);
    argumente.push_back(nullptr);
    m_f->command_async(m_mpv, antwort, argumente.data());
}

void MedienSpieler::setzeSchalter(const char* name, bool an)
{
    if (!m_mpv)
        return;
    int wert = an ? 1 : 0;
    m_f->set_property_async(m_mpv, keineAntwort, name, MPV_FORMAT_FLAG, &wert);
}

void MedienSpieler::setzeLautstaerke(double anteil)
{
    m_lautstaerke = anteil;
    if (!m_mpv)
        return;
    double volumen = volumenFuer(anteil);
    m_f->set_property_async(m_mpv, keineAntwort, "volume", MPV_FORMAT_DOUBLE, &volumen);
}

void MedienSpieler::ersetze(ElementZeiger element)
{
    // The queued file that the engine has gone on to, or is going on to from the item that just
    // ended: it goes on sounding as this item.
    if (element && !m_vorDatei.isEmpty() && element->asset().pfad() == m_vorDatei && m_vorEintrag >= 0
        && (m_laufenderEintrag == m_vorEintrag || m_amEnde)) {
        m_element = element;
        m_eintraege.insert(m_vorEintrag, element);
        m_geladen = m_vorGeladen;
        // It started with the gain it was queued with; its levelling may have changed since.
        haltePegel(m_vorPegel);
        setzePegel(element->pegel());
        // Its output may have started before it was taken over.
        if (m_geladen)
            QMetaObject::invokeMethod(this, [this, element] {
                if (m_element == element)
                    emit klingt(element);
            }, Qt::QueuedConnection);
        m_amEnde = false;
        m_wartet = false;
        m_springeNachLaden.reset();
        m_sprung = Sprung::keiner;
        m_zeit = 0.0;
        neuAbgleichen();
        m_vorDatei.clear();
        m_vorNummer = 0;
        m_vorEintrag = -1;
        return;
    }
    // Loading or stopping empties the engine's queue.
    m_vorDatei.clear();
    m_vorNummer = 0;
    m_vorEintrag = -1;
    m_element = element;
    haltePegel(element ? element->pegel() : 0.0);
    m_amEnde = false;
    m_wartet = false;
    m_geladen = false;
    m_springeNachLaden.reset();
    m_sprung = Sprung::keiner;
    m_zeit = 0.0;
    neuAbgleichen();
    if (!element) {
        lasseBeimStartLos();
        befehl({"stop"});
        return;
    }
    // Only regular files go to the engine: it would expand a folder into a playlist and block on a
    // pipe. Anything else is unplayable, reported from the event loop like an engine failure.
    if ((!m_mpv && !m_startet) || !Dateinamen::istDatei(element->asset().pfad())) {
        lasseBeimStartLos();
        befehl({"stop"});
        QMetaObject::invokeMethod(this, [this, element] { emit nichtSpielbar(element); }, Qt::QueuedConnection);
        return;
    }
    // While the engine starts, the item waits for it.
    if (m_mpv)
        lade(element);
    else
        m_wartet = true;
}

void MedienSpieler::lasseAuslaufen()
{
    // With a file queued the engine would go on to it: stopped instead.
    if (!m_amEnde || m_vorNummer != 0) {
        pausiere();
        ersetze(nullptr);
        return;
    }
    m_amEnde = false;
    m_laeuftAus = true;
    m_element.reset();
    m_wartet = false;
    m_geladen = false;
    m_springeNachLaden.reset();
    m_sprung = Sprung::keiner;
    m_zeit = 0.0;
    neuAbgleichen();
    m_spielt = false;
}

void MedienSpieler::lade(const ElementZeiger& element)
{
    if (m_laeuftAus) {
        m_laeuftAus = false;
        setzeSchalter("pause", !m_spielt);
    }
    if (!m_beimStart.isEmpty()) {
        const bool gleich = element->asset().pfad() == m_beimStart;
        // Taken over while it sounds, it plays on as this item.
        if (gleich && std::exchange(m_beimStartKlingt, false))
            m_spielt = true;
        lasseBeimStartLos();
        if (gleich) {
            // The engine has been opening this file since it started: its answer and events are this
            // item's, as if it had been loaded now. It was opened at the gain it was handed over with.
            m_ausstehend.insert(beimStartNummer, element);
            const double ziel = m_pegelZiel;
            haltePegel(m_beimStartPegel);
            setzePegel(ziel);
            return;
        }
        // Otherwise the load below replaces it.
    }
    const quint64 nummer = ++m_ladeNummer;
    m_ausstehend.insert(nummer, element);
    // The exact bytes of the name: the engine opens the file by them, whatever their encoding.
    const QByteArray datei = Dateinamen::bytes(element->asset().pfad());
    m_pegel = m_pegelImFilter = m_pegelZiel;
    befehl({"loadfile", datei.constData(), "replace", pegelFuerLaden(m_pegel).constData()}, nummer);
}

void MedienSpieler::merkeVor(const std::optional<QString>& datei, double pegel)
{
    const QString neu = datei && m_element && Dateinamen::istDatei(*datei) ? *datei : QString();
    if (neu == m_vorDatei && (neu.isEmpty() || pegel == m_vorPegel))
        return;
    // Keeps only the current entry.
    if (m_vorNummer != 0)
        befehl({"playlist-clear"});
    m_vorDatei = neu;
    m_vorPegel = pegel;
    m_vorEintrag = -1;
    m_vorGeladen = false;
    m_vorNummer = 0;
    // An item that waits for the engine is joined once it is loaded.
    if (!m_wartet)
        haengeVorAn();
}

void MedienSpieler::haengeVorAn()
{
    if (m_vorDatei.isEmpty() || !m_mpv)
        return;
    m_vorNummer = ++m_ladeNummer;
    const QByteArray pfad = Dateinamen::bytes(m_vorDatei);
    befehl({"loadfile", pfad.constData(), "append", pegelFuerLaden(m_vorPegel).constData()}, m_vorNummer);
}

void MedienSpieler::lasseBeimStartLos()
{
    if (m_beimStart.isEmpty())
        return;
    m_beimStart.clear();
    // Playing unasked, it falls silent (or, with the engine still starting, once it is there); what
    // is loaded next plays or waits as the player said.
    if (std::exchange(m_beimStartKlingt, false) && m_mpv)
        setzeSchalter("pause", !m_spielt);
    // The events held back for it go their usual way now.
    if (m_mpv)
        wecke(this);
}

void MedienSpieler::spiele()
{
    neuAbgleichen();
    // Playing without an item: the file opened at the start is no item of the player's.
    if (!m_beimStart.isEmpty() && m_mpv) {
        lasseBeimStartLos();
        befehl({"stop"});
    }
    m_spielt = true;
    m_laeuftAus = false;
    setzeSchalter("pause", false);
    // Its level changed while it was paused.
    if (m_pegel != m_pegelZiel)
        setzePegel(m_pegelZiel);
}

void MedienSpieler::pausiere()
{
    // Where it stops, as the engine tells: the clock stands there until it plays again.
    neuAbgleichen();
    zeit();
    m_beimStartKlingt = false;
    m_spielt = false;
    m_laeuftAus = false;
    setzeSchalter("pause", true);
}

void MedienSpieler::springe(double sekunden)
{
    if (!m_element || !std::isfinite(sekunden))
        return;
    sekunden = std::max(0.0, sekunden);
    neuAbgleichen();
    m_zeit = sekunden;
    if (!m_geladen) {
        m_springeNachLaden = sekunden;
        return;
    }
    suche(sekunden);
}

void MedienSpieler::suche(double sekunden)
{
    behaltePegelBeimSprung();
    const QByteArray ziel = QByteArray::number(sekunden, 'f', 3);
    befehl({"seek", ziel.constData(), "absolute+exact"});
    m_sprung = Sprung::gesendet;
}

double MedienSpieler::zeit() const
{
    // Only a playing clock is read: paused, the engine's clock lags behind a seek by what its output
    // had buffered, and the time where it stopped or the seek's target is the one to show.
    if (m_spielt && m_mpv && m_geladen && !m_springeNachLaden && m_sprung == Sprung::keiner) {
        const auto jetzt = std::chrono::steady_clock::now();
        const double seither = m_gelesenUm ? std::chrono::duration<double>(jetzt - *m_gelesenUm).count() : 0.0;
        if (m_gelesenUm && m_uhrLaeuft && seither < abgleichMs / 1000.0)
            return m_zeit + seither;
        double sekunden = 0.0;
        // Right after a seek to the start the engine may report a time just below 0 (what is still in
        // its output); a play time is never negative.
        if (m_f->get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &sekunden) >= 0) {
            sekunden = std::max(0.0, sekunden);
            // Two looks in the same moment (a paint and a bus query) tell nothing about its pace.
            if (m_gelesenUm && seither <= 0.02)
                return sekunden;
            // Running with the wall clock since the last reading, give or take a little: from here on
            // it may be carried on without asking. Standing or jumping, it is asked again next time.
            m_uhrLaeuft = m_gelesenUm && std::abs((sekunden - m_zeit) - seither) <= 0.05 + 0.05 * seither;
            m_zeit = sekunden;
            m_gelesenUm = jetzt;
        }
    }
    return m_zeit;
}

bool MedienSpieler::laeuftAktuelles() const
{
    return m_element && m_eintraege.value(m_laufenderEintrag) == m_element;
}

void MedienSpieler::melde(ElementZeiger element, bool fehler)
{
    if (fehler) {
        emit nichtSpielbar(element);
    } else {
        if (element == m_element)
            m_amEnde = true;
        emit zuEnde(element);
    }
}

void MedienSpieler::pumpe()
{
    m_pumpeGeplant = false;
    // Until the player has chosen what to play, the events of the file opened at the start wait in
    // the engine, so that they go to the chosen item or to none.
    if (!m_mpv || !m_beimStart.isEmpty())
        return;
    for (;;) {
        const mpv_event* ereignis = m_f->wait_event(m_mpv, 0);
        if (ereignis->event_id == MPV_EVENT_NONE)
            break;
        // Whatever the engine reports (a seek, a restart, a new file, an end) may have moved its
        // clock otherwise than time passing: the next look asks it.
        neuAbgleichen();
        switch (ereignis->event_id) {
        case MPV_EVENT_COMMAND_REPLY: {
            if (m_vorNummer != 0 && ereignis->reply_userdata == m_vorNummer) {
                const auto* antwort = static_cast<const mpv_event_command*>(ereignis->data);
                const auto eintrag = ereignis->error >= 0 && antwort ? eintragAusAntwort(&antwort->result)
                                                                       : std::nullopt;
                m_vorEintrag = eintrag.value_or(-1);
                if (!eintrag) {
                    m_vorDatei.clear();
                    m_vorNummer = 0;
                }
                break;
            }
            const ElementZeiger element = m_ausstehend.take(ereignis->reply_userdata);
            if (!element)
                break;
            const auto* antwort = static_cast<const mpv_event_command*>(ereignis->data);
            const auto eintrag = ereignis->error >= 0 && antwort ? eintragAusAntwort(&antwort->result)
                                                                   : std::nullopt;
            if (!eintrag) {
                melde(element, true);
                break;
            }
            if (m_fruehesEnde.contains(*eintrag)) {
                const int grund = m_fruehesEnde.take(*eintrag);
                if (grund == MPV_END_FILE_REASON_EOF || grund == MPV_END_FILE_REASON_ERROR)
                    melde(element, grund == MPV_END_FILE_REASON_ERROR);
                break;
            }
            m_eintraege.insert(*eintrag, element);
            break;
        }
        case MPV_EVENT_START_FILE:
            m_laufenderEintrag = static_cast<const mpv_event_start_file*>(ereignis->data)->playlist_entry_id;
            // Entries are started in the order they were loaded; one replaced before it started never
            // starts or ends, so its item is let go here.
            m_eintraege.removeIf([this](const auto& e) { return e.key() < m_laufenderEintrag; });
            m_fruehesEnde.removeIf([this](const auto& e) { return e.key() < m_laufenderEintrag; });
            break;
        case MPV_EVENT_FILE_LOADED:
            if (m_vorEintrag >= 0 && m_laufenderEintrag == m_vorEintrag)
                m_vorGeladen = true;
            // A file replaced before it finished loading may still report; only the current counts.
            if (!laeuftAktuelles())
                break;
            m_geladen = true;
            // Asked now, the answer belongs to this file: requests are served in the order given.
            if (m_mpv) {
                const quint64 frage = ++m_ladeNummer;
                m_dauerFragen.insert(frage, m_element);
                m_f->get_property_async(m_mpv, frage, "duration", MPV_FORMAT_DOUBLE);
            }
            if (m_springeNachLaden)
                suche(*std::exchange(m_springeNachLaden, std::nullopt));
            // Its levelling changed while it loaded.
            if (m_pegel != m_pegelZiel)
                setzePegel(m_pegelZiel);
            break;
        case MPV_EVENT_SEEK:
            if (m_sprung == Sprung::gesendet)
                m_sprung = Sprung::begonnen;
            break;
        case MPV_EVENT_GET_PROPERTY_REPLY: {
            const ElementZeiger element = m_dauerFragen.take(ereignis->reply_userdata);
            const auto* eigenschaft = static_cast<const mpv_event_property*>(ereignis->data);
            if (!element || ereignis->error < 0 || eigenschaft->format != MPV_FORMAT_DOUBLE)
                break;
            const double sekunden = *static_cast<const double*>(eigenschaft->data);
            // The engine's estimate is bounded like a length read from the file: beyond a day it is none.
            if (std::isfinite(sekunden) && sekunden > 0 && sekunden <= Asset::hoechstDauer)
                emit dauerBekannt(element, sekunden);
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            if (laeuftAktuelles()) {
                // The seek has landed (also while paused): the engine's clock counts again. A restart
                // from before the seek began (the load's own) leaves it waiting.
                if (m_sprung == Sprung::begonnen)
                    m_sprung = Sprung::keiner;
                emit klingt(m_element);
            }
            break;
        case MPV_EVENT_END_FILE: {
            const auto* ende = static_cast<const mpv_event_end_file*>(ereignis->data);
            const ElementZeiger element = m_eintraege.take(ende->playlist_entry_id);
            if (!element && ende->playlist_entry_id == m_vorEintrag) {
                // The queued file ended before it was taken over (it could not be opened, or was very
                // short): an item of it is loaded anew.
                m_vorDatei.clear();
                m_vorNummer = 0;
                m_vorEintrag = -1;
                break;
            }
            if (!element) {
                // The load's answer has not been taken yet; keep the ending for it.
                if (!m_ausstehend.isEmpty())
                    m_fruehesEnde.insert(ende->playlist_entry_id, ende->reason);
                break;
            }
            if (ende->reason == MPV_END_FILE_REASON_REDIRECT) {
                // The file's content is a playlist: it is no audio, and what it names is not played.
                befehl({"stop"});
                melde(element, true);
            } else if (ende->reason == MPV_END_FILE_REASON_EOF || ende->reason == MPV_END_FILE_REASON_ERROR) {
                melde(element, ende->reason == MPV_END_FILE_REASON_ERROR);
            }
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* eigenschaft = static_cast<const mpv_event_property*>(ereignis->data);
            if (qstrcmp(eigenschaft->name, "current-ao") == 0)
                m_ausgabe->setzeAktuell(eigenschaft->format == MPV_FORMAT_STRING
                                            ? QString::fromUtf8(*static_cast<char* const*>(eigenschaft->data))
                                            : QString());
            break;
        }
        default:
            break;
        }
    }
}

#include "moc_MedienSpieler.cpp"
