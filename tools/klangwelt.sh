#!/usr/bin/env bash
# A private desktop for one command: a session bus, a sound server with a null sink and a screen,
# each started here and stopped again on every way out. Nothing of the machine's own session (its
# bus, its sound server, its screen) is used or touched.
#
# Usage: tools/klangwelt.sh [--wayland] COMMAND [ARGS...]
#
# Without a switch the desktop is X11 with PulseAudio: a virtual screen (Xvfb), DISPLAY set. With
# --wayland it is Debian's default stack: a Wayland compositor without a screen (sway, headless), a
# tray (waybar's, a status-notifier host), and PipeWire (pipewire, wireplumber, pipewire-pulse) as
# the sound server; WAYLAND_DISPLAY and SWAYSOCK are set (absolute paths) and DISPLAY is not. sway
# refuses to run as root: run as root, the script gives it an unprivileged system user of its own
# ("klangwelt", made once with useradd); everything else runs as the caller.
#
# COMMAND runs with DBUS_SESSION_BUS_ADDRESS, PULSE_SERVER (unix:/.../native, also PipeWire's
# PulseAudio front), KLANGWELT_SENKE=klangwelt and KLANGWELT_OBERFLAECHE (x11 or wayland) set; the
# sink's monitor source is "klangwelt.monitor". KLANGWELT_PID and KLANGWELT_TON_STAND let it restart
# the sound server (see the end of this script). XDG_RUNTIME_DIR points at a private folder, so that
# no client finds the machine's own sockets there. The script exits with COMMAND's status; when a
# server does not come up it says which and shows its log.
set -uo pipefail

oberflaeche=x11
if [ "${1:-}" = --wayland ]; then
  oberflaeche=wayland
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: tools/klangwelt.sh [--wayland] COMMAND [ARGS...]" >&2
  exit 2
fi

senke=klangwelt
sway_benutzer=klangwelt # the compositor's own user when the script runs as root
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

werkzeuge=(dbus-daemon dbus-send pactl setpriv)
if [ "$oberflaeche" = x11 ]; then
  werkzeuge+=(pulseaudio Xvfb)
else
  werkzeuge+=(sway swaymsg waybar pipewire wireplumber pipewire-pulse)
fi
for werkzeug in "${werkzeuge[@]}"; do
  command -v "$werkzeug" >/dev/null || { melde "missing: $werkzeug (tools/install-deps.sh installs it)"; exit 1; }
done

# ---- The session bus -------------------------------------------------------------------------
bus_adresse=unix:path=$welt/bus
starte dbus-daemon --session --nofork --nopidfile --address="$bus_adresse" --print-address=1 \
  >"$welt/bus.adresse" 2>"$welt/bus.log"
bus_pid=${pids[-1]}

bus_bereit() {
  [ -s "$welt/bus.adresse" ] \
    && dbus-send --bus="$bus_adresse" --print-reply --dest=org.freedesktop.DBus / \
         org.freedesktop.DBus.GetId >/dev/null 2>&1
}

if [ "$oberflaeche" = x11 ]; then
  # ---- The virtual screen --------------------------------------------------------------------
  # -displayfd: the server picks a free display itself and writes its number once it accepts clients.
  starte Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$welt/display" 2>"$welt/xvfb.log"
  xvfb_pid=${pids[-1]}
else
  # ---- The compositor ------------------------------------------------------------------------
  # sway with its headless backend: one virtual output, no input devices, software rendering. Its
  # runtime folder (the Wayland and IPC sockets) belongs to the user it runs as; clients reach the
  # sockets by their absolute paths. Windows float at their own size, as on a stacking desktop, and
  # an activation request with a valid token focuses the window (sway's default only marks it urgent).
  sway_ordner=$welt/sway
  mkdir -p "$sway_ordner"
  cat >"$welt/sway.conf" <<EOF
