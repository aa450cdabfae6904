#pragma once

// The checks that only the Wayland desktop of tools/klangwelt.sh --wayland has: the window as the
// compositor sees it, its tray item with a status-notifier host, the return from the background
// and coming forward through the activation protocol. Runs them; Qt Test's exit status.
int pruefeWayland(int argc, char* argv[]);
