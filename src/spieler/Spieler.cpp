/*
 * Puts the player together and ties it to its surroundings: stored settings, the picture and
 * lyrics caches, the engine's signals, the desktop's commands and the now-playing information.
 * Construction restores the modes and listens to the caches; einrichten() later adds volume,
 * engine and remote commands. Engine signals that steer the queue count only for the element the
 * engine holds at that moment. What changes is published through melde(). The setters of shuffle
 * and repeat choose the title queued in the engine anew, because either mode can change what
 * follows.
 */
#include "spieler/Spieler.h"
#include "spieler/SpielerIntern.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/DateiZustand.h"
#include "plattform/Einstellungen.h"
#include "plattform/Mitteilungen.h"
#include "plattform/Startschalter.h"
#include "spieler/AudioSitzung.h"
#include "spieler/JetztLaeuft.h"
#include "titel/ErsatzCover.h"
#include "titel/Liedtexte.h"
#include "titel/Ordnerbilder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>

#include <cmath>

using SpielerIntern::Auftrag;
using SpielerIntern::dateiname;

std::optional<Wiederholen> wiederholenAus(int roh)
{
    // Spelled out instead of cast, because a cast would turn a number such as 7 into a mode that
    // no branch knows.
    switch (roh) {
    case 0:
        return Wiederholen::aus;
    case 1:
        return Wiederholen::alle;
    case 2:
        return Wiederholen::eins;
    default:
        return std::nullopt;
    }
}

namespace {
// Set by shared() alone, so a player built directly with its own Umgebung is not found through
// vorhanden().
Spieler* prozessSpieler = nullptr;
}

Spieler& Spieler::shared()
{
    // Both pointers are set only after the constructor has returned. Code that the constructor
    // reaches must therefore not call shared(): entering the initialisation of a static again from
    // within it is undefined.
    static Spieler* instanz = prozessSpieler = new Spieler(Umgebung{}); // lives for the whole process
    return *instanz;
}

Spieler* Spieler::vorhanden()
{
    return prozessSpieler;
}

// Whatever the caller leaves out is taken from the process-wide objects. They are held as
// references, so objects handed in must outlive the player.
Spieler::Spieler(const Umgebung& umgebung, QObject* parent)
    : QObject(parent)
    , m_bibliothek(umgebung.bibliothek ? *umgebung.bibliothek : Bibliothek::shared())
    , m_eigeneTags(umgebung.tags)
    , m_jetzt(umgebung.jetzt ? *umgebung.jetzt : JetztZentrale::shared())
    , m_fernbedienung(umgebung.fernbedienung ? *umgebung.fernbedienung : Fernbedienung::shared())
    , m_ordnerbilder(umgebung.ordnerbilder ? *umgebung.ordnerbilder : Ordnerbilder::shared())
    , m_liedtexte(umgebung.liedtexte ? *umgebung.liedtexte : Liedtexte::shared())
    , m_umgebung(umgebung)
    , m_player(umgebung.ausgabe)
{
    connect(&m_ordnerbilder, &Ordnerbilder::gelesen, this, [this](const QString& ordner) {
        const std::optional<QString> datei = aktuell();
        if (!datei || !Ordnerbilder::kette(*datei, m_bibliothek.wurzel()).contains(ordner))
            return;
        // cacheKey() tells without comparing pixels whether holeOrdnerbild() put another image in
        // place; if not, nothing is published again.
        const qint64 vorher = m_ordnerbild.cacheKey();
        holeOrdnerbild();
        if (m_ordnerbild.cacheKey() != vorher)
            melde();
    });
    // A new reading of the library may have changed the picture: ask again, showing the old one
    // until the answer is there.
    connect(&m_ordnerbilder, &Ordnerbilder::geleert, this, [this] { holeOrdnerbild(); });
    // Without a current title the comparison is false, as an empty optional equals no string, so
    // late answers for titles left behind are dropped.
    connect(&m_liedtexte, &Liedtexte::gelesen, this, [this](const QString& titel) {
        if (aktuell() == titel)
            holeLiedtext(false);
    });
    // Switched on or off, or read again: the lyrics shown stay until the new answer is there.
    connect(&m_liedtexte, &Liedtexte::geaendert, this, [this] { holeLiedtext(false); });
    m_stumm = Startschalter::an(Startschalter::stumm);
    // Read before shuffle is restored, because setzeZufall() calls pegelNeu(), and the level
    // depends on this mode.
    m_angleichen = angleichenAus(Einstellungen::wert(Schluessel::angleichen));
    setzeZufall(Einstellungen::wert(Schluessel::zufall, false).toBool());
    // Judged as a number first: a hand-edited 1e300 must not reach an integer conversion.
    bool zahl = false;
    const double modus = Einstellungen::wert(Schluessel::wiederholen, 0).toDouble(&zahl);
    // 1.0 passes and becomes alle; 1.5 fails the trunc test, 3 the range and NaN the comparisons.
    // Those, like text that is no number, end as aus.
    const bool ganz = zahl && modus >= 0 && modus <= 2 && std::trunc(modus) == modus;
    setzeWiederholen((ganz ? wiederholenAus(int(modus)) : std::nullopt).value_or(Wiederholen::aus));
}

