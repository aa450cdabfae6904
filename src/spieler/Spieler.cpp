#include "spieler/Spieler.h"

#include "bibliothek/Bibliothek.h"
#include "bibliothek/Netz.h"
#include "plattform/DateiZustand.h"
#include "plattform/Einstellungen.h"
#include "plattform/Hintergrund.h"
#include "plattform/Mitteilungen.h"
#include "plattform/Startschalter.h"
#include "spieler/AudioSitzung.h"
#include "spieler/JetztLaeuft.h"
#include "titel/ErsatzCover.h"
#include "titel/Ordnerbilder.h"
#include "titel/Tags.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>

#include <cmath>

std::optional<Wiederholen> wiederholenAus(int roh)
{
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

// What the metadata of a loaded title gave, walked in the file's order: the last title, artist and
// decodable artwork item win.
struct Spieler::Metadaten
{
    bool gelesen = false; // false: the metadata could not be loaded at all
    QString titel;
    QString interpret;
    QImage cover;
};

namespace {
// A piece of work for the player's own event queue, so that it can be given a priority.
class Auftrag : public QEvent
{
public:
    static QEvent::Type art()
    {
        static const auto typ = QEvent::Type(QEvent::registerEventType());
        return typ;
    }
    explicit Auftrag(std::function<void()> arbeit) : QEvent(art()), m_arbeit(std::move(arbeit)) {}
    void ausfuehren() { m_arbeit(); }

private:
    std::function<void()> m_arbeit;
};

QString dateiname(const QString& pfad)
{
    return pfad.mid(pfad.lastIndexOf(u'/') + 1);
}

// Whether a tag holds anything but spaces and tabs.
bool hatInhalt(const QString& s)
{
    for (const QChar c : s) {
        if (c != u' ' && c != u'\t')
            return true;
    }
    return false;
}
} // namespace

namespace {
Spieler* prozessSpieler = nullptr;
}

Spieler& Spieler::shared()
{
    static Spieler* instanz = prozessSpieler = new Spieler(Umgebung{}); // lives for the whole process
    return *instanz;
}

Spieler* Spieler::vorhanden()
{
    return prozessSpieler;
}

Spieler::Spieler(const Umgebung& umgebung, QObject* parent)
    : QObject(parent)
    , m_bibliothek(umgebung.bibliothek ? *umgebung.bibliothek : Bibliothek::shared())
    , m_eigeneTags(umgebung.tags)
    , m_jetzt(umgebung.jetzt ? *umgebung.jetzt : JetztZentrale::shared())
    , m_fernbedienung(umgebung.fernbedienung ? *umgebung.fernbedienung : Fernbedienung::shared())
    , m_ordnerbilder(umgebung.ordnerbilder ? *umgebung.ordnerbilder : Ordnerbilder::shared())
    , m_umgebung(umgebung)
    , m_player(umgebung.ausgabe)
{
    connect(&m_ordnerbilder, &Ordnerbilder::gelesen, this, [this](const QString& ordner) {
        const std::optional<QString> datei = aktuell();
        if (!datei || Ordnerbilder::ordnerVon(*datei) != ordner)
            return;
        const qint64 vorher = m_ordnerbild.cacheKey();
        holeOrdnerbild();
        if (m_ordnerbild.cacheKey() != vorher)
            melde();
    });
    // A new reading of the library may have changed the picture: ask again, showing the old one
    // until the answer is there.
    connect(&m_ordnerbilder, &Ordnerbilder::geleert, this, [this] { holeOrdnerbild(); });
    m_stumm = Startschalter::an(Startschalter::stumm);
    setzeZufall(Einstellungen::wert(Schluessel::zufall, false).toBool());
    // Judged as a number first: a hand-edited 1e300 must not reach an integer conversion.
    bool zahl = false;
    const double modus = Einstellungen::wert(Schluessel::wiederholen, 0).toDouble(&zahl);
    const bool ganz = zahl && modus >= 0 && modus <= 2 && std::trunc(modus) == modus;
    setzeWiederholen((ganz ? wiederholenAus(int(modus)) : std::nullopt).value_or(Wiederholen::aus));
}

Spieler::~Spieler() = default;

bool Spieler::event(QEvent* ereignis)
{
    if (ereignis->type() == Auftrag::art()) {
        static_cast<Auftrag*>(ereignis)->ausfuehren();
        return true;
    }
    return QObject::event(ereignis);
}

template <typename T> void Spieler::setze(T& feld, const T& wert, void (Spieler::*signal)())
{
    if (feld == wert)
        return;
    feld = wert;
    emit(this->*signal)();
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
    info.rate = m_spielt && !m_laedt && geladen ? 1.0 : 0.0;
    info.geladen = geladen;
    info.dauer = m_dauer > 0 ? m_dauer : 0.0;
    if (!m_cover.isNull()) {
        info.bild = m_cover;
    } else if (!m_laedt && !m_ordnerbild.isNull()) {
        info.bild = m_ordnerbild;
    } else if (!m_laedt) {
        const QString schluessel = m_interpret + QLatin1Char('|') + m_titel;
        // Rendering needs fonts, which only a GUI application has.
        if ((!m_ersatz || m_ersatz->schluessel != schluessel) && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QImage bild = ErsatzCover::bild(m_titel, m_interpret, ersatzKante);
            if (!bild.isNull())
                m_ersatz = Ersatz{schluessel, bild};
        }
        if (m_ersatz && m_ersatz->schluessel == schluessel)
            info.bild = m_ersatz->bild;
    }
    m_jetzt.setze(info);
}

void Spieler::fernbedienung()
{
    using Befehl = Fernbedienung::Befehl;
    using Status = Fernbedienung::Status;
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
    if (m_bereit)
        return;
    m_bereit = true;
    stelleLautstaerkeWiederHer();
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
    connect(&m_player, &MedienSpieler::klingt, this, [this](const ElementZeiger& element) {
        if (element == m_player.element())
            m_fehlversuche = 0;
    });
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
    m_rest.clear();
    m_imDurchgang = 0;
    setze(m_zufall, an, &Spieler::zufallChanged);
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
    if (e && m_ordner && m_index && aktuell() == e->asset().pfad() && !m_zufall) {
        const int n = int(m_ordner->titel.size());
        int k = *m_index;
        if (m_wiederholen != Wiederholen::eins)
            k = k + 1 < n ? k + 1 : (m_wiederholen == Wiederholen::alle ? 0 : -1);
        if (k >= 0 && Bibliothek::liegtHier(m_ordner->titel.at(k)))
            naechster = m_ordner->titel.at(k);
    }
    m_player.merkeVor(naechster);
}

// ---- Volume ---------------------------------------------------------------------------------

void Spieler::setzeLautstaerke(double wert)
{
    Einstellungen::setze(Schluessel::lautstaerke, wert);
    setze(m_lautstaerke, wert, &Spieler::lautstaerkeChanged);
    if (!m_stumm)
        m_player.setzeLautstaerke(float(wert));
    setze(m_lautZeigen, true, &Spieler::lautZeigenChanged);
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
    setze(m_lautZeigen, false, &Spieler::lautZeigenChanged);
}

std::optional<double> Spieler::sofortBeimStart(const QString& datei)
{
    if (Startschalter::an(Startschalter::autostart))
        return std::nullopt;
    if (Einstellungen::hat(Schluessel::titel) && Einstellungen::name(Schluessel::titel) == dateiname(datei)) {
        bool zahl = false;
        const double gemerkt = Einstellungen::wert(Schluessel::position).toDouble(&zahl);
        if (zahl && fortsetzenAb(gemerkt, 0.0) > 0)
            return std::nullopt;
    }
    if (Startschalter::an(Startschalter::stumm))
        return 0.0;
    return gespeicherteLautstaerke().value_or(Spieler::lautstaerkeAnfang);
}

// ---- The queue ------------------------------------------------------------------------------

void Spieler::halt(bool auslaufen)
{
    ++m_lauf;
    m_fortsetzen.reset();
    if (auslaufen) {
        m_player.lasseAuslaufen();
    } else {
        m_player.pausiere();
        m_player.ersetze(nullptr);
    }
    setze(m_spielt, false, &Spieler::spieltChanged);
    setze(m_laedt, false, &Spieler::laedtChanged);
    setze(m_position, 0.0, &Spieler::positionChanged);
    m_dateiDauer.reset();
    setze(m_dauer, 0.0, &Spieler::dauerChanged);
}

void Spieler::oeffne(const Ordner& o)
{
    if (m_ordner && m_ordner->id == o.id && m_ordner->titel == o.titel)
        return;
    const std::optional<QString> vorher = aktuell();
    setze(m_ordner, std::optional<Ordner>(o), &Spieler::ordnerChanged);
    m_rest.clear();
    m_verlauf.clear();
    m_imDurchgang = 0;
    std::optional<int> neu;
    if (vorher) {
        const qsizetype i = o.titel.indexOf(*vorher);
        if (i >= 0)
            neu = int(i);
    }
    setze(m_index, neu, &Spieler::indexChanged);
    if (!m_index)
        halt();
    Einstellungen::setzeName(Schluessel::ordner, o.id);
    melde();
}

void Spieler::merkeVerlauf(int j)
{
    m_verlauf.append(j);
    if (m_verlauf.size() > verlaufHoechstens)
        m_verlauf.removeFirst();
    ++m_imDurchgang;
}

void Spieler::spiele(int i, const std::optional<Ordner>& o)
{
    if (o) {
        setze(m_ordner, o, &Spieler::ordnerChanged);
        m_rest.clear();
        m_verlauf.clear();
        m_imDurchgang = 0;
        Einstellungen::setzeName(Schluessel::ordner, o->id);
    }
    if (!m_ordner || i < 0 || i >= m_ordner->titel.size())
        return;
    if (m_index && *m_index != i)
        merkeVerlauf(*m_index);
    m_rest.removeAll(i);
    setze(m_index, std::optional<int>(i), &Spieler::indexChanged);
    m_fehlversuche = 0;
    lade(true);
}

void Spieler::vor()
{
    springe(true, false);
}

void Spieler::zurueck()
{
    if (position() > zurueckAnfangAb)
        spule(0);
    else
        springe(false, false);
}

void Spieler::titelZuEnde()
{
    if (m_wiederholen == Wiederholen::eins) {
        // The engine lets go of a title at its end; the same file goes in again from its start.
        if (const ElementZeiger e = m_player.element())
            m_player.ersetze(std::make_shared<const Element>(e->asset()));
        merkeNaechstenVor();
        m_player.spiele();
        emit gesprungen(0.0);
        return;
    }
    springe(true, true);
}

void Spieler::springe(bool vor, bool selbst)
{
    if (!m_ordner || m_ordner->titel.isEmpty())
        return;
    const int n = int(m_ordner->titel.size());
    const int j = m_index.value_or(-1);

    if (vor && m_zufall) {
        // Entries of a longer list that a re-read shortened are dropped as they come up.
        for (;;) {
            if (m_rest.isEmpty()) {
                // A pass ends once it has played every title; what played before shuffle was
                // switched on belongs to no pass.
                const bool auffuellen = !selbst || m_wiederholen != Wiederholen::aus || n < 2
                                        || m_imDurchgang < n - 1;
                if (auffuellen) {
                    m_imDurchgang = 0;
                    for (int k = 0; k < n; ++k) {
                        if (k != j)
                            m_rest.append(k);
                    }
                }
            }
            if (m_rest.isEmpty()) {
                if (n == 1)
                    listenende(selbst);
                else
                    stopp();
                return;
            }
            std::uniform_int_distribution<qsizetype> wahl(0, m_rest.size() - 1);
            const int k = m_rest.takeAt(wahl(m_zufallsquelle));
            if (k < n) {
                uebernimm(k, selbst);
                return;
            }
        }
    }
    if (vor) {
        const int k = j + 1;
        if (k >= n)
            listenende(selbst);
        else
            uebernimm(k, selbst);
        return;
    }
    if (m_zufall && !m_verlauf.isEmpty()) {
        const int k = m_verlauf.takeLast();
        m_imDurchgang = std::max(0, m_imDurchgang - 1);
        if (k < n) {
            setze(m_index, std::optional<int>(k), &Spieler::indexChanged);
            lade(selbst || m_spielt);
            return;
        }
    }
    const int k = j < 1 ? (m_wiederholen == Wiederholen::alle ? n - 1 : 0) : j - 1;
    uebernimm(k, selbst);
}

void Spieler::listenende(bool selbst)
{
    if (m_wiederholen == Wiederholen::alle || !selbst)
        uebernimm(0, selbst);
    else
        stopp();
}

void Spieler::uebernimm(int k, bool selbst)
{
    const int j = m_index.value_or(-1);
    if (j >= 0 && j != k)
        merkeVerlauf(j);
    setze(m_index, std::optional<int>(k), &Spieler::indexChanged);
    lade(selbst || m_spielt);
}

void Spieler::stopp()
{
    // The engine tells of a title's end when it has handed the last audio to the output, a few tenths
    // of a second before that is heard; stopping it here would cut the tail of the list's last title.
    halt(true);
    setze(m_index, std::optional<int>(0), &Spieler::indexChanged);
    m_verlauf.clear();
    m_imDurchgang = 0;
    titelAusName();
    melde();
}

void Spieler::bibliothekGeaendert()
{
    const QList<Ordner> listen = m_bibliothek.ordner();
    if (m_ordner) {
        const auto gleich = std::find_if(listen.cbegin(), listen.cend(),
                                         [&](const Ordner& o) { return o.id == m_ordner->id; });
        if (gleich != listen.cend()) {
            const std::optional<QString> vorher = aktuell();
            setze(m_ordner, std::optional<Ordner>(*gleich), &Spieler::ordnerChanged);
            std::optional<int> neu;
            if (vorher) {
                const qsizetype i = gleich->titel.indexOf(*vorher);
                if (i >= 0)
                    neu = int(i);
            }
            setze(m_index, neu, &Spieler::indexChanged);
            if (!m_index && vorher) {
                halt();
                titelAusName();
            }
        } else {
            halt();
            setze(m_ordner, std::optional<Ordner>(), &Spieler::ordnerChanged);
            setze(m_index, std::optional<int>(), &Spieler::indexChanged);
            titelAusName();
        }
    }
    if (!m_ordner) {
        // Only a stored id picks a list: the root's own list has the empty id, which an absent
        // setting must not match.
        std::optional<Ordner> neu;
        if (Einstellungen::hat(Schluessel::ordner)) {
            const QString gemerkt = Einstellungen::name(Schluessel::ordner);
            for (const Ordner& o : listen) {
                if (o.id == gemerkt) {
                    neu = o;
                    break;
                }
            }
        }
        if (!neu && !listen.isEmpty())
            neu = listen.first();
        setze(m_ordner, neu, &Spieler::ordnerChanged);
        if (Einstellungen::hat(Schluessel::titel)) {
            const QString name = Einstellungen::name(Schluessel::titel);
            std::optional<int> neuerIndex;
            if (m_ordner) {
                for (qsizetype i = 0; i < m_ordner->titel.size(); ++i) {
                    if (dateiname(m_ordner->titel.at(i)) == name) {
                        neuerIndex = int(i);
                        break;
                    }
                }
            }
            setze(m_index, neuerIndex, &Spieler::indexChanged);
        }
        titelAusName();
        stelleFortsetzenWiederHer();
        if (Startschalter::an(Startschalter::autostart) && m_ordner && !m_ordner->titel.isEmpty())
            spiele(m_index.value_or(0));
    }
    // The list may have changed around the current title.
    merkeNaechstenVor();
    melde();
}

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
    const std::optional<QImage> ordnerbild = datei ? m_ordnerbilder.fuerTitel(*datei) : QImage();
    setzeBilder(QImage(), ordnerbild.value_or(QImage()));
}

void Spieler::holeOrdnerbild()
{
    const std::optional<QString> datei = aktuell();
    const std::optional<QImage> bild = datei ? m_ordnerbilder.fuerTitel(*datei) : QImage();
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
    setze(m_position, ziel, &Spieler::positionChanged);
    m_player.springe(ziel);
    jetztLaeuft();
    emit gesprungen(ziel);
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
    m_player.ersetze(std::make_shared<const Element>(asset));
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
    double ab = 0.0;
    if (aktuell()) {
        // A title not in the engine (restored, not yet loaded) stands where it was put.
        const double jetzt = !m_laedt && m_player.element() ? m_player.zeit() : m_position;
        ab = fortsetzenAb(jetzt, m_dauer);
    }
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

#include "moc_Spieler.cpp"
