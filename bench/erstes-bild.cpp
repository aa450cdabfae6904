// Preloaded into a program started by klangor-fenster (LD_PRELOAD): writes one line
//   "erstes Bild <seconds of CLOCK_MONOTONIC> <CPU seconds of the process so far>"
// to standard error the moment the program first sends window content to the X server, i.e. when
// Qt's xcb platform flushes its first painted frame (through MIT-SHM, or plainly where shared memory
// is not there). Then it hands the call on unchanged. It needs no X headers: the two calls are
// declared here with the protocol's plain types.

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <cstdio>

namespace {

struct keks_t // xcb_void_cookie_t
{
    unsigned int sequence;
};
struct verbindung_t; // xcb_connection_t

std::atomic<bool> gemeldet{false};

void melde()
{
    if (gemeldet.exchange(true))
        return;
    timespec t, cpu;
    clock_gettime(CLOCK_MONOTONIC, &t);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    char zeile[96];
    const int n = std::snprintf(zeile, sizeof zeile, "erstes Bild %ld.%09ld %ld.%09ld\n", long(t.tv_sec), long(t.tv_nsec),
                                long(cpu.tv_sec), long(cpu.tv_nsec));
    if (n > 0 && write(STDERR_FILENO, zeile, size_t(n)) < 0)
        return;
}

// The real call: the next definition after this library, or, where the library that defines it was
// opened privately by Qt's platform plugin (libxcb-shm is), the one in that library.
template <typename F>
F echt(F& zeiger, const char* name, const char* bibliothek)
{
    if (!zeiger)
        zeiger = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    if (!zeiger) {
        if (void* h = dlopen(bibliothek, RTLD_LAZY | RTLD_NOLOAD))
            zeiger = reinterpret_cast<F>(dlsym(h, name));
    }
    if (!zeiger)
        abort(); // no frame can go out: end plainly rather than jump to nowhere
    return zeiger;
}

} // namespace

extern "C" {

keks_t xcb_shm_put_image(verbindung_t* c, uint32_t ziel, uint32_t gc, uint16_t gesamtBreite, uint16_t gesamtHoehe,
                         uint16_t quelleX, uint16_t quelleY, uint16_t breite, uint16_t hoehe, int16_t zielX,
                         int16_t zielY, uint8_t tiefe, uint8_t format, uint8_t melden, uint32_t segment,
                         uint32_t versatz)
{
    melde();
    using Echt = keks_t (*)(verbindung_t*, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                            uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t, uint32_t, uint32_t);
    static Echt zeiger;
    return echt(zeiger, "xcb_shm_put_image", "libxcb-shm.so.0")(c, ziel, gc, gesamtBreite, gesamtHoehe, quelleX, quelleY, breite, hoehe, zielX, zielY, tiefe, format,
                melden, segment, versatz);
}

keks_t xcb_put_image(verbindung_t* c, uint8_t format, uint32_t ziel, uint32_t gc, uint16_t breite, uint16_t hoehe,
                     int16_t x, int16_t y, uint8_t linkerRand, uint8_t tiefe, uint32_t laenge, const uint8_t* daten)
{
    melde();
    using Echt = keks_t (*)(verbindung_t*, uint8_t, uint32_t, uint32_t, uint16_t, uint16_t, int16_t, int16_t, uint8_t,
                            uint8_t, uint32_t, const uint8_t*);
    static Echt zeiger;
    return echt(zeiger, "xcb_put_image", "libxcb.so.1")(c, format, ziel, gc, breite, hoehe, x, y, linkerRand, tiefe, laenge, daten);
}

} // extern "C"
