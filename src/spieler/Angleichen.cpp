#include "spieler/Angleichen.h"

#include <algorithm>
#include <cmath>

Angleichen angleichenAus(const QVariant& gespeichert)
{
    bool ok = false;
    const int roh = gespeichert.isValid() ? gespeichert.toString().trimmed().toInt(&ok) : 0;
    if (!ok || roh < int(Angleichen::aus) || roh > int(Angleichen::automatisch))
        return angleichenVorgabe;
    return Angleichen(roh);
}

Gainart gainartFuer(Angleichen modus, bool zufall)
{
    switch (modus) {
    case Angleichen::aus:
        return Gainart::keine;
    case Angleichen::titel:
        return Gainart::titel;
    case Angleichen::album:
        return Gainart::album;
    case Angleichen::automatisch:
        break;
    }
    return zufall ? Gainart::titel : Gainart::album;
}

double pegelFuer(const Lautheit::Werte& werte, Gainart art)
{
    if (art == Gainart::keine)
        return 0.0;
    const bool album = art == Gainart::album ? werte.albumGain.has_value() : !werte.titelGain.has_value();
    const std::optional<double> gain = album ? werte.albumGain : werte.titelGain;
    if (!gain)
        return 0.0;
    // The peak that belongs to the gain: with the album's, every title of the album is lowered alike
    // and the album keeps its balance; the title's own still keeps this title from clipping.
    const std::optional<double> spitze = album ? (werte.albumSpitze ? werte.albumSpitze : werte.titelSpitze)
                                               : werte.titelSpitze;
    // Full scale is the limit: without a known peak the title may already reach it.
    const double grenze = spitze ? -20.0 * std::log10(*spitze) : 0.0;
    return std::min(*gain, grenze);
}
