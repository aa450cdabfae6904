#pragma once

#include "bibliothek/Ordner.h"
#include "spieler/Angleichen.h"
#include "spieler/MedienSpieler.h"
#include "titel/Liedtext.h"
#include "titel/Tags.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <random>

class Bibliothek;
class Fernbedienung;
class Liedtexte;
class Ordnerbilder;
class JetztZentrale;
template <typename T> class QFutureWatcher;

// Repeat mode; the numbers are what the settings store.
enum class Wiederholen { aus = 0, alle = 1, eins = 2 };
// The mode for a stored number; none outside 0..2.
std::optional<Wiederholen> wiederholenAus(int roh);

// The player: which list is open, which title is current, how the next and the previous title are
// chosen with shuffle and repeat, loading a title into the media engine, transport and volume.
// One instance for the process (shared()); state lives on the GUI thread. Each observed field has a
// change signal that is emitted only when the value changes.
class Spieler : public QObject
{
    Q_OBJECT

public:
    // Everything the player works with; tests hand in their own library, tag cache and engine set-up.
    struct Umgebung
    {
        Bibliothek* bibliothek = nullptr; // none: Bibliothek::shared()
        Tags* tags = nullptr;             // none: Tags::shared()
        JetztZentrale* jetzt = nullptr;   // none: JetztZentrale::shared()
        Fernbedienung* fernbedienung = nullptr; // none: Fernbedienung::shared()
        Ordnerbilder* ordnerbilder = nullptr;   // none: Ordnerbilder::shared()
        Liedtexte* liedtexte = nullptr;         // none: Liedtexte::shared()
        MedienSpieler::Optionen ausgabe;
        // Seconds `holen` may wait for a file; how long to wait before skipping a failed title.
        double holFrist = 30.0;
        int ueberspringenNachMs = 2000;
    };

    static constexpr int verlaufHoechstens = 200;
    static constexpr double zurueckAnfangAb = 4.0; // seconds: "previous" restarts the title after this
    static constexpr int lautZeigenMs = 1500;
    static constexpr double lautstaerkeAnfang = 1.0; // without a stored volume
    static constexpr int ersatzKante = 600; // pixels of the fallback cover published as artwork

    // A title restored at launch goes on from where it was, unless that was near its start or end.
    static constexpr double fortsetzenNichtVor = 5.0;   // seconds from the start
    static constexpr double fortsetzenNichtInDen = 10.0; // last seconds

    static Spieler& shared();
    // The process's player if it was made, else none (for the end of the process).
    static Spieler* vorhanden();
    explicit Spieler(const Umgebung& umgebung, QObject* parent = nullptr);
    ~Spieler() override;

    // Observed state.
    const std::optional<Ordner>& ordner() const { return m_ordner; }
    std::optional<int> index() const { return m_index; }
    bool spielt() const { return m_spielt; }
    bool laedt() const { return m_laedt; }
    const std::optional<QString>& meldung() const { return m_meldung; }
    // The play time, read from the engine when asked (so it is as fresh as the call). Its change
    // signal tells only of jumps: a seek, a new title, a stop; whoever shows it reads it as often as
    // it shows it.
    double position() const;
    double dauer() const { return m_dauer; }
    const QString& titel() const { return m_titel; }
    const QString& interpret() const { return m_interpret; }
    const QImage& cover() const { return m_cover; } // null: none
    // The picture of the current title's folder ("cover.jpg" and the like); null: none or not read yet.
    const QImage& ordnerbild() const { return m_ordnerbild; }
    // The current title's lyrics; empty: none, not read yet, or switched off.
    const Liedtext& liedtext() const { return m_liedtext; }
    // The picture shown for the current title: its own artwork, else its folder's; null: none (the
    // fallback cover stands in).
    const QImage& bild() const { return m_cover.isNull() ? m_ordnerbild : m_cover; }
    bool zufall() const { return m_zufall; }
    Wiederholen wiederholen() const { return m_wiederholen; }
    double lautstaerke() const { return m_lautstaerke; }
    bool lautZeigen() const { return m_lautZeigen; }
    // Loudness levelling (stored under "angleichen").
    Angleichen angleichen() const { return m_angleichen; }

