// The list box while a search is open: the hits in place of the lists or titles, the typed text
// and the count in the header, and choosing a hit.

#include "ansicht/Listenkasten.h"

#include "ansicht/ChromStil.h"
#include "ansicht/Palette.h"
#include "ansicht/Symbole.h"
#include "bibliothek/Bibliothek.h"
#include "bibliothek/Titelsuche.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

using Listenregeln::Inhalt;

namespace {

// As the title rows: lengths in points times f.
constexpr qreal innen = 6, spalt = 8, markeBreite = 38, markeSchrift = 13;
// The list a hit is in takes at most this share of the row after the marker.
constexpr qreal listeAnteil = 0.34;

// The header over the hits: the text as typed, in the device's capitals and in quotes, and the count.
QString kopfSuche(const QString& text, qsizetype anzahl)
{
    const QString zahl = anzahl == 0 ? QStringLiteral("KEIN TREFFER") : QStringLiteral("%1 TREFFER").arg(anzahl);
    return QStringLiteral("„") + Listenregeln::abgeschirmt(text.toUpper()) + QStringLiteral("“ · ") + zahl;
}

} // namespace


void Listenkasten::setzeSuche(Titelsuche* suche)
{
    if (suche == m_suche)
        return;
    if (m_suche)
        disconnect(m_suche, nullptr, this, nullptr);
    m_suche = suche;
    if (suche) {
        connect(suche, &Titelsuche::trefferChanged, this, &Listenkasten::sucheGeaendert);
        connect(suche, &Titelsuche::textChanged, this, &Listenkasten::sucheGeaendert);
    }
    sucheGeaendert();
}

Titelsuche* Listenkasten::suche() const
{
    return m_suche;
}

bool Listenkasten::zeigeTreffer()
{
    if (!m_suche || !m_suche->offen())
        return false;
    if (m_inhalt != Inhalt::treffer) {
        m_vorSuche = VorSuche{m_feld->versatz(), m_feld->fokusZeile()};
        m_inhalt = Inhalt::treffer;
        m_feld->setzeZeilen(trefferZeilen());
        m_feld->neuerInhalt(titelRaster(int(m_suche->anzahl()), m_f));
    }
    m_listen = m_b.ordner();
    m_index = m_s.index();
    m_zentrieren = false;
    m_kopf = kopfSuche(m_suche->text(), m_suche->anzahl());
    m_zurueck->setVisible(false);
    m_feld->setVisible(true);
    m_feld->setAccessibleName(QStringLiteral("Suchtreffer"));
    setAccessibleName(m_kopf);
    setAccessibleDescription(QString());
    ordne();
    update();
    return true;
}

void Listenkasten::sucheGeaendert()
{
    if (m_suche && m_suche->offen()) {
        const bool schonDa = m_inhalt == Inhalt::treffer;
        zeigeTreffer();
        // New hits: from the top, the first one focused, so that Enter plays it. A new text alone
        // keeps the rows until its hits come.
        if (schonDa && m_trefferStand == m_suche->stand())
            return;
        m_trefferStand = m_suche->stand();
        m_feld->neuerInhalt(titelRaster(int(m_suche->anzahl()), m_f));
        if (m_suche->anzahl() > 0 && m_feld->hasFocus())
            m_feld->setzeFokusZeile(0);
        return;
    }
    if (m_inhalt != Inhalt::treffer)
        return;
    // Back to what the box showed before, where it stood (unless a hit was chosen).
    const std::optional<VorSuche> vorher = std::exchange(m_vorSuche, std::nullopt);
    m_inhalt = Inhalt::liest; // anything but the hits: the rows are made anew
    aktualisiere();
    if (vorher && (m_inhalt == Inhalt::listen || m_inhalt == Inhalt::titel)) {
        m_zentrieren = false;
        if (vorher->fokus)
            m_feld->setzeFokusZeile(*vorher->fokus);
        m_feld->scrolleZu(vorher->versatz);
    }
}

