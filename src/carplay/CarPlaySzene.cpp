#include "carplay/CarPlaySzene.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Mitteilungen.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <algorithm>

const QString CarPlaySzene::wurzelTitel = QStringLiteral("Klangor");
const QString CarPlaySzene::leerTitel = QStringLiteral("Keine Musik");
const QString CarPlaySzene::leerUntertitel = QStringLiteral("Wähle deinen MP3-Ordner im Hauptfenster von Klangor.");
const QString CarPlaySzene::titelEinheit = QStringLiteral(" Titel");
const QString CarPlaySzene::symbolAlle = QStringLiteral("music.note.list");
const QString CarPlaySzene::symbolOrdner = QStringLiteral("folder.fill");

namespace {

QString wahr(bool wert)
{
    return wert ? QStringLiteral("true") : QStringLiteral("false");
}

// The process's now-playing template is not owned by any stack that shows it.
VorlageZeiger ohneBesitz(JetztVorlage& vorlage)
{
    return VorlageZeiger(&vorlage, [](Vorlage*) {});
}

// A title row's detail is the artist; a row without one has no detail line.
std::optional<QString> detailFuer(const Tags::Paar& paar)
{
    return paar.interpret.isEmpty() ? std::nullopt : std::optional<QString>(paar.interpret);
}

JetztVorlage::Wiederholart wiederholartFuer(Wiederholen modus)
{
    switch (modus) {
    case Wiederholen::alle:
        return JetztVorlage::Wiederholart::alle;
    case Wiederholen::eins:
        return JetztVorlage::Wiederholart::eins;
    case Wiederholen::aus:
        break;
    }
    return JetztVorlage::Wiederholart::aus;
}

} // namespace

CarPlaySzene::CarPlaySzene(const Umgebung& umgebung, QObject* parent)
    : QObject(parent)
    , m_spieler(umgebung.spieler ? *umgebung.spieler : Spieler::shared())
    , m_bibliothek(umgebung.bibliothek ? *umgebung.bibliothek : Bibliothek::shared())
    , m_eigeneTags(umgebung.tags)
    , m_jetzt(umgebung.jetzt ? *umgebung.jetzt : JetztVorlage::shared())
{
}

CarPlaySzene::~CarPlaySzene()
{
    if (m_schnittstelle)
        m_schnittstelle->trenne();
    entferneBeobachter();
}

// ---- Connecting -------------------------------------------------------------------------------

void CarPlaySzene::verbunden(Schnittstelle& schnittstelle)
{
    entferneBeobachter();
    m_spieler.einrichten();
    m_schnittstelle = &schnittstelle;
    m_wurzel = std::make_shared<ListenVorlage>(wurzelTitel);
    m_wurzel->setzeLeerTitel({leerTitel});
    m_wurzel->setzeLeerUntertitel({leerUntertitel});
    m_jetzt.setzeNaechsteAktiv(false);
    m_jetzt.setzeAlbumInterpretAktiv(false);
    knoepfe();
    aufbauen(true);
    schnittstelle.setzeWurzel(m_wurzel, false);
    if (m_spieler.spielt())
        zeigeJetzt(false);

    // Direct connections: the signals come on the GUI thread, and the context object ends them when
    // the scene goes.
    const auto neu = [this] { aufbauen(false); };
    m_merker.append(connect(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu, this, neu));
    m_merker.append(connect(&Mitteilungen::zentrale(), &Mitteilungen::spielerNeu, this, neu));
    // Assigning a mode announces no change of what plays; the indicators would otherwise show the
    // old mode until some later change, also right after the car's own button was pressed.
    m_merker.append(connect(&m_spieler, &Spieler::zufallChanged, this, neu));
    m_merker.append(connect(&m_spieler, &Spieler::wiederholenChanged, this, neu));
}

void CarPlaySzene::getrennt(Schnittstelle& schnittstelle)
{
    if (m_schnittstelle != &schnittstelle)
        return;
    entferneBeobachter();
    m_schnittstelle = nullptr;
    m_wurzel.reset();
    m_titelListe.reset();
    m_offen.reset();
    // The signature stays: the next connect rebuilds anyway.
}

void CarPlaySzene::entferneBeobachter()
{
    for (const QMetaObject::Connection& c : std::as_const(m_merker))
        disconnect(c);
    m_merker.clear();
    disconnect(m_tagsMerker);
    m_tagsMerker = {};
}

Tags& CarPlaySzene::tags()
{
    Tags& t = m_eigeneTags ? *m_eigeneTags : Tags::shared();
    // Only title rows read the cache, so the scene listens to it from the first title list on; the
    // shared cache is not made before anything asks for a title.
    if (m_schnittstelle && !m_tagsMerker)
        m_tagsMerker = connect(&t, &Tags::werteChanged, this, &CarPlaySzene::texteNachziehen);
    return t;
}

// ---- Building ---------------------------------------------------------------------------------

QString CarPlaySzene::signatur(const QList<Ordner>& listen, const std::optional<Ordner>& offen,
                               std::optional<int> index, bool spielt, bool zufall, Wiederholen wiederholen)
{
    QStringList teile;
    teile.reserve(listen.size());
    for (const Ordner& o : listen)
        teile.append(o.id + u':' + QString::number(o.titel.size()));
    return teile.join(u'|') + u'#' + (offen ? offen->id : QString()) + u'#' + QString::number(index.value_or(-1))
        + u'#' + wahr(spielt) + u'#' + wahr(zufall) + u'#' + QString::number(int(wiederholen));
}