output HEADLESS-1 resolution 1920x1200 position 0 0
xwayland disable
default_border none
default_floating_border none
for_window [shell="xdg_shell"] floating enable
focus_on_window_activation focus
EOF
  chmod 644 "$welt/sway.conf"
  als=()
  if [ "$(id -u)" -eq 0 ]; then
    if ! id "$sway_benutzer" >/dev/null 2>&1; then
      command -v useradd >/dev/null || { melde "missing: useradd (tools/install-deps.sh installs it)"; exit 1; }
      useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
        "$sway_benutzer" || { melde "could not make the compositor's user $sway_benutzer"; exit 1; }
    fi
    chown "$sway_benutzer:" "$sway_ordner"
    # The compositor's user passes through the private folder to its own, and reads its settings.
    chmod 711 "$welt"
    als=(--reuid="$sway_benutzer" --regid="$sway_benutzer" --clear-groups)
  fi
  chmod 700 "$sway_ordner"
  # One setpriv both changes the user and arms the death signal (a later change of user clears it).
  setpriv "${als[@]}" --pdeathsig KILL -- env -i PATH="$PATH" HOME="$sway_ordner" XDG_RUNTIME_DIR="$sway_ordner" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
    sway --config "$welt/sway.conf" >"$welt/sway.log" 2>&1 &
  pids+=("$!")
  sway_pid=${pids[-1]}
fi

warte "$bus_pid" "session bus (dbus-daemon)" "$welt/bus.log" bus_bereit
export DBUS_SESSION_BUS_ADDRESS=$bus_adresse

# ---- The sound server ------------------------------------------------------------------------
# A home and runtime folder of its own: the server keeps its state there and never sees the user's
# configuration. Clients never start a server of their own.
ton=$welt/ton
mkdir -p "$ton/heim" "$ton/laufzeit"
chmod 700 "$ton" "$ton/heim" "$ton/laufzeit"
printf 'autospawn = no\n' >"$ton/client.conf"
export PULSE_CLIENTCONFIG=$ton/client.conf
ton_umgebung=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$ton/heim" XDG_CONFIG_HOME="$ton/heim/.config"
              XDG_STATE_HOME="$ton/heim/.local/state" XDG_RUNTIME_DIR="$ton/laufzeit")

senke_da() { pactl list short sinks 2>/dev/null | grep -q "^[0-9]*[[:space:]]$senke[[:space:]]"; }

# Starts the sound server with the null sink as default and waits until it takes streams; again
# when the command asks for a restart (below).
starte_ton() {
  if [ "$oberflaeche" = x11 ]; then
    # PulseAudio without a default script: exactly the native protocol on our socket and the null
    # sink. Run as root it warns, and works all the same.
    cat >"$ton/start.pa" <<EOF
load-module module-native-protocol-unix socket=$ton/native auth-anonymous=1
load-module module-null-sink sink_name=$senke sink_properties=device.description=Klangwelt
set-default-sink $senke
EOF
    export PULSE_SERVER=unix:$ton/native
    export PULSE_COOKIE=$ton/heim/.config/pulse/cookie
    starte "${ton_umgebung[@]}" PULSE_RUNTIME_PATH="$ton/laufzeit" PULSE_STATE_PATH="$ton/heim/zustand" \
      pulseaudio -n -F "$ton/start.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
      --disallow-exit --realtime=no --high-priority=no --log-target=stderr 2>"$welt/pulse.log"
    pulse_pid=${pids[-1]}
    ton_bereit() { [ -S "$ton/native" ] && senke_da; }
    warte "$pulse_pid" "sound server (pulseaudio)" "$welt/pulse.log" ton_bereit
  else
    # PipeWire with its session manager (which links streams to sinks and keeps the default) and its
    # PulseAudio front, on our bus. The null sink is made through the front once it answers.
    starte "${ton_umgebung[@]}" pipewire >"$welt/pipewire.log" 2>&1
    pipewire_pid=${pids[-1]}
    pipewire_bereit() { [ -S "$ton/laufzeit/pipewire-0" ]; }
    warte "$pipewire_pid" "sound server (pipewire)" "$welt/pipewire.log" pipewire_bereit
    starte "${ton_umgebung[@]}" wireplumber >"$welt/wireplumber.log" 2>&1
    wireplumber_pid=${pids[-1]}
    starte "${ton_umgebung[@]}" pipewire-pulse >"$welt/pipewire-pulse.log" 2>&1
    pulse_pid=${pids[-1]}
    export PULSE_SERVER=unix:$ton/laufzeit/pulse/native
    front_bereit() { [ -S "$ton/laufzeit/pulse/native" ] && pactl info >/dev/null 2>&1; }
    warte "$pulse_pid" "PulseAudio front (pipewire-pulse)" "$welt/pipewire-pulse.log" front_bereit
    pactl load-module module-null-sink sink_name="$senke" sink_properties=device.description=Klangwelt \
      >/dev/null 2>"$welt/senke.log" || gescheitert "null sink" "pactl load-module failed" "$welt/senke.log"
    # The default sink lives in the session manager's settings: it holds once wireplumber is there.
    senke_vorgabe() {
      senke_da && pactl set-default-sink "$senke" 2>/dev/null && [ "$(pactl get-default-sink 2>/dev/null)" = "$senke" ]
    }
    warte "$wireplumber_pid" "session manager (wireplumber) with the null sink as default" "$welt/wireplumber.log" \
      senke_vorgabe
  fi
}

