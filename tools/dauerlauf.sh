#!/usr/bin/env bash
# The soak: the sanitizer build of the program for MINUTEN minutes (default 20) on a music folder of
# its own, headless and muted, on a session bus of its own, under random MPRIS calls at a high rate
# (build-san/tests/ende/klangor-dauerlauf, see tests/ende/dauerlauf.cpp) while the folder is churned.
# It prints its figures and exits non-zero on a sanitizer finding, a drop from the bus, the program
# dying, a change in the music folder the churn did not make, or a call slower than the limit.
#
# Usage: tools/dauerlauf.sh [MINUTEN]
#
#   DAUERLAUF_BUILD=DIR   use this existing sanitizer build (cmake -DKLANGOR_SANITIZE=ON, with the
#                         targets klangor and klangor-dauerlauf built) instead of building build-san/
#   DAUERLAUF_JOBS=N      parallel build jobs (6)
#   DAUERLAUF_GRENZE_MS   the longest call round trip allowed, in ms (1000)
#   DAUERLAUF_CLIENTS     connections calling at random (3)
#
# Only local traffic on the private bus; every process started here is stopped by its id and the
# temporary folder removed on every way out.
set -uo pipefail
cd "$(dirname "$0")/.."

minuten=${1:-20}
if ! [[ $minuten =~ ^[0-9]+([.][0-9]+)?$ ]] || [ "$(awk "BEGIN { print ($minuten > 0) }")" != 1 ]; then
  echo "usage: tools/dauerlauf.sh [MINUTEN]   (MINUTEN > 0, default 20)" >&2
  exit 2
fi
jobs=${DAUERLAUF_JOBS:-6}
frist_ende=5 # seconds a process may take to end after TERM

melde() { echo "dauerlauf: $*" >&2; }

for werkzeug in cmake dbus-daemon dbus-send setpriv timeout; do
  command -v "$werkzeug" >/dev/null || { melde "missing: $werkzeug (tools/install-deps.sh installs it)"; exit 2; }
done

# ---- The sanitizer build -----------------------------------------------------------------------
if [ -n "${DAUERLAUF_BUILD:-}" ]; then
  build=$DAUERLAUF_BUILD
else
  build=build-san
  generator=()
  [ -f "$build/CMakeCache.txt" ] || { command -v ninja >/dev/null && generator=(-G Ninja); }
  mkdir -p "$build"
  bau_log=$build/dauerlauf-bau.log
  melde "building the sanitizer build in $build ($jobs jobs; log in $bau_log)"
  if ! { cmake -S . -B "$build" "${generator[@]}" -DKLANGOR_SANITIZE=ON -DKLANGOR_BENCH=OFF \
         && cmake --build "$build" -j "$jobs" --target klangor klangor-dauerlauf; } >"$bau_log" 2>&1; then
    tail -n 40 "$bau_log" >&2
    melde "building $build failed"
    exit 2
  fi
fi
treiber=$build/tests/ende/klangor-dauerlauf
programm=$build/src/klangor
for datei in "$treiber" "$programm"; do
  [ -x "$datei" ] || { melde "$datei is missing (build the targets klangor and klangor-dauerlauf)"; exit 2; }
done
grep -q '^KLANGOR_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null \
  || melde "warning: $build is not a sanitizer build; memory errors and undefined behaviour go unseen"

# ---- The run's folder and its bus --------------------------------------------------------------
lauf=$(mktemp -d "${TMPDIR:-/tmp}/dauerlauf-XXXXXX")
chmod 700 "$lauf"
bus_pid=""
treiber_pid=""

beende() {
  local pid=$1 i
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null
  for ((i = 0; i < frist_ende * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}
aufraeumen() {
  trap - EXIT INT TERM HUP
  beende "$treiber_pid"
  beende "$bus_pid"
  rm -rf "$lauf"
}
trap aufraeumen EXIT
trap 'aufraeumen; exit 130' INT
trap 'aufraeumen; exit 143' TERM
trap 'aufraeumen; exit 129' HUP

bus_adresse=unix:path=$lauf/bus
setpriv --pdeathsig KILL -- dbus-daemon --session --nofork --nopidfile --address="$bus_adresse" \
  --print-address=1 >"$lauf/bus.adresse" 2>"$lauf/bus.log" &
bus_pid=$!
for ((i = 0; i < 200; i++)); do
  dbus-send --bus="$bus_adresse" --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId \
    >/dev/null 2>&1 && break
  kill -0 "$bus_pid" 2>/dev/null || { melde "the session bus ended early: $(cat "$lauf/bus.log")"; exit 2; }
  sleep 0.1
done

# ---- The run -----------------------------------------------------------------------------------
# The driver is a sanitizer build too: its own findings end it with a non-zero status. Nothing of the
# machine's session (its bus, its screen) is handed on; the program gets its own homes from the driver.
mkdir "$lauf/lauf"
grenze=$(awk "BEGIN { printf \"%d\", $minuten * 60 + 300 }")
env -u DISPLAY -u WAYLAND_DISPLAY -u SESSION_MANAGER \
  DBUS_SESSION_BUS_ADDRESS="$bus_adresse" \
  ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan-fremd.txt" \
  setpriv --pdeathsig KILL -- timeout --kill-after=30 "$grenze" \
  "$treiber" --ordner "$lauf/lauf" --minuten "$minuten" --programm "$(realpath "$programm")" \
  --grenze-ms "${DAUERLAUF_GRENZE_MS:-1000}" --clients "${DAUERLAUF_CLIENTS:-3}" &
treiber_pid=$!
wait "$treiber_pid"
status=$?
treiber_pid=""
[ "$status" -eq 124 ] && melde "the driver did not finish within $grenze s"
exit "$status"
