// Asks the Wayland compositor for an activation token and prints it, as a launcher does before it
// starts a program (it hands the token over in XDG_ACTIVATION_TOKEN) or a tray host before it
// activates an item. The Wayland end-to-end run gives it to a second start of the program and to
// the tray item, and sees whether the window comes forward with it.
// Exit status 0 with the token on stdout; 1 with the reason on stderr.

#include "xdg-activation-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Lage
{
    xdg_activation_v1* aktivierung = nullptr;
    std::string marke;
    bool fertig = false;
};

void global(void* daten, wl_registry* registry, uint32_t name, const char* schnittstelle, uint32_t)
{
    auto* lage = static_cast<Lage*>(daten);
    if (std::strcmp(schnittstelle, xdg_activation_v1_interface.name) == 0)
        lage->aktivierung =
            static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

void globalWeg(void*, wl_registry*, uint32_t) {}

void markeFertig(void* daten, xdg_activation_token_v1*, const char* marke)
{
    auto* lage = static_cast<Lage*>(daten);
    lage->marke = marke;
    lage->fertig = true;
}

const wl_registry_listener registryHoerer = {global, globalWeg};
const xdg_activation_token_v1_listener markenHoerer = {markeFertig};

} // namespace

int main()
{
    wl_display* anzeige = wl_display_connect(nullptr);
    if (!anzeige) {
        std::fprintf(stderr, "klangor-aktivierung: no Wayland compositor (WAYLAND_DISPLAY)\n");
        return 1;
    }
    Lage lage;
    wl_registry* registry = wl_display_get_registry(anzeige);
    wl_registry_add_listener(registry, &registryHoerer, &lage);
    wl_display_roundtrip(anzeige);
    int status = 1;
    if (!lage.aktivierung) {
        std::fprintf(stderr, "klangor-aktivierung: the compositor offers no xdg_activation_v1\n");
    } else {
        xdg_activation_token_v1* marke = xdg_activation_v1_get_activation_token(lage.aktivierung);
        xdg_activation_token_v1_add_listener(marke, &markenHoerer, &lage);
        xdg_activation_token_v1_set_app_id(marke, "klangor");
        xdg_activation_token_v1_commit(marke);
        for (int i = 0; i < 10 && !lage.fertig; ++i) {
            if (wl_display_roundtrip(anzeige) < 0)
                break;
        }
        if (lage.fertig) {
            std::printf("%s\n", lage.marke.c_str());
            status = 0;
        } else {
            std::fprintf(stderr, "klangor-aktivierung: the compositor gave no token\n");
        }
        xdg_activation_token_v1_destroy(marke);
        xdg_activation_v1_destroy(lage.aktivierung);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(anzeige);
    return status;
}
