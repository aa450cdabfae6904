#include "spieler/MedienSpieler.h"

#include "plattform/Dateinamen.h"
#include "spieler/Ausgabewache.h"
#include "spieler/MedienSpielerIntern.h"
#include "spieler/Mpv.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <clocale>
#include <condition_variable>
#include <mutex>
#include <thread>

// Making the engine: ahead of the first player or for each player, on a thread of its own, and
// handing it to the player once it is there.

using namespace MedienSpielerIntern;

namespace {

// The file the next engine opens as soon as it has started, and the volume to play it at at once.
struct BeimStart
{
    QString datei;
    std::optional<double> lautstaerke;
    double pegel = 0.0;
};
BeimStart& beimStart()
{
    static BeimStart start;
    return start;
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
        // Loudness levelling is the player's: the engine reads only some tag styles, some only with a
        // peak beside the gain, and plays a title whose gain it cannot read silent. Each item brings
        // its own gain filter (pegelFilter); the file opened at the start has this one at 0 dB.
        {"replaygain", "no"},
        {"ao", ausgaben.constData()},
        {"ao-null-untimed", optionen.ungetaktet ? "yes" : "no"},
    };
    for (const auto& [name, wert] : einstellungen)
        f.set_option_string(mpv, name, wert);
    f.set_option_string(mpv, "af", pegelFilter(0.0).constData());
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

void MedienSpieler::oeffneBeimStart(const QString& datei, std::optional<double> lautstaerke, double pegel)
{
    beimStart() = BeimStart{datei, lautstaerke, pegel};
}

void MedienSpieler::starteMpv(const Optionen& optionen)
{
    m_anlauf = std::make_shared<Anlauf>();
    const BeimStart start = std::exchange(beimStart(), BeimStart{});
    m_beimStart = start.datei;
    m_beimStartPegel = start.pegel;
    m_beimStartSofort = m_beimStartKlingt = !start.datei.isEmpty() && start.lautstaerke.has_value();
    const QByteArray datei = m_beimStart.isEmpty() ? QByteArray() : Dateinamen::bytes(m_beimStart);
    const QByteArray pegel = pegelFuerLaden(start.pegel);
    const std::optional<double> sofort = m_beimStartSofort ? start.lautstaerke : std::nullopt;
    Mpv::nachFreigabe([anlauf = m_anlauf, optionen, datei, pegel, sofort, spieler = QPointer<MedienSpieler>(this)] {
        if (!spieler)
            return;
        // Not on the shared pool: Qt's painting hands parts of large fills to that pool and waits for
        // them, and loading the engine takes it longer than drawing a whole window.
        static QThreadPool motor;
        motor.start([anlauf, optionen, datei, pegel, sofort, spieler = spieler.data()] {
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
                const char* argumente[] = {"loadfile", datei.constData(), "replace", pegel.constData(), nullptr};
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

