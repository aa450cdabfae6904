#pragma once

// The window's content for one test: a main screen on its own player, library, tag cache and file
// hand-over, shown at a size.

#include "gemeinsam/SpielerAnlage.h"

#include "ansicht/PlayerAnsicht.h"
#include "app/Uebergabe.h"

#include <QSize>

#include <memory>

struct FensterAnlage
{
    explicit FensterAnlage(QSize groesse = QSize(1180, 820), SpielerAnlage::Takt takt = SpielerAnlage::taktlos)
        : anlage(takt)
        , uebergabe(&anlage.bibliothek, anlage.spieler.get())
    {
        PlayerAnsicht::Umgebung u;
        u.spieler = anlage.spieler.get();
        u.bibliothek = &anlage.bibliothek;
        u.tags = &anlage.tags;
        u.uebergabe = &uebergabe;
        ansicht = std::make_unique<PlayerAnsicht>(u);
        ansicht->resize(groesse);
        ansicht->show();
    }
    SpielerAnlage anlage;
    Uebergabe uebergabe;
    std::unique_ptr<PlayerAnsicht> ansicht;
};
