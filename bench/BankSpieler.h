#pragma once

// A player for a benchmark, set up as the program sets up its own: its own library, tag cache,
// now-playing centre and remote commands, the engine on the silent output.

#include "bibliothek/Bibliothek.h"
#include "spieler/JetztLaeuft.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include <memory>
#include <optional>

struct BankSpieler
{
    // `keine`: the tag cache reads no files (the benchmark's titles are empty files or made up).
    enum class Tagquelle { dateien, keine };

    explicit BankSpieler(Tagquelle quelle = Tagquelle::dateien)
    {
        if (quelle == Tagquelle::keine)
            tags.setzeLeser([](const QString&) -> std::optional<QStringList> { return std::nullopt; });
        Spieler::Umgebung u;
        u.bibliothek = &bibliothek;
        u.tags = &tags;
        u.jetzt = &jetzt;
        u.fernbedienung = &fernbedienung;
        u.ausgabe.ausgaben = QStringLiteral("null");
        spieler = std::make_unique<Spieler>(u);
        spieler->einrichten();
    }

    Spieler& s() { return *spieler; }

    Bibliothek bibliothek;
    Tags tags;
    JetztZentrale jetzt;
    Fernbedienung fernbedienung;
    std::unique_ptr<Spieler> spieler; // made last, so destroyed first
};