Spieler::~Spieler() = default;

// Runs jobs that arrive as events, which Qt delivers on the player's own thread. The cast relies
// on the type number Auftrag::art() being used by no other event class.
bool Spieler::event(QEvent* ereignis)
{
    if (ereignis->type() == Auftrag::art()) {
        static_cast<Auftrag*>(ereignis)->ausfuehren();
        return true;
    }
    return QObject::event(ereignis);
}

std::optional<QString> Spieler::aktuell() const
{
    if (!m_ordner || !m_index || *m_index < 0 || *m_index >= m_ordner->titel.size())
        return std::nullopt;
    return m_ordner->titel.at(*m_index);
}

double Spieler::position() const
{
    // While a title loads, the old item may still hold the engine: its time is not this title's.
    return !m_laedt && m_player.element() ? std::max(0.0, m_player.zeit()) : m_position;
}

double Spieler::anteil() const
{
    return m_dauer > 0 ? std::min(1.0, position() / m_dauer) : 0.0;
}

// ---- Now playing and remote commands ---------------------------------------------------------

void Spieler::jetztLaeuft()
{
    if (!aktuell()) {
        m_jetzt.setze(std::nullopt);
        return;
    }
    JetztInfo info;
    info.titel = m_titel;
    info.interpret = m_interpret;
    info.album = m_ordner ? m_ordner->name : QString();
    info.position = position();
    // A title that failed and waits for its skip is not playing, though the player still means to.
    const bool geladen = m_laedt || m_player.element();
    // While a title loads, geladen is already true but the rate stays 0: it is announced, and its
    // time stands still.
    info.rate = m_spielt && !m_laedt && geladen ? 1.0 : 0.0;
    info.geladen = geladen;
    info.dauer = m_dauer > 0 ? m_dauer : 0.0;
    info.liedtext = m_liedtextKlar;
    // The title's own cover wins, then the folder's picture, then a rendered one. During loading
    // only the first is considered.
    if (!m_cover.isNull()) {
        info.bild = m_cover;
    } else if (!m_laedt && !m_ordnerbild.isNull()) {
        info.bild = m_ordnerbild;
    } else if (!m_laedt) {
        // The rendered cover is kept under artist and title, so publishing the same title again
        // does not draw it again.
        const QString schluessel = m_interpret + QLatin1Char('|') + m_titel;
        // Rendering needs fonts, which only a GUI application has.
        if ((!m_ersatz || m_ersatz->schluessel != schluessel) && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QImage bild = ErsatzCover::bild(m_titel, m_interpret, ersatzKante);
            if (!bild.isNull())
                m_ersatz = Ersatz{schluessel, bild};
        }
        // Compared once more because rendering may have been skipped or have failed, which leaves
        // the cover of an earlier title in m_ersatz.
        if (m_ersatz && m_ersatz->schluessel == schluessel)
            info.bild = m_ersatz->bild;
    }
    m_jetzt.setze(info);
}

