#include "spieler/MedienSpieler.h"

#include "plattform/Dateinamen.h"
#include "spieler/Ausgabewache.h"
#include "spieler/Mpv.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Reply numbers of commands whose answer nobody waits for, and of opening the file handed over at
// launch (the player's own loads count up from 1).
constexpr quint64 keineAntwort = 0;
constexpr quint64 beimStartNummer = ~quint64(0);

// The file the next engine opens as soon as it has started, and the volume to play it at at once.
struct BeimStart
{
    QString datei;
    std::optional<double> lautstaerke;
};
BeimStart& beimStart()
{
    static BeimStart start;
    return start;
}

// The engine's volume for a linear amplitude factor: its scale is cubic, amplitude = (volume / 100)^3.
double volumenFuer(double anteil)
{
    return 100.0 * std::cbrt(std::clamp(anteil, 0.0, 1.0));
}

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

// Makes and sets up an engine (any thread); nullptr when it cannot be started.
mpv_handle* erzeugeMpv(const Mpv::Funktionen& f, const MedienSpieler::Optionen& optionen)
{
    mpv_handle* mpv = f.create();
    if (!mpv)
        return nullptr;
    // A player for audio files only: no video or cover art window, no user configuration, scripts
    // (neither the user's nor the engine's own statistics overlay, console and profile switcher, each
    // of which would start a Lua interpreter thread), key bindings or terminal output, and nothing
    // resumed from or saved for a later run.
    const QByteArray ausgaben = optionen.ausgaben.toUtf8();
    const std::pair<const char*, const char*> einstellungen[] = {
        {"config", "no"},          {"terminal", "no"},       {"load-scripts", "no"},
        {"load-stats-overlay", "no"}, {"load-osd-console", "no"}, {"load-auto-profiles", "no"},
        {"ytdl", "no"},            {"osc", "no"},            {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"}, {"vid", "no"},          {"vo", "null"},
        {"audio-display", "no"},   {"cover-art-auto", "no"}, {"sub-auto", "no"},
        {"audio-file-auto", "no"}, {"resume-playback", "no"}, {"idle", "yes"},
        {"keep-open", "no"},       {"pause", "yes"},         {"audio-client-name", "Klangor"},
        // Only the file handed over is opened: nothing it refers to (a playlist's entries, an HLS
        // playlist's segments, reference files), and never a playlist's network entries.
        {"access-references", "no"}, {"load-unsafe-playlists", "no"},
        // The title queued next is opened ahead and joined to the current one on the same output.
        {"gapless-audio", "weak"}, {"prefetch-playlist", "yes"},
        {"ao", ausgaben.constData()},
        {"ao-null-untimed", optionen.ungetaktet ? "yes" : "no"},
    };
    for (const auto& [name, wert] : einstellungen)
        f.set_option_string(mpv, name, wert);
    if (optionen.nullTempo != 1.0)
        f.set_option_string(mpv, "ao-null-speed", QByteArray::number(optionen.nullTempo, 'f', 3).constData());
    if (f.initialize(mpv) < 0) {
        f.terminate_destroy(mpv);
        return nullptr;
    }
    return mpv;
}

// The engine made ahead of the first player (starteVoraus), until a player takes it.
struct Vorstart
{
    std::mutex sperre;
    std::condition_variable gemacht;
    bool begonnen = false;
    bool fertig = false;
    bool genommen = false;
    const Mpv::Funktionen* f = nullptr;
    mpv_handle* mpv = nullptr;
};

Vorstart& vorstart()
{
    static Vorstart v;
    return v;
}

// The engine made ahead, when it was made for these options and no player has it yet: waits until it
// is made. None otherwise.
std::optional<std::pair<const Mpv::Funktionen*, mpv_handle*>> nimmVorstart(const MedienSpieler::Optionen& optionen)
{
    if (!(optionen == MedienSpieler::Optionen{}))
        return std::nullopt;
    Vorstart& v = vorstart();
    std::unique_lock sperre(v.sperre);
    if (!v.begonnen || v.genommen)
        return std::nullopt;
    v.genommen = true;
    v.gemacht.wait(sperre, [&] { return v.fertig; });
    return std::pair{v.f, v.mpv};
}

} // namespace

void MedienSpieler::starteVoraus()
{
    Vorstart& v = vorstart();
    {
        std::lock_guard sperre(v.sperre);
        if (v.begonnen)
            return;
        v.begonnen = true;
    }
    // The engine refuses a numeric locale other than C's. The first application object has set the
    // user's; no later one sets it again.
    std::setlocale(LC_NUMERIC, "C");
    std::thread([] {
        const Mpv::Funktionen* f = Mpv::laden();
        mpv_handle* mpv = f ? erzeugeMpv(*f, Optionen{}) : nullptr;
        Vorstart& gemacht = vorstart();
        {
            std::lock_guard sperre(gemacht.sperre);
            gemacht.f = f;
            gemacht.mpv = mpv;
            gemacht.fertig = true;
        }
        gemacht.gemacht.notify_all();
    }).detach();
}

// What the background start and the player share. Whoever comes second under the lock cleans up:
// the start destroys an engine the player no longer wants, the player one it was handed but never
// took.
struct MedienSpieler::Anlauf
{
    std::mutex sperre;
    bool verlassen = false;
    const Mpv::Funktionen* f = nullptr;
    mpv_handle* mpv = nullptr;
};

MedienSpieler::MedienSpieler(QObject* parent)
    : MedienSpieler(Optionen{}, parent)
{
}

MedienSpieler::MedienSpieler(const Optionen& optionen, QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<ElementZeiger>("ElementZeiger");
    starteMpv(optionen);
    m_ausgabe = new Ausgabewache(optionen.ausgaben, this);
    connect(m_ausgabe, &Ausgabewache::neuOeffnen, this, [this] { befehl({"ao-reload"}); });
}

