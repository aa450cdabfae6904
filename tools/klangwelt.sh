#!/usr/bin/env bash
# A private desktop for one command: a session bus, a sound server with a null sink and a virtual
# screen, each started here and stopped again on every way out. Nothing of the machine's own
# session (its bus, its sound server, its screen) is used or touched.
#
# Usage: tools/klangwelt.sh COMMAND [ARGS...]
#
# COMMAND runs with DBUS_SESSION_BUS_ADDRESS, PULSE_SERVER (unix:/.../native), DISPLAY and
# KLANGWELT_SENKE=klangwelt set; the sink's monitor source is "klangwelt.monitor". XDG_RUNTIME_DIR
# points at a private folder, so that no client finds the machine's own sockets there. The script
# exits with COMMAND's status; when a server does not come up it says which and shows its log.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: tools/klangwelt.sh COMMAND [ARGS...]" >&2
  exit 2
fi

senke=klangwelt
frist_start=20   # seconds each server may take to come up
frist_ende=5     # seconds each process may take to end after TERM

welt=$(mktemp -d "${TMPDIR:-/tmp}/klangwelt-XXXXXX")
chmod 700 "$welt"
pids=()       # the servers, in the order started
befehl_pid=""

melde() { echo "klangwelt: $*" >&2; }

# Ends one process: TERM, then KILL when it is still there after the deadline.
beende() {
  local pid=$1 i
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null
  for ((i = 0; i < frist_ende * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    melde "process $pid did not end on TERM; killing it"
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  return 0
}

aufraeumen() {
  trap - EXIT INT TERM HUP
  [ -n "$befehl_pid" ] && beende "$befehl_pid"
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    beende "${pids[i]}"
  done
  rm -rf "$welt"
}
trap aufraeumen EXIT
trap 'aufraeumen; exit 130' INT
trap 'aufraeumen; exit 143' TERM
trap 'aufraeumen; exit 129' HUP

# Says that a server did not come up, with its log, and ends (the EXIT trap stops the others).
gescheitert() {
  local name=$1 grund=$2 log=$3
  melde "$name did not come up: $grund"
  if [ -s "$log" ]; then
    echo "---- $name log ----" >&2
    tail -n 40 "$log" >&2
    echo "----" >&2
  fi
  exit 1
}

# Starts a server in the background; it gets KILL should this script die without cleaning up.
starte() {
  setpriv --pdeathsig KILL -- "$@" &
  pids+=("$!")
}

# Polls `pruefe` every 0.1 s until it succeeds, the process `pid` is gone, or the deadline passes.
warte() {
  local pid=$1 name=$2 log=$3
  shift 3
  local i
  for ((i = 0; i < frist_start * 10; i++)); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || gescheitert "$name" "the process ended early" "$log"
    sleep 0.1
  done
  gescheitert "$name" "not ready after ${frist_start} s" "$log"
}

for werkzeug in dbus-daemon dbus-send pulseaudio pactl Xvfb setpriv; do
  command -v "$werkzeug" >/dev/null || { melde "missing: $werkzeug (tools/install-deps.sh installs it)"; exit 1; }
done

# ---- The session bus -------------------------------------------------------------------------
bus_adresse=unix:path=$welt/bus
starte dbus-daemon --session --nofork --nopidfile --address="$bus_adresse" --print-address=1 \
  >"$welt/bus.adresse" 2>"$welt/bus.log"
bus_pid=${pids[-1]}

# ---- The virtual screen ----------------------------------------------------------------------
# -displayfd: the server picks a free display itself and writes its number once it accepts clients.
starte Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$welt/display" 2>"$welt/xvfb.log"
xvfb_pid=${pids[-1]}

bus_bereit() {
  [ -s "$welt/bus.adresse" ] \
    && dbus-send --bus="$bus_adresse" --print-reply --dest=org.freedesktop.DBus / \
         org.freedesktop.DBus.GetId >/dev/null 2>&1
}
warte "$bus_pid" "session bus (dbus-daemon)" "$welt/bus.log" bus_bereit
export DBUS_SESSION_BUS_ADDRESS=$bus_adresse

# ---- The sound server ------------------------------------------------------------------------
# A home and runtime folder of its own: the server keeps its cookie and state there and never sees
# the user's configuration. No default script: it loads exactly the native protocol on our socket
# and the null sink. Run as root it warns, and works all the same.
ton=$welt/pulse
mkdir -p "$ton/heim" "$ton/laufzeit"
chmod 700 "$ton" "$ton/heim" "$ton/laufzeit"
cat >"$ton/start.pa" <<EOF
load-module module-native-protocol-unix socket=$ton/native auth-anonymous=1
load-module module-null-sink sink_name=$senke sink_properties=device.description=Klangwelt
set-default-sink $senke
EOF
# Clients never start a server of their own, and find the cookie here, not in the user's home.
printf 'autospawn = no\n' >"$ton/client.conf"
export PULSE_SERVER=unix:$ton/native
export PULSE_CLIENTCONFIG=$ton/client.conf
export PULSE_COOKIE=$ton/heim/.config/pulse/cookie
starte env -u DISPLAY HOME="$ton/heim" XDG_CONFIG_HOME="$ton/heim/.config" \
  XDG_RUNTIME_DIR="$ton/laufzeit" PULSE_RUNTIME_PATH="$ton/laufzeit" PULSE_STATE_PATH="$ton/heim/zustand" \
  pulseaudio -n -F "$ton/start.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
  --disallow-exit --realtime=no --high-priority=no --log-target=stderr 2>"$welt/pulse.log"
pulse_pid=${pids[-1]}

ton_bereit() {
  [ -S "$ton/native" ] && pactl list short sinks 2>/dev/null | grep -q "^[0-9]*[[:space:]]$senke[[:space:]]"
}
warte "$pulse_pid" "sound server (pulseaudio)" "$welt/pulse.log" ton_bereit

display_bereit() { grep -q '^[0-9][0-9]*$' "$welt/display" 2>/dev/null; }
warte "$xvfb_pid" "virtual screen (Xvfb)" "$welt/xvfb.log" display_bereit
export DISPLAY=:$(cat "$welt/display")

export KLANGWELT_SENKE=$senke
mkdir -p "$welt/laufzeit"
chmod 700 "$welt/laufzeit"
export XDG_RUNTIME_DIR=$welt/laufzeit
unset WAYLAND_DISPLAY

# ---- The command -----------------------------------------------------------------------------
# In the background, so that a TERM or Ctrl+C reaches the traps at once; they end it too.
"$@" &
befehl_pid=$!
wait "$befehl_pid"
status=$?
befehl_pid=""
exit "$status"
