#pragma once

// The car display: the template layer, the scene that fills it from the library and the player, and
// the window that plays the part of a car's head unit on the desktop.

#include "carplay/Autofenster.h"
#include "carplay/CarPlaySzene.h"
#include "carplay/Vorlagen.h"