MedienSpieler::~MedienSpieler()
{
    mpv_handle* liegengeblieben = nullptr;
    {
        std::lock_guard sperre(m_anlauf->sperre);
        m_anlauf->verlassen = true;
        liegengeblieben = std::exchange(m_anlauf->mpv, nullptr);
    }
    if (liegengeblieben)
        m_anlauf->f->terminate_destroy(liegengeblieben);
    if (m_mpv) {
        m_f->set_wakeup_callback(m_mpv, nullptr, nullptr);
        m_f->terminate_destroy(m_mpv);
    }
}

void MedienSpieler::oeffneBeimStart(const QString& datei, std::optional<double> lautstaerke)
{
    beimStart() = BeimStart{datei, lautstaerke};
}

void MedienSpieler::starteMpv(const Optionen& optionen)
{
    m_anlauf = std::make_shared<Anlauf>();
    const BeimStart start = std::exchange(beimStart(), BeimStart{});
    m_beimStart = start.datei;
    m_beimStartSofort = m_beimStartKlingt = !start.datei.isEmpty() && start.lautstaerke.has_value();
    const QByteArray datei = m_beimStart.isEmpty() ? QByteArray() : Dateinamen::bytes(m_beimStart);
    const std::optional<double> sofort = m_beimStartSofort ? start.lautstaerke : std::nullopt;
    Mpv::nachFreigabe([anlauf = m_anlauf, optionen, datei, sofort, spieler = QPointer<MedienSpieler>(this)] {
        if (!spieler)
            return;
        // Not on the shared pool: Qt's painting hands parts of large fills to that pool and waits for
        // them, and loading the engine takes it longer than drawing a whole window.
        static QThreadPool motor;
        motor.start([anlauf, optionen, datei, sofort, spieler = spieler.data()] {
            const auto vorab = nimmVorstart(optionen);
            const Mpv::Funktionen* f = vorab ? vorab->first : Mpv::laden();
            mpv_handle* mpv = vorab ? vorab->second : f ? erzeugeMpv(*f, optionen) : nullptr;
            if (mpv && !datei.isEmpty()) {
                // Paused as the engine starts, unless it is to sound at once: then from here, without
                // waiting for the GUI thread, at the volume the player will have.
                if (sofort) {
                    double volumen = volumenFuer(*sofort);
                    f->set_property_async(mpv, keineAntwort, "volume", MPV_FORMAT_DOUBLE, &volumen);
                    int pause = 0;
                    f->set_property_async(mpv, keineAntwort, "pause", MPV_FORMAT_FLAG, &pause);
                }
                const char* argumente[] = {"loadfile", datei.constData(), "replace", nullptr};
                f->command_async(mpv, beimStartNummer, argumente);
            }
            std::unique_lock sperre(anlauf->sperre);
            if (anlauf->verlassen) {
                sperre.unlock();
                if (mpv)
                    f->terminate_destroy(mpv);
                return;
            }
            anlauf->f = f;
            anlauf->mpv = mpv;
            // Under the lock: the player cannot be destroyed before the call is queued, and a queued
            // call to a destroyed player is dropped with it.
            QMetaObject::invokeMethod(spieler, &MedienSpieler::uebernimm, Qt::QueuedConnection);
        });
    });
}

void MedienSpieler::uebernimm()
{
    {
        std::lock_guard sperre(m_anlauf->sperre);
        m_f = m_anlauf->f;
        m_mpv = std::exchange(m_anlauf->mpv, nullptr);
    }
    m_startet = false;
    const bool wartet = std::exchange(m_wartet, false);
    if (!m_mpv) {
        qWarning("Wiedergabe: die Wiedergabe lässt sich nicht starten");
        m_beimStart.clear();
        if (wartet)
            emit nichtSpielbar(m_element);
        return;
    }
    m_f->observe_property(m_mpv, 0, "current-ao", MPV_FORMAT_STRING);
    m_f->set_wakeup_callback(m_mpv, &MedienSpieler::wecke, this);
    // What the player was told while the engine started: its item before playing, so that the file
    // opened at the start sounds only as that item.
    if (m_lautstaerke)
        setzeLautstaerke(*m_lautstaerke);
    if (m_beimStartSofort && !m_beimStartKlingt) {
        // It was opened playing, but paused or let go while the engine started.
        if (m_beimStart.isEmpty())
            befehl({"stop"});
        setzeSchalter("pause", !m_spielt);
    }
    if (wartet) {
        lade(m_element);
        haengeVorAn();
    }
    if (m_spielt) {
        if (!m_beimStart.isEmpty()) {
            lasseBeimStartLos();
            befehl({"stop"});
        }
        setzeSchalter("pause", false);
    }
}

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
            // item's, as if it had been loaded now.
            m_ausstehend.insert(beimStartNummer, element);
            return;
        }
        // Otherwise the load below replaces it.
    }
    const quint64 nummer = ++m_ladeNummer;
    m_ausstehend.insert(nummer, element);
    // The exact bytes of the name: the engine opens the file by them, whatever their encoding.
    const QByteArray datei = Dateinamen::bytes(element->asset().pfad());
    befehl({"loadfile", datei.constData(), "replace"}, nummer);
}

void MedienSpieler::merkeVor(const std::optional<QString>& datei)
{
    const QString neu = datei && m_element && Dateinamen::istDatei(*datei) ? *datei : QString();
    if (neu == m_vorDatei)
        return;
    // Keeps only the current entry.
    if (m_vorNummer != 0)
        befehl({"playlist-clear"});
    m_vorDatei = neu;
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
    befehl({"loadfile", pfad.constData(), "append"}, m_vorNummer);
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