void Spieler::fernbedienung()
{
    using Befehl = Fernbedienung::Befehl;
    using Status = Fernbedienung::Status;
    // The handlers are stored outside the player and may be called after it is gone; the guarded
    // pointer is then null.
    const QPointer<Spieler> s(this);
    m_fernbedienung.setze(Befehl::spielen, [s](std::optional<double>) {
        if (s)
            s->weiter();
        return Status::erfolg;
    });
    m_fernbedienung.setze(Befehl::pausieren, [s](std::optional<double>) {
        if (s)
            s->pause();
        return Status::erfolg;
    });
    m_fernbedienung.setze(Befehl::umschalten, [s](std::optional<double>) {
        if (s) {
            if (s->spielt())
                s->pause();
            else
                s->weiter();
        }
        return Status::erfolg;
    });
    m_fernbedienung.setze(Befehl::naechster, [s](std::optional<double>) {
        if (s)
            s->vor();
        return Status::erfolg;
    });
    m_fernbedienung.setze(Befehl::voriger, [s](std::optional<double>) {
        if (s)
            s->zurueck();
        return Status::erfolg;
    });
    m_fernbedienung.setze(Befehl::position, [s](std::optional<double> position) {
        // Written as !(… > 0) so that a duration of 0 or NaN is refused before the division. With
        // 180 s, a request for 90 s becomes the share 0.5.
        if (!s || !position || !(s->dauer() > 0))
            return Status::fehlgeschlagen;
        s->spule(*position / s->dauer());
        return Status::erfolg;
    });
}

void Spieler::melde()
{
    jetztLaeuft();
    emit Mitteilungen::zentrale().spielerNeu();
}

// ---- Set-up ---------------------------------------------------------------------------------

void Spieler::einrichten()
{
    // A second run would connect the signals twice, and one title end would then advance the queue
    // by two.
    if (m_bereit)
        return;
    m_bereit = true;
    stelleLautstaerkeWiederHer();
    // Needed even after restoring: without a stored volume nothing was set, and when muted
    // setzeLautstaerke() leaves the engine alone.
    m_player.setzeLautstaerke(m_stumm ? 0.0 : m_lautstaerke);
    AudioSitzung::shared().setzeKategorie();
    connect(&m_player, &MedienSpieler::zuEnde, this, [this](const ElementZeiger& element) {
        if (element == m_player.element())
            titelZuEnde();
    });
    // A file that is here but cannot be played counts as a failed load, so that the player never
    // stands "playing" on silence.
    connect(&m_player, &MedienSpieler::nichtSpielbar, this, [this](const ElementZeiger& element) {
        if (element == m_player.element())
            fehlgeschlagen(m_lauf, m_ladeStart, false);
    });
    // The count of failures is cleared only when a title really sounds, so that a row of
    // unplayable files keeps adding up.
    connect(&m_player, &MedienSpieler::klingt, this, [this](const ElementZeiger& element) {
        if (element == m_player.element())
            m_fehlversuche = 0;
    });
    // Not filtered like the signals above: the duration is kept together with its element, so that
    // it can be matched to the title later.
    connect(&m_player, &MedienSpieler::dauerBekannt, this, [this](const ElementZeiger& element, double sekunden) {
        m_engineDauerFuer = element;
        m_engineDauer = sekunden;
        zeigeDauer();
    });
    connect(&AudioSitzung::shared(), &AudioSitzung::unterbrechung, this, &Spieler::unterbrechung);
    connect(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu, this, &Spieler::bibliothekGeaendert);
    fernbedienung();
}

void Spieler::unterbrechung(int art, int optionen)
{
    if (art == AudioSitzung::begann) {
        // Noted before pausing, so that a title the user had already paused stays paused when the
        // interruption ends.
        m_unterbrochen = m_spielt;
        pause();
    } else if (art == AudioSitzung::endete) {
        if ((optionen & AudioSitzung::fortsetzen) && m_unterbrochen)
            weiter();
    }
}

// ---- Settings of the queue ------------------------------------------------------------------

void Spieler::setzeZufall(bool an)
{
    Einstellungen::setzeGeaendert(Schluessel::zufall, an);
    // Setting shuffle, even to the value it already has, begins a new pass.
    m_rest.clear();
    m_imDurchgang = 0;
    setze(m_zufall, an, &Spieler::zufallChanged);
    pegelNeu();
    merkeNaechstenVor();
}

void Spieler::setzeWiederholen(Wiederholen modus)
{
    Einstellungen::setzeGeaendert(Schluessel::wiederholen, int(modus));
    setze(m_wiederholen, modus, &Spieler::wiederholenChanged);
    merkeNaechstenVor();
}

