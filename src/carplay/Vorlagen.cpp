#include "carplay/Vorlagen.h"

#include <algorithm>

namespace {
// The navigation steps kept for reading; older ones are dropped.
constexpr qsizetype schritteHoechstens = 200;

int hoechstAnzahl = ListenVorlage::anfangsHoechstAnzahl;
} // namespace

// ---- ListenEintrag ----------------------------------------------------------------------------

void ListenEintrag::waehle()
{
    if (m_beschaeftigt || !m_handler)
        return;
    m_beschaeftigt = true;
    const EintragZeiger selbst = shared_from_this();
    const Handler handler = m_handler; // the row's own copy may go while it runs
    // The completion may run later; it must not keep the row alive by itself.
    std::weak_ptr<ListenEintrag> schwach = selbst;
    handler(*this, [schwach] {
        if (const EintragZeiger e = schwach.lock())
            e->m_beschaeftigt = false;
    });
}

// ---- ListenVorlage ----------------------------------------------------------------------------

int ListenVorlage::hoechsteAnzahl()
{
    return hoechstAnzahl;
}

void ListenVorlage::setzeHoechsteAnzahl(int anzahl)
{
    hoechstAnzahl = std::max(anzahl, 0);
}

ListenVorlage::ListenVorlage(QString titel, QList<Abschnitt> abschnitte)
    : m_titel(std::move(titel)), m_abschnitte(std::move(abschnitte))
{
}

QList<EintragZeiger> ListenVorlage::eintraege() const
{
    QList<EintragZeiger> alle;
    for (const Abschnitt& a : m_abschnitte)
        alle.append(a.eintraege);
    return alle;
}

void ListenVorlage::ersetzeAbschnitte(QList<Abschnitt> abschnitte)
{
    m_abschnitte = std::move(abschnitte);
    emit geaendert();
}

qsizetype ListenVorlage::aendereTexte(const QList<Zeilentext>& texte)
{
    qsizetype geaenderte = 0;
    for (const Zeilentext& t : texte) {
        ListenEintrag* e = t.eintrag.get();
        if (!e || (e->m_text == t.text && e->m_detail == t.detail))
            continue;
        e->m_text = t.text;
        e->m_detail = t.detail;
        ++geaenderte;
    }
    if (geaenderte > 0)
        emit geaendert();
    return geaenderte;
}

void ListenVorlage::setzeLeerTitel(const QStringList& varianten)
{
    m_leerTitel = varianten;
    emit geaendert();
}

void ListenVorlage::setzeLeerUntertitel(const QStringList& varianten)
{
    m_leerUntertitel = varianten;
    emit geaendert();
}

// ---- JetztVorlage -----------------------------------------------------------------------------

JetztVorlage& JetztVorlage::shared()
{
    static JetztVorlage* instanz = new JetztVorlage; // lives for the whole process
    return *instanz;
}

void JetztVorlage::setzeKnoepfe(QList<Knopf> knoepfe)
{
    m_knoepfe = std::move(knoepfe);
    emit geaendert();
}

void JetztVorlage::setzeNaechsteAktiv(bool an)
{
    if (m_naechsteAktiv == an)
        return;
    m_naechsteAktiv = an;
    emit geaendert();
}

void JetztVorlage::setzeAlbumInterpretAktiv(bool an)
{
    if (m_albumInterpretAktiv == an)
        return;
    m_albumInterpretAktiv = an;
    emit geaendert();
}

void JetztVorlage::setzeModi(Zufallsart zufall, Wiederholart wiederholen)
{
    if (m_zufallsart == zufall && m_wiederholart == wiederholen)
        return;
    m_zufallsart = zufall;
    m_wiederholart = wiederholen;
    emit geaendert();
}

bool JetztVorlage::druecke(Knopf::Art art)
{
    for (const Knopf& k : m_knoepfe) {
        if (k.art != art)
            continue;
        // A handler may set new buttons; it runs from a copy.
        const std::function<void()> handler = k.handler;
        if (handler)
            handler();
        return true;
    }
    return false;
}

// ---- Schnittstelle ----------------------------------------------------------------------------

Schnittstelle::~Schnittstelle()
{
    trenne();
}

void Schnittstelle::schritt(Schritt::Art art, bool animiert)
{
    m_schritte.append(Schritt{art, oben(), animiert});
    if (m_schritte.size() > schritteHoechstens)
        m_schritte.removeFirst();
    emit stapelGeaendert();
}

void Schnittstelle::setzeWurzel(VorlageZeiger wurzel, bool animiert)
{
    m_stapel.clear();
    if (wurzel)
        m_stapel.append(std::move(wurzel));
    schritt(Schritt::Art::wurzel, animiert);
}

void Schnittstelle::lege(VorlageZeiger vorlage, bool animiert)
{
    if (!vorlage)
        return;
    m_stapel.append(std::move(vorlage));
    schritt(Schritt::Art::legen, animiert);
}

bool Schnittstelle::zurueck(bool animiert)
{
    if (m_stapel.size() < 2)
        return false;
    m_stapel.removeLast();
    schritt(Schritt::Art::zurueck, animiert);
    return true;
}

Vorlage* Schnittstelle::oben() const
{
    return m_stapel.isEmpty() ? nullptr : m_stapel.constLast().get();
}

Vorlage* Schnittstelle::wurzel() const
{
    return m_stapel.isEmpty() ? nullptr : m_stapel.constFirst().get();
}

void Schnittstelle::verbinde(Szenendelegat& delegat)
{
    trenne();
    m_delegat = &delegat;
    delegat.verbunden(*this);
}

void Schnittstelle::trenne()
{
    Szenendelegat* delegat = std::exchange(m_delegat, nullptr);
    if (!delegat)
        return;
    delegat->getrennt(*this);
    if (!m_stapel.isEmpty()) {
        m_stapel.clear();
        emit stapelGeaendert();
    }
}

#include "moc_Vorlagen.cpp"
