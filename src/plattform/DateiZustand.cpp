#include "plattform/DateiZustand.h"

#include <atomic>

namespace {
LokalerDateiZustand& standard()
{
    static LokalerDateiZustand lokal;
    return lokal;
}
std::atomic<DateiZustand*> eingesetzt{nullptr};
} // namespace

DateiZustand& DateiZustand::aktiv()
{
    DateiZustand* z = eingesetzt.load(std::memory_order_acquire);
    return z ? *z : standard();
}

void DateiZustand::setzeAktiv(DateiZustand* zustand)
{
    eingesetzt.store(zustand, std::memory_order_release);
}

bool DateiZustand::istWolke(const QString& pfad) const
{
    const auto stand = wolkenstand(pfad);
    return stand && stand->istWolke;
}

std::optional<DateiZustand::Wolkenstand> LokalerDateiZustand::wolkenstand(const QString&) const
{
    return Wolkenstand{false, std::nullopt};
}

std::optional<bool> LokalerDateiZustand::laedtGerade(const QString&) const
{
    return false;
}

void LokalerDateiZustand::herunterladen(const QString&) {}

QString LokalerDateiZustand::wolkenOrdner() const
{
    return {};
}
