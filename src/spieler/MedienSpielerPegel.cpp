#include "spieler/MedienSpieler.h"

#include "spieler/MedienSpielerIntern.h"
#include "spieler/Mpv.h"

#include <QTimer>

#include <algorithm>

// Loudness levelling while an item plays. A new gain takes effect from the next frame the item's
// gain filter sees, as one step: from one sample to the next the wave would jump by the difference,
// a click. A change is therefore made in steps of a tenth of a dB (about 1.2 % of the amplitude),
// one for about each piece of 1024 samples the filter sees, so that the level glides at 5 dB a
// second. An item's own gain from its start comes with its load (see lade), never from here: a title
// joined without a gap starts at its own level.

using namespace MedienSpielerIntern;

void MedienSpieler::haltePegel(double db)
{
    if (m_pegelRampe)
        m_pegelRampe->stop();
    m_pegel = m_pegelZiel = m_pegelImFilter = db;
}

void MedienSpieler::behaltePegelBeimSprung()
{
    // A seek makes the engine build the item's filters anew, as they were set up: a level changed
    // since would fall back. The filter is set up anew at the level wanted, just before the jump,
    // which breaks the sound anyway.
    if (m_pegelRampe)
        m_pegelRampe->stop();
    m_pegel = m_pegelZiel;
    if (m_pegel == m_pegelImFilter || !m_mpv)
        return;
    m_pegelImFilter = m_pegel;
    const QByteArray filter = pegelFilter(m_pegel);
    const char* text = filter.constData();
    m_f->set_property_async(m_mpv, keineAntwort, "af", MPV_FORMAT_STRING, &text);
}

void MedienSpieler::setzePegel(double db)
{
    m_pegelZiel = db;
    // Not loaded yet: the load carries it, or the item's start takes it up (FILE_LOADED).
    if (!m_element || !m_mpv || !m_geladen || m_pegel == db) {
        if (m_pegelRampe && m_pegel == db)
            m_pegelRampe->stop();
        return;
    }
    if (!m_spielt) {
        // Paused, the filter has already seen what sounds first on playing: the level glides there
        // once it plays (spiele).
        if (m_pegelRampe)
            m_pegelRampe->stop();
        return;
    }
    if (!m_pegelRampe) {
        m_pegelRampe = new QTimer(this);
        m_pegelRampe->setTimerType(Qt::PreciseTimer);
        m_pegelRampe->setInterval(pegelSchrittMs);
        connect(m_pegelRampe, &QTimer::timeout, this, &MedienSpieler::pegelSchritt);
    }
    if (!m_pegelRampe->isActive()) {
        m_pegelRampe->start();
        pegelSchritt();
    }
}

void MedienSpieler::pegelSchritt()
{
    // Once the engine has gone on to another file, a step would change that file's own gain.
    if (!m_mpv || !m_geladen || !m_spielt || !laeuftAktuelles() || m_amEnde) {
        m_pegelRampe->stop();
        return;
    }
    m_pegel += std::clamp(m_pegelZiel - m_pegel, -pegelSchrittDb, pegelSchrittDb);
    if (std::abs(m_pegelZiel - m_pegel) < 1e-9) {
        m_pegel = m_pegelZiel;
        m_pegelRampe->stop();
    }
    befehl({"af-command", pegelMarke, "volume", pegelText(m_pegel).constData()});
}
