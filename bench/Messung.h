#pragma once

// What every benchmark prints: the median of its rounds, and each figure once more as a line that
// tools/benchmarks.sh collects into one table.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

inline double median(std::vector<double> werte)
{
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
}

// This process's peak resident memory in KiB (VmHWM), -1 when it cannot be read.
inline long spitzeKb()
{
    std::ifstream status("/proc/self/status");
    std::string zeile;
    while (std::getline(status, zeile)) {
        if (zeile.rfind("VmHWM:", 0) == 0)
            return std::stol(zeile.substr(6));
    }
    return -1;
}

// One figure beside its reference, measured in the same run, as a tab-separated line:
//   FIGUR  name  Klangor  reference  unit  what the reference is  [largest ratio aimed at]
// Ratios are Klangor over the reference, so smaller is better. Texts hold no tab or line break.
inline void figur(const std::string& name, double klangor, double referenz, const char* einheit,
                  const std::string& referenzName, double zielVerhaeltnis = 0)
{
    std::printf("FIGUR\t%s\t%.6g\t%.6g\t%s\t%s\t", name.c_str(), klangor, referenz, einheit, referenzName.c_str());
    if (zielVerhaeltnis > 0)
        std::printf("%g", zielVerhaeltnis);
    std::printf("\n");
    // A bench that fails later must not take the figures it printed with it.
    std::fflush(stdout);
}
