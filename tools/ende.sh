#!/usr/bin/env bash
# The end-to-end stage, after a build: the real program started and driven from the outside on a
# private desktop (tools/klangwelt.sh). Each check below is a named step; the stage goes on after a
# failed one, then names every step that failed and exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

fehlgeschlagen=()
protokoll=$(mktemp)
trap 'rm -f "$protokoll"' EXIT

# stufe NAME COMMAND [ARGS...]: runs one check and notes whether it passed.
stufe() {
  local name=$1
  shift
  local beginn=$SECONDS
  echo "== $name"
  if "$@" 2>&1 | tee "$protokoll"; then
    echo "== $name: passed in $((SECONDS - beginn)) s"
  else
    echo "== $name: FAILED after $((SECONDS - beginn)) s"
    # Qt Test names each failed check as "FAIL!  : TestEnde::step() message".
    grep -E '^(FAIL!|XPASS)' "$protokoll" | sed 's/^/   /' || true
    fehlgeschlagen+=("$name")
  fi
}

# Each run takes about a minute; the limit only stops a hang (the private desktop cleans up on TERM).
stufe "program on a private X11 desktop with PulseAudio (build/tests/ende/klangor-ende)" \
  timeout --kill-after=30 600 bash tools/klangwelt.sh build/tests/ende/klangor-ende

# The same checks on Debian's default stack, a Wayland compositor (sway) with waybar's tray and
# PipeWire, and what only the compositor shows: the window, the tray item with a status-notifier
# host, the return from the background and coming forward through the activation protocol.
stufe "program on a private Wayland desktop with PipeWire (build/tests/ende/klangor-ende)" \
  timeout --kill-after=30 600 bash tools/klangwelt.sh --wayland build/tests/ende/klangor-ende

# The tray icon on a real tray, clicked with xdotool.
stufe "tray icon on a real tray (tests/ende/tray.sh)" \
  timeout --kill-after=10 120 bash tools/klangwelt.sh bash tests/ende/tray.sh build/src/klangor tests/daten

# The Debian package of this build, unpacked into a temporary root: the program from it starts.
paket_pruefen() {
  local deb
  deb=$(bash tools/paket.sh) && bash tools/paket-pruefen.sh "$deb"
}
stufe "Debian package (tools/paket.sh, tools/paket-pruefen.sh)" paket_pruefen

if [ ${#fehlgeschlagen[@]} -gt 0 ]; then
  echo "End-to-end stage failed:"
  printf '  - %s\n' "${fehlgeschlagen[@]}"
  exit 1
fi
echo "End-to-end stage passed."