    // The current title: the open list's title at `index`, if there is one.
    std::optional<QString> aktuell() const;
    // position ÷ dauer, at most 1; 0 without a duration.
    double anteil() const;

    // The last fallback cover rendered for the now-playing information: "artist|title" and the image.
    struct Ersatz
    {
        QString schluessel;
        QImage bild;
    };
    const std::optional<Ersatz>& ersatz() const { return m_ersatz; }

    // Internal state, for reading (tests).
    const QList<int>& rest() const { return m_rest; }
    const QList<int>& verlauf() const { return m_verlauf; }
    int fehlversuche() const { return m_fehlversuche; }
    bool stumm() const { return m_stumm; }
    MedienSpieler& medien() { return m_player; }

    // Set-up that needs the other objects: volume, observers, remote commands. Only the first call
    // does anything.
    void einrichten();

    void oeffne(const Ordner& ordner);
    void spiele(int index, const std::optional<Ordner>& ordner = std::nullopt);
    void vor();
    void zurueck();
    void setzeZufall(bool an);
    void setzeWiederholen(Wiederholen modus);
    void setzeLautstaerke(double wert);
    // Stores the mode; the current title changes its level from here on, without a gap or a click.
    void setzeAngleichen(Angleichen modus);
    // The gain in dB the title at `pfad` plays with under the current mode and shuffle.
    double pegelFuer(const QString& pfad);

    void pause();
    void weiter();
    // Stops the title and lets go of it; it stays current, and playing loads it again from its start.
    void stoppe();
    // Jumps to this share of the duration.
    void spule(double anteil);

    // The queue's own steps; the player calls them itself (public so that tests can drive them).
    // `selbst`: the automatic advance (end of a title, failed load) rather than a user's command.
    void springe(bool vor, bool selbst);
    void titelZuEnde();
    // `auslaufen`: the engine has just reached the end of the title and plays out what it holds.
    void halt(bool auslaufen = false);
    void bibliothekGeaendert();
    void lade(bool start);
    // The position a restored title goes on from when it is loaded (0: from its start).
    double fortsetzen() const { return m_fortsetzen ? m_fortsetzen->position : 0.0; }

    // The position to go on from next time: `position`, or 0 near the start or the end (`dauer` 0:
    // unknown, only the start counts).
    static double fortsetzenAb(double position, double dauer);
    // Stores where the current title stands, so that the next launch goes on from there.
    void merkePosition();

    // The volume at which a file handed over at launch may sound at once, before the player and its
    // lists are there: the volume the player starts with (0 when kept mute). None when the player
    // would not simply play that file from its start: with autostart it chooses a title of its own,
    // and a title of that name restored from the last run goes on from where it stood.
    static std::optional<double> sofortBeimStart(const QString& datei);
    // The gain in dB that file starts with: the one the player will give it, from the stored mode and
    // shuffle.
    static double pegelBeimStart(const QString& datei);

    // The random source of shuffle (tests make it repeatable).
    void setzeZufallsquelle(std::uint32_t saat) { m_zufallsquelle.seed(saat); }

signals:
    void ordnerChanged();
    void indexChanged();
    void spieltChanged();
    void laedtChanged();
    void meldungChanged();
    void positionChanged();
    void dauerChanged();
    void titelChanged();
    void interpretChanged();
    void coverChanged();
    // bild() changed (with the artwork or the folder picture).
    void bildChanged();
    void liedtextChanged();
    void zufallChanged();
    void wiederholenChanged();
    void lautstaerkeChanged();
    void lautZeigenChanged();
    void angleichenChanged();
    // The play position jumped (a seek, a restart of the title); seconds.
    void gesprungen(double sekunden);

protected:
    bool event(QEvent* ereignis) override;

private:
    struct Metadaten;