void Listenkasten::waehleTreffer(int i)
{
    if (!m_suche || i < 0 || i >= m_suche->anzahl())
        return;
    const QString pfad = m_suche->pfad(i);
    const QString id = m_suche->liste(i).id;
    // The list as the library holds it now: the hits may still be those of the lists before a
    // re-read.
    const QList<Ordner> listen = m_b.ordner();
    const auto liste = std::find_if(listen.cbegin(), listen.cend(), [&](const Ordner& o) { return o.id == id; });
    if (liste == listen.cend())
        return;
    int position = m_suche->position(i);
    if (liste->titel.value(position) != pfad)
        position = int(liste->titel.indexOf(pfad));
    if (position < 0)
        return;
    m_zeigtOrdner = false;
    m_vorSuche.reset();
    const std::optional<Ordner>& offen = m_s.ordner();
    if (offen && offen->id == liste->id && offen->titel == liste->titel)
        waehleTitel(position);
    else
        m_s.spiele(position, *liste);
    m_suche->setzeText(QString());
}

Zeilenfeld::Zeilen Listenkasten::trefferZeilen()
{
    Zeilenfeld::Zeilen z;
    z.male = [this](QPainter& p, int i, const QRectF& r, const QColor& farbe) { maleTreffer(p, i, r, farbe); };
    z.an = [this](int i) { return m_suche && i < m_suche->anzahl() && m_s.aktuell() == m_suche->pfad(i); };
    z.aktuelle = [] { return std::optional<int>(0); };
    z.waehle = [this](int i) { waehleTreffer(i); };
    z.name = [this](int i) {
        return m_suche && i < m_suche->anzahl() ? Listenregeln::zeilenText(tags().fuer(m_suche->pfad(i))) : QString();
    };
    z.beschreibung = [this](int i) {
        if (!m_suche || i >= m_suche->anzahl())
            return QString();
        if (m_s.aktuell() == m_suche->pfad(i))
            return m_s.spielt() ? QStringLiteral("spielt") : QStringLiteral("pausiert");
        return QStringLiteral("in %1").arg(m_suche->liste(i).name);
    };
    return z;
}

void Listenkasten::maleTreffer(QPainter& p, int i, const QRectF& r, const QColor& farbe)
{
    if (!m_suche || i >= m_suche->anzahl())
        return;
    const qreal f = m_f;
    const QString& pfad = m_suche->pfad(i);
    const QRectF zeile = r.adjusted(innen * f, 0, -innen * f, 0);
    const QRectF markeRahmen(zeile.left(), r.top(), markeBreite * f, r.height());
    // The title that plays shows the player's marker wherever it is found; the others their place
    // among the hits.
    const bool aktuell = m_s.aktuell() == pfad;
    const Listenregeln::Marke marke = Listenregeln::marke(aktuell ? 0 : i, aktuell ? std::optional<int>(0) : std::nullopt,
                                                          m_s.spielt());
    if (marke.symbol)
        Symbole::male(p, *marke.symbol, markeRahmen.center(), markeSchrift * f, farbe, QFont::Bold);
    else
        schreibe(p, markeRahmen, m_schrift.marke, farbe, Qt::AlignCenter, marke.nummer);

    const qreal links = markeRahmen.right() + spalt * f;
    const qreal rechts = zeile.right() - spalt * f;
    // The list it is in, at the trailing end in the count's lettering, as short as it can be.
    const QString name = m_suche->liste(i).name;
    const QFontMetricsF metrik(m_schrift.zahl);
    const qreal listeBreite =
        std::min(std::ceil(metrik.horizontalAdvance(name) * f), (rechts - links) * listeAnteil);
    schreibe(p, QRectF(rechts - listeBreite, r.top(), listeBreite, r.height()), m_schrift.zahl, farbe,
             Qt::AlignRight | Qt::AlignVCenter, name);
    schreibe(p, QRectF(links, r.top(), rechts - listeBreite - spalt * f - links, r.height()), m_schrift.titel, farbe,
             Qt::AlignLeft | Qt::AlignVCenter, Listenregeln::zeilenText(tags().fuer(pfad)));
}
