#include "spieler/Mpv.h"

#include <QtGlobal>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace Mpv {
namespace {

template <typename Zeiger>
bool binde(void* bibliothek, Zeiger& ziel, const char* name)
{
    ziel = reinterpret_cast<Zeiger>(::dlsym(bibliothek, name));
    if (!ziel)
        qWarning("Wiedergabe: %s fehlt in %s", name, KLANGOR_MPV_BIBLIOTHEK);
    return ziel != nullptr;
}

// Whether the engine's libraries may look up their symbols among themselves first. The dynamic
// linker otherwise tries every library of the program (Qt and all it brings) before the engine's
// own few hundred for each of their tens of thousands of references, which takes about a fifth of
// the load. Not when something is preloaded (a replacement allocator, a tracer): the engine would
// bypass it, and memory allocated on one side would be freed on the other. Not under the
// sanitizers either, whose runtime refuses it.
bool eigeneZuerst()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    const char* vorab = std::getenv("LD_PRELOAD");
    if (vorab && *vorab)
        return false;
    return ::access("/etc/ld.so.preload", F_OK) != 0;
#endif
}

const Funktionen* binden()
{
    // Kept loaded for the life of the process: engine threads may run until its very end. Functions
    // are bound when first called: the engine calls only a small part of what its libraries offer.
    const int art = RTLD_LAZY | RTLD_LOCAL | (eigeneZuerst() ? RTLD_DEEPBIND : 0);
    void* bibliothek = ::dlopen(KLANGOR_MPV_BIBLIOTHEK, art);
    if (!bibliothek) {
        qWarning("Wiedergabe: %s lässt sich nicht laden: %s", KLANGOR_MPV_BIBLIOTHEK, ::dlerror());
        return nullptr;
    }
    static Funktionen f;
    const bool vollstaendig = binde(bibliothek, f.create, "mpv_create")
        & binde(bibliothek, f.set_option_string, "mpv_set_option_string")
        & binde(bibliothek, f.initialize, "mpv_initialize")
        & binde(bibliothek, f.terminate_destroy, "mpv_terminate_destroy")
        & binde(bibliothek, f.observe_property, "mpv_observe_property")
        & binde(bibliothek, f.get_property, "mpv_get_property")
        & binde(bibliothek, f.set_wakeup_callback, "mpv_set_wakeup_callback")
        & binde(bibliothek, f.command_async, "mpv_command_async")
        & binde(bibliothek, f.set_property_async, "mpv_set_property_async")
        & binde(bibliothek, f.get_property_async, "mpv_get_property_async")
        & binde(bibliothek, f.wait_event, "mpv_wait_event");
    return vollstaendig ? &f : nullptr;
}

bool zurueckgehalten = false;
std::vector<std::function<void()>>& gehalten()
{
    static std::vector<std::function<void()>> starts;
    return starts;
}

} // namespace

const Funktionen* laden()
{
    // The static's initializer runs once, so a failed load is remembered as nullptr and not tried
    // again.
    static const Funktionen* const funktionen = binden();
    return funktionen;
}

void halteZurueck()
{
    zurueckgehalten = true;
}

void freigeben()
{
    zurueckgehalten = false;
    // The queue is emptied before the loop, and the flag cleared before that: a start that calls
    // nachFreigabe() runs its work at once and cannot change the vector being walked.
    for (auto& start : std::exchange(gehalten(), {}))
        start();
}

void nachFreigabe(std::function<void()> start)
{
    if (zurueckgehalten)
        gehalten().push_back(std::move(start));
    else
        start();
}

} // namespace Mpv