// The title the end of the current one leads to, as titelZuEnde() will choose it: the same one
// under "repeat one", else the next in order, the first again under "repeat all". Shuffle draws at
// the end, so nothing is queued then; nor for a file that would first have to be fetched.
void Spieler::merkeNaechstenVor()
{
    std::optional<QString> naechster;
    const ElementZeiger e = m_player.element();
    // While another title loads, the engine may still hold the old element; nothing is queued
    // behind that one.
    if (e && m_ordner && m_index && aktuell() == e->asset().pfad() && !m_zufall) {
        const int n = int(m_ordner->titel.size());
        int k = *m_index;
        // With three titles and index 2, "repeat all" gives 0 and no repeat gives -1, so nothing
        // follows; "repeat one" stays at 2.
        if (m_wiederholen != Wiederholen::eins)
            k = k + 1 < n ? k + 1 : (m_wiederholen == Wiederholen::alle ? 0 : -1);
        if (k >= 0 && Bibliothek::liegtHier(m_ordner->titel.at(k)))
            naechster = m_ordner->titel.at(k);
    }
    // Also called with no title, since one queued earlier may no longer be what follows.
    m_player.merkeVor(naechster, naechster ? pegelFuer(*naechster) : 0.0);
}

// ---- Volume ---------------------------------------------------------------------------------

void Spieler::setzeLautstaerke(double wert)
{
    Einstellungen::setze(Schluessel::lautstaerke, wert);
    setze(m_lautstaerke, wert, &Spieler::lautstaerkeChanged);
    if (!m_stumm)
        m_player.setzeLautstaerke(float(wert));
    setze(m_lautZeigen, true, &Spieler::lautZeigenChanged);
    // Each change takes a number, and its timer hides the display only if no later change came.
    // After changes at 0 and 1000 ms, the timer at 1500 ms does nothing and the one at 2500 ms
    // hides it.
    const quint64 n = ++m_lautLauf;
    QTimer::singleShot(lautZeigenMs, Qt::PreciseTimer, this, [this, n] {
        if (m_lautLauf == n)
            setze(m_lautZeigen, false, &Spieler::lautZeigenChanged);
    });
}

namespace {
// The stored volume, when there is a usable one.
std::optional<double> gespeicherteLautstaerke()
{
    const QVariant gespeichert = Einstellungen::wert(Schluessel::lautstaerke);
    bool zahl = false;
    const double wert = gespeichert.toDouble(&zahl);
    // NaN has to be sorted out here, as clamp would let it through; a stored 1.7, by contrast, is
    // usable and becomes 1.0.
    if (!gespeichert.isValid() || !zahl || !std::isfinite(wert))
        return std::nullopt;
    return std::clamp(wert, 0.0, 1.0);
}
} // namespace

void Spieler::stelleLautstaerkeWiederHer()
{
    const std::optional<double> wert = gespeicherteLautstaerke();
    if (!wert)
        return;
    setzeLautstaerke(*wert);
    // setzeLautstaerke() has just switched the volume display on, but restoring is no change by
    // the user, so it goes off at once.
    setze(m_lautZeigen, false, &Spieler::lautZeigenChanged);
}

std::optional<double> Spieler::sofortBeimStart(const QString& datei)
{
    if (Startschalter::an(Startschalter::autostart))
        return std::nullopt;
    // Only file names are compared, so a file of the same name in another folder also waits for
    // the player. The duration is not known yet and goes in as 0: a remembered 3 s counts as the
    // start and lets the file sound at once, 42 s does not.
    if (Einstellungen::hat(Schluessel::titel) && Einstellungen::name(Schluessel::titel) == dateiname(datei)) {
        bool zahl = false;
        const double gemerkt = Einstellungen::wert(Schluessel::position).toDouble(&zahl);
        if (zahl && fortsetzenAb(gemerkt, 0.0) > 0)
            return std::nullopt;
    }
    // Muted gives 0.0 rather than none: the file still starts at once, only silently.
    if (Startschalter::an(Startschalter::stumm))
        return 0.0;
    return gespeicherteLautstaerke().value_or(Spieler::lautstaerkeAnfang);
}

#include "moc_Spieler.cpp"
