// The queue: opening a list, choosing the next title by the shuffle and repeat rules, history,
// and keeping the open list in step with the library.

#include "spieler/Spieler.h"
#include "spieler/SpielerIntern.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Einstellungen.h"
#include "plattform/Startschalter.h"

#include <algorithm>
#include <memory>
#include <random>


using SpielerIntern::dateiname;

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
            m_player.ersetze(std::make_shared<const Element>(e->asset(), pegelFuer(e->asset().pfad())));
        merkeNaechstenVor();
        m_player.spiele();
        meldeSprung(0.0);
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