# Ends the sound server (its clients lose their streams, as when it crashes).
beende_ton() {
  beende "$pulse_pid"
  if [ "$oberflaeche" != x11 ]; then
    beende "$wireplumber_pid"
    beende "$pipewire_pid"
  fi
}

starte_ton

mkdir -p "$welt/laufzeit"
chmod 700 "$welt/laufzeit"

if [ "$oberflaeche" = x11 ]; then
  display_bereit() { grep -q '^[0-9][0-9]*$' "$welt/display" 2>/dev/null; }
  warte "$xvfb_pid" "virtual screen (Xvfb)" "$welt/xvfb.log" display_bereit
  export DISPLAY=:$(cat "$welt/display")
  unset WAYLAND_DISPLAY SWAYSOCK
else
  sway_bereit() {
    local s
    for s in "$sway_ordner"/wayland-[0-9]*; do
      [ -S "$s" ] && wayland_socket=$s
    done
    for s in "$sway_ordner"/sway-ipc.*.sock; do
      [ -S "$s" ] && sway_socket=$s
    done
    [ -n "${wayland_socket:-}" ] && [ -n "${sway_socket:-}" ] && swaymsg -s "$sway_socket" -t get_outputs >/dev/null 2>&1
  }
  warte "$sway_pid" "compositor (sway, headless)" "$welt/sway.log" sway_bereit
  export WAYLAND_DISPLAY=$wayland_socket SWAYSOCK=$sway_socket
  unset DISPLAY

  # ---- The tray ------------------------------------------------------------------------------
  # waybar with only its tray: it owns the status-notifier watcher and is the host that shows items.
  mkdir -p "$welt/waybar"
  cat >"$welt/waybar/config" <<'EOF'
{ "layer": "top", "position": "top", "height": 28, "modules-right": ["tray"], "tray": { "icon-size": 22, "spacing": 6 } }
EOF
  printf '* { font-family: sans-serif; font-size: 12px; }\nwindow#waybar { background: #202020; }\n' \
    >"$welt/waybar/style.css"
  starte env HOME="$welt/waybar" XDG_CONFIG_HOME="$welt/waybar" XDG_RUNTIME_DIR="$welt/laufzeit" \
    GDK_BACKEND=wayland NO_AT_BRIDGE=1 waybar --config "$welt/waybar/config" --style "$welt/waybar/style.css" \
    >"$welt/waybar.log" 2>&1
  waybar_pid=${pids[-1]}
  tray_bereit() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
      org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
      string:IsStatusNotifierHostRegistered 2>/dev/null | grep -q 'boolean true'
  }
  warte "$waybar_pid" "tray (waybar)" "$welt/waybar.log" tray_bereit
fi

export KLANGWELT_SENKE=$senke KLANGWELT_OBERFLAECHE=$oberflaeche
export XDG_RUNTIME_DIR=$welt/laufzeit
# The command may restart the sound server: SIGUSR1 to KLANGWELT_PID ends it and starts it again
# (with its null sink as default); the number in the file KLANGWELT_TON_STAND counts the restarts
# done and grows once the server takes streams again.
ton_stand=$welt/ton.stand
echo 0 >"$ton_stand"
export KLANGWELT_PID=$$ KLANGWELT_TON_STAND=$ton_stand
ton_neustart=0
trap 'ton_neustart=1' USR1

# ---- The command -----------------------------------------------------------------------------
# In the background, so that a TERM or Ctrl+C reaches the traps at once; they end it too.
"$@" &
befehl_pid=$!
while :; do
  wait "$befehl_pid"
  status=$?
  # A restart asked for interrupts the wait; the command runs on meanwhile.
  if [ "$ton_neustart" = 1 ] && kill -0 "$befehl_pid" 2>/dev/null; then
    ton_neustart=0
    beende_ton
    starte_ton
    echo $(($(cat "$ton_stand") + 1)) >"$ton_stand"
    continue
  fi
  break
done
befehl_pid=""
exit "$status"
