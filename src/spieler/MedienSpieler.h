#pragma once

#include "titel/Asset.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class Ausgabewache;
class QTimer;
struct mpv_handle;
namespace Mpv {
struct Funktionen;
}

// An item the player can hold: made from an asset, identified by its own identity (two items of
// the same file are two items). It carries the gain in dB its loudness levelling asks for, which
// the engine applies from the item's first sample on.
class Element
{
public:
    explicit Element(Asset asset, double pegel = 0.0) : m_asset(std::move(asset)), m_pegel(pegel) {}
    const Asset& asset() const { return m_asset; }
    double pegel() const { return m_pegel; }

private:
    Asset m_asset;
    double m_pegel;
};
using ElementZeiger = std::shared_ptr<const Element>;

// The one media player of the process, on libmpv. It holds at most one item, plays and pauses it,
// seeks exactly, tells its play time when asked and tells when an item played to its end or cannot be
// played at all. The engine is started on a background thread, commands go to it asynchronously and
// its events are taken from the event loop; only reading the play time waits for the engine's core,
// which answers between two of its steps (well under a millisecond while it plays). Until the
// engine is there the player keeps what it was told (item, playing or paused, volume, a seek) and
// hands it over when it arrives.
class MedienSpieler : public QObject
{
    Q_OBJECT

public:
    struct Optionen
    {
        // Sound outputs tried in order. The last one, "null", plays silently in real time, so that a
        // machine without sound behaves like one with.
        QString ausgaben = QStringLiteral("pulse,pipewire,alsa,null");
        // Only with the null output: decode as fast as possible instead of in real time (tests).
        bool ungetaktet = false;
        // Only with the null output: the pace at which it takes sound, 1 for real time; at 0 it takes
        // none and the engine's clock stands, as with an output that does not get going (tests).
        double nullTempo = 1.0;
        bool operator==(const Optionen&) const = default;
    };

    // For a start that plays something at once: the engine is loaded and made with the usual options
    // on a thread of its own from here on, beside the window's set-up (the libraries take longer to
    // load than the window to come up), and the first player made with those options takes it. Sets
    // the numeric locale the engine needs; call once, before the application object is made.
    static void starteVoraus();

    explicit MedienSpieler(QObject* parent = nullptr);
    explicit MedienSpieler(const Optionen& optionen, QObject* parent = nullptr);
    ~MedienSpieler() override;

    // The file handed over at launch, before the player is made: its engine opens it as soon as it
    // has started, so that the sound does not wait for the window and the library. Paused, or with a
    // volume playing at once at that volume. An item of that file handed to ersetze() takes it over
    // where it is (playing on, when it sounds); any other item, a stop or playing without an item lets
    // it go (silenced at once when it sounded), and a pause silences it. Until it is taken over the
    // engine's events wait.
    // `pegel`: the gain in dB it starts with (see Element).
    static void oeffneBeimStart(const QString& datei, std::optional<double> lautstaerke = std::nullopt,
                                double pegel = 0.0);

    // Whether the engine is running. It starts a moment after the player is made; if it cannot be
    // started, every item is reported as unplayable.
    bool bereit() const { return m_mpv != nullptr; }
    bool startet() const { return m_startet; }

    // Volume as a linear amplitude factor 0..1; takes effect at once.
    void setzeLautstaerke(double anteil);

    // Holds exactly this item from now on; nullptr stops output. Keeps playing or paused as before.
    // An item of the file queued with merkeVor() is taken over as the engine goes on to it.
    void ersetze(ElementZeiger element);
    // Lets go of the item that has just ended without stopping the engine: what it handed to the output
    // is still to be heard, and the engine plays it out before it goes idle. The next item says
    // whether to play. An item that has not ended is stopped as by ersetze(nullptr).
    void lasseAuslaufen();
    // The file the engine goes on to by itself when the current item plays to its end, opened ahead
    // and joined without a gap; none: output ends there. The current item still reports zuEnde; an
    // item of this file handed to ersetze() then continues what already sounds. Forgotten by
    // ersetze() with any other item.
    // `pegel`: the gain in dB it is to start with (see Element).
    void merkeVor(const std::optional<QString>& datei, double pegel = 0.0);
    // The file queued behind the current item; empty: none.
    const QString& vorgemerkt() const { return m_vorDatei; }
    double vorgemerktPegel() const { return m_vorPegel; }
    ElementZeiger element() const { return m_element; }

    // The current item's gain in dB from now on (its levelling changed while it plays): reached by
    // small steps at 5 dB a second, so that no step is heard.
    void setzePegel(double db);
    // The gain the current item is at or on its way to.
    double pegel() const { return m_pegelZiel; }
    static constexpr double pegelSchrittDb = 0.1;
    static constexpr int pegelSchrittMs = 20;

    void spiele();
    void pausiere();
    bool spielt() const { return m_spielt; }

