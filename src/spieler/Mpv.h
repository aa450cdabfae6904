#pragma once

// The playback engine's C interface, bound at run time. Loading libmpv pulls in a few hundred
// libraries (codecs, filters, outputs); resolving them takes longer than starting the whole window,
// so the program loads the engine on a background thread while the window comes up instead of
// making the dynamic linker do it before main.

#include <mpv/client.h>

#include <functional>

namespace Mpv {

struct Funktionen
{
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_get_property) get_property = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_get_property_async) get_property_async = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
};

// The engine's functions, loaded on the first call (from any thread; later calls wait for the first).
// nullptr when the library or one of its functions is missing; the reason was written to the log.
const Funktionen* laden();

// While the library loads, the dynamic linker holds a lock that every thread needs the first time it
// registers a thread-local object, which Qt does all through setting up and painting a window. The
// program therefore holds engine starts back until its window has shown the first frame. GUI thread.
void halteZurueck();
void freigeben();
// Runs `start` at once, or when the engine starts are released.
void nachFreigabe(std::function<void()> start);

} // namespace Mpv
