#pragma once

// What every benchmark prints: the median of its rounds.

#include <algorithm>
#include <vector>

inline double median(std::vector<double> werte)
{
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
}