    // Jumps to exactly this time of the current item (to the millisecond).
    void springe(double sekunden);
    void springeAnfang() { springe(0.0); }

    // The current play time in seconds (0 without an item), read from the engine: the engine's clock
    // moves many times a second and is not reported, so that it wakes nobody. Once two readings in a
    // row have found it running with the wall clock, it runs on by itself until the next reading, at
    // most `abgleichMs` later or when something happens in the engine: asking the engine wakes its
    // core. A clock that stands (an output still starting, a stall) is read at every look. While a
    // seek is on its way, its target; paused, where it stopped or the seek's target.
    double zeit() const;
    static constexpr int abgleichMs = 2000;

signals:
    // The item played to its end. Once per item; not for an item that was replaced or stopped.
    void zuEnde(ElementZeiger element);
    // The item cannot be played (missing, empty, not audio). Once per item; never also zuEnde.
    void nichtSpielbar(ElementZeiger element);
    // Output of the item started (after loading, and again after every seek).
    void klingt(ElementZeiger element);
    // The engine's idea of the item's duration in seconds, once it has opened the file; not for a
    // file whose length it cannot tell.
    void dauerBekannt(ElementZeiger element, double sekunden);

private:
    struct Anlauf;
    void starteMpv(const Optionen& optionen);
    void uebernimm();
    void lade(const ElementZeiger& element);
    void suche(double sekunden);
    void haengeVorAn();
    void lasseBeimStartLos();
    void pumpe();
    void befehl(std::initializer_list<const char*> teile, quint64 antwort = 0);
    void setzeSchalter(const char* name, bool an);
    void melde(ElementZeiger element, bool fehler);
    void pegelSchritt();
    // `db`: what the engine applies to the item from its start.
    void haltePegel(double db);
    void behaltePegelBeimSprung();
    bool laeuftAktuelles() const;

    static void wecke(void* spieler);

    std::shared_ptr<Anlauf> m_anlauf;        // shared with the background start of the engine
    bool m_startet = true;
    const Mpv::Funktionen* m_f = nullptr;
    mpv_handle* m_mpv = nullptr;
    std::optional<double> m_lautstaerke;
    bool m_wartet = false;                   // the item waits for the engine to start
    std::atomic<bool> m_pumpeGeplant{false};
    Ausgabewache* m_ausgabe = nullptr;       // reopens the sound output when the server is back

    ElementZeiger m_element;
    // The current item's gain in the engine and where it is going; the timer steps it there.
    double m_pegel = 0.0;
    double m_pegelZiel = 0.0;
    double m_pegelImFilter = 0.0; // what the engine's filter starts again with after a seek
    QTimer* m_pegelRampe = nullptr;
    bool m_spielt = false;
    bool m_geladen = false;                  // the current item is loaded and can seek
    bool m_amEnde = false; // the engine reported the end of the current item
    bool m_laeuftAus = false; // let go at its end, not paused: the next item pauses it first
    std::optional<double> m_springeNachLaden; // a seek asked for while it was loading
    // A seek on its way: sent, begun in the engine (its seek event came), or none. Until it has landed
    // the engine's clock may still show where it was.
    enum class Sprung { keiner, gesendet, begonnen } m_sprung = Sprung::keiner;
    mutable double m_zeit = 0.0;              // the last time read, or the seek's target
    // When m_zeit was read from the playing engine; none: the next look asks the engine again.
    mutable std::optional<std::chrono::steady_clock::time_point> m_gelesenUm;
    // Whether the last two readings found the engine's clock running with the wall clock.
    mutable bool m_uhrLaeuft = false;
    void neuAbgleichen() const
    {
        m_gelesenUm.reset();
        m_uhrLaeuft = false;
    }

    quint64 m_ladeNummer = 0;
    QHash<quint64, ElementZeiger> m_ausstehend; // load command → item, until the engine answers
    QHash<quint64, ElementZeiger> m_dauerFragen; // duration request (numbered as loads) → item
    QHash<qint64, ElementZeiger> m_eintraege;   // engine's entry id → item, until the item ends
    QHash<qint64, int> m_fruehesEnde;           // ends reported before the load's answer (by reason)
    qint64 m_laufenderEintrag = -1;             // the entry the engine started last

    // The file queued behind the current item (empty: none), its load command and entry, and
    // whether the engine has loaded it.
    QString m_vorDatei;
    double m_vorPegel = 0.0;
    quint64 m_vorNummer = 0;
    qint64 m_vorEintrag = -1;
    bool m_vorGeladen = false;

    // The file the engine opened at its start, until an item takes it over or it is let go; whether
    // it was opened to play at once, and whether it still may (not paused, taken over or let go).
    QString m_beimStart;
    double m_beimStartPegel = 0.0;
    bool m_beimStartSofort = false;
    bool m_beimStartKlingt = false;
};