QString CarPlaySzene::aktuelleSignatur() const
{
    return signatur(m_bibliothek.ordner(), m_spieler.ordner(), m_spieler.index(), m_spieler.spielt(),
                    m_spieler.zufall(), m_spieler.wiederholen());
}

void CarPlaySzene::aufbauen(bool erzwingen)
{
    const QList<Ordner> listen = m_bibliothek.ordner();
    const QString neu = aktuelleSignatur();
    if (!erzwingen && neu == m_stand)
        return;
    m_stand = neu;
    knoepfe();

    const std::optional<Ordner>& imSpieler = m_spieler.ordner();
    const qsizetype anzahl = std::min<qsizetype>(listen.size(), ListenVorlage::hoechsteAnzahl());
    Abschnitt zeilen;
    for (qsizetype k = 0; k < anzahl; ++k) {
        const Ordner& o = listen[k];
        auto e = std::make_shared<ListenEintrag>(o.name, QString::number(o.titel.size()) + titelEinheit);
        e->setzeSymbol(o.id == OrdnerId::alle ? symbolAlle : symbolOrdner);
        e->setzeZubehoer(ListenEintrag::Zubehoer::pfeil);
        e->setzeSpielt(imSpieler && imSpieler->id == o.id && m_spieler.spielt());
        e->setzeHandler([szene = QPointer<CarPlaySzene>(this), o](ListenEintrag&, std::function<void()> fertig) {
            if (szene)
                szene->oeffne(o);
            fertig();
        });
        zeilen.eintraege.append(std::move(e));
    }
    if (m_wurzel)
        m_wurzel->ersetzeAbschnitte({zeilen});

    if (m_offen && m_titelListe) {
        const auto gleich = std::find_if(listen.cbegin(), listen.cend(),
                                         [this](const Ordner& o) { return o.id == m_offen->id; });
        if (gleich != listen.cend())
            m_titelListe->ersetzeAbschnitte({abschnitt(*gleich)});
    }
}

Abschnitt CarPlaySzene::abschnitt(const Ordner& o)
{
    const std::optional<Ordner>& imSpieler = m_spieler.ordner();
    const bool offenImSpieler = imSpieler && imSpieler->id == o.id;
    const qsizetype anzahl = std::min<qsizetype>(o.titel.size(), ListenVorlage::hoechsteAnzahl());
    Tags& t = tags();
    Abschnitt a;
    for (qsizetype k = 0; k < anzahl; ++k) {
        const int i = int(k);
        const Tags::Paar paar = t.fuer(o.titel[k]);
        auto e = std::make_shared<ListenEintrag>(paar.titel, detailFuer(paar));
        e->setzeNutzdaten(o.titel[k]); // the path: later tag texts find their row by it
        e->setzeSpielt(offenImSpieler && m_spieler.index() == i);
        e->setzeHandler([szene = QPointer<CarPlaySzene>(this), o,
                         i](ListenEintrag&, std::function<void()> fertig) {
            if (szene)
                szene->m_spieler.spiele(i, o);
            // Playing rebuilds the lists at once; the scene may have been disconnected meanwhile.
            if (szene)
                szene->zeigeJetzt(true);
            fertig();
        });
        a.eintraege.append(std::move(e));
    }
    return a;
}

void CarPlaySzene::oeffne(const Ordner& o)
{
    m_offen = o;
    m_titelListe = std::make_shared<ListenVorlage>(o.name, QList<Abschnitt>{abschnitt(o)});
    if (m_schnittstelle)
        m_schnittstelle->lege(m_titelListe, true);
}

void CarPlaySzene::texteNachziehen()
{
    // A title list off the car's stack is not seen again (choosing its list builds a new one), and
    // the root's rows show no tag texts.
    if (!m_schnittstelle || !m_titelListe || !m_schnittstelle->stapel().contains(m_titelListe))
        return;
    Tags& t = tags();
    const QList<EintragZeiger> eintraege = m_titelListe->eintraege();
    QList<ListenVorlage::Zeilentext> texte;
    texte.reserve(eintraege.size());
    for (const EintragZeiger& e : eintraege) {
        const Tags::Paar paar = t.fuer(e->nutzdaten().toString());
        texte.append({e, paar.titel, detailFuer(paar)});
    }
    // Rows whose texts did not change are left alone; with none changed, nothing is redrawn.
    m_titelListe->aendereTexte(texte);
}

void CarPlaySzene::zeigeJetzt(bool animiert)
{
    if (!m_schnittstelle || m_schnittstelle->oben() == &m_jetzt)
        return;
    m_schnittstelle->lege(ohneBesitz(m_jetzt), animiert);
}

void CarPlaySzene::knoepfe()
{
    const QPointer<CarPlaySzene> szene(this);
    JetztVorlage::Knopf zufall{JetztVorlage::Knopf::Art::zufall, [szene] {
                                   if (szene)
                                       szene->m_spieler.setzeZufall(!szene->m_spieler.zufall());
                               }};
    JetztVorlage::Knopf wiederholen{JetztVorlage::Knopf::Art::wiederholen, [szene] {
                                        if (!szene)
                                            return;
                                        const int naechster = (int(szene->m_spieler.wiederholen()) + 1) % 3;
                                        szene->m_spieler.setzeWiederholen(*wiederholenAus(naechster));
                                    }};
    m_jetzt.setzeKnoepfe({zufall, wiederholen});
    m_jetzt.setzeModi(m_spieler.zufall() ? JetztVorlage::Zufallsart::titel : JetztVorlage::Zufallsart::aus,
                      wiederholartFuer(m_spieler.wiederholen()));
}

#include "moc_CarPlaySzene.cpp"