    void uebernimm(int k, bool selbst);
    void listenende(bool selbst);
    void stopp();
    void geholt(const QString& datei, quint64 nummer, bool start, bool daIst, double ab);
    void stelleFortsetzenWiederHer();
    // `keinNetz`: a cloud item that is not here while the network is down.
    void fehlgeschlagen(quint64 nummer, bool start, bool keinNetz);
    void metadatenGelesen(const QString& datei, quint64 nummer, const Metadaten& m);
    void titelAusName();
    // The position jumped to `sekunden` (the engine is already there): tells the position's observers
    // and the jump's.
    void meldeSprung(double sekunden);
    void zeigeDauer();
    // Takes the current title's folder picture from the cache; while it is being read, the picture
    // shown stays (the same folder read again).
    void holeOrdnerbild();
    // Takes the current title's lyrics from the cache; `neu`: another title is current, so that the
    // old one's do not stay while its own are read.
    void holeLiedtext(bool neu);
    // Queues in the engine the title that follows the current one at its end, so that it follows
    // without a gap.
    void merkeNaechstenVor();
    void setzeBilder(const QImage& cover, const QImage& ordnerbild);
    void unterbrechung(int art, int optionen);
    void merkeVerlauf(int j);
    void melde();
    void stelleLautstaerkeWiederHer();
    // The current title's level after a change of the mode or of shuffle.
    void pegelNeu();

    // Publishes what plays to the now-playing information; registers the desktop's commands.
    void jetztLaeuft();
    void fernbedienung();

    template <typename T> void setze(T& feld, const T& wert, void (Spieler::*signal)());

    Bibliothek& m_bibliothek;
    Tags* m_eigeneTags; // none: the shared tag cache, made by the first title lookup
    Tags& tags() { return m_eigeneTags ? *m_eigeneTags : Tags::shared(); }
    JetztZentrale& m_jetzt;
    Fernbedienung& m_fernbedienung;
    Ordnerbilder& m_ordnerbilder;
    Liedtexte& m_liedtexte;
    Umgebung m_umgebung;
    MedienSpieler m_player;

    std::optional<Ordner> m_ordner;
    std::optional<int> m_index;
    bool m_spielt = false;
    bool m_laedt = false;
    std::optional<QString> m_meldung;
    double m_position = 0.0; // while loading or without an item; otherwise the engine's clock counts
    double m_dauer = 0.0;
    QString m_titel;
    QString m_interpret;
    QImage m_cover;
    QImage m_ordnerbild;
    Liedtext m_liedtext;
    QString m_liedtextKlar; // as the desktop is told
    std::optional<Ersatz> m_ersatz;
    // Where the title restored at launch goes on from, until it is loaded or another one is.
    struct Fortsetzen
    {
        QString datei;
        double position = 0.0;
    };
    std::optional<Fortsetzen> m_fortsetzen;
    bool m_zufall = false;
    Wiederholen m_wiederholen = Wiederholen::aus;
    double m_lautstaerke = lautstaerkeAnfang;
    bool m_lautZeigen = false;
    Angleichen m_angleichen = angleichenVorgabe;
    // The gains read of the titles played and queued lately, by path.
    struct Gelesen
    {
        qint64 geaendert; // nanoseconds, as the file system tells
        Lautheit::Werte werte;
    };
    QHash<QString, Gelesen> m_lautheit;
    quint64 m_lautLauf = 0;
    quint64 m_lauf = 0;
    bool m_ladeStart = false; // whether the current load was to start playing
    // Where the duration comes from: the file's own, once read (none: it has none); otherwise the
    // engine's, for the item it was told for.
    std::optional<std::optional<double>> m_dateiDauer;
    ElementZeiger m_engineDauerFuer;
    double m_engineDauer = 0.0;
    QList<int> m_rest;
    QList<int> m_verlauf;
    int m_imDurchgang = 0; // titles the current shuffle pass has played (left behind in the history)
    int m_fehlversuche = 0;
    bool m_bereit = false;
    bool m_stumm = false;
    bool m_unterbrochen = false;
    std::mt19937 m_zufallsquelle{std::random_device{}()};
};
