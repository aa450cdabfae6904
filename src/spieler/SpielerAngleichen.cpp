// Loudness levelling of the player: the mode, and each title's gain under it.

#include "spieler/Spieler.h"
#include "spieler/SpielerIntern.h"

#include "plattform/Dateinamen.h"
#include "plattform/Einstellungen.h"

#include <sys/stat.h>

namespace {
// Gains kept of titles read before; beyond this many the list starts again.
constexpr qsizetype gemerktHoechstens = 64;

// When the file was last written, in nanoseconds; -1 when it cannot be asked.
qint64 geaendertUm(const QString& pfad)
{
    struct stat st{};
    if (::stat(Dateinamen::bytes(pfad).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
}

void Spieler::setzeAngleichen(Angleichen modus)
{
    Einstellungen::setzeGeaendert(Schluessel::angleichen, int(modus));
    if (modus == m_angleichen)
        return;
    setze(m_angleichen, modus, &Spieler::angleichenChanged);
    pegelNeu();
    merkeNaechstenVor();
}

double Spieler::pegelFuer(const QString& pfad)
{
    const Gainart art = gainartFuer(m_angleichen, m_zufall);
    if (art == Gainart::keine)
        return 0.0;
    // Read again when the file changed (tagged anew since).
    const qint64 geaendert = geaendertUm(pfad);
    auto gemerkt = m_lautheit.constFind(pfad);
    if (gemerkt == m_lautheit.cend() || gemerkt->geaendert != geaendert) {
        // A few tag frames of a file that is about to play (or is queued to) and is here: read at
        // once, as the engine is about to open it anyway.
        if (m_lautheit.size() >= gemerktHoechstens)
            m_lautheit.clear();
        gemerkt = m_lautheit.insert(pfad, {geaendert, Lautheit::lies(pfad)});
    }
    return ::pegelFuer(gemerkt->werte, art);
}

double Spieler::pegelBeimStart(const QString& datei)
{
    const Gainart art = gainartFuer(angleichenAus(Einstellungen::wert(Schluessel::angleichen)),
                                    Einstellungen::wert(Schluessel::zufall, false).toBool());
    return art == Gainart::keine ? 0.0 : ::pegelFuer(Lautheit::lies(datei), art);
}

void Spieler::pegelNeu()
{
    if (const ElementZeiger e = m_player.element())
        m_player.setzePegel(pegelFuer(e->asset().pfad()));
}
