#!/usr/bin/env bash
# The tray icon on a real tray, clicked the way a user does: Klangor is started on the private
# desktop of tools/klangwelt.sh, a tray (trayer) only after it, and its icon is clicked with xdotool.
#  - the icon shows in a tray that starts after the program;
#  - a left click brings the window forward (it gets the keyboard focus back from elsewhere);
#  - a right click opens the menu; choosing its first entry ("Klangor zeigen") closes it with the
#    window forward and the program running, its second ("Klangor beenden") ends the program with
#    exit status 0. (Qt gives the focus back to the window whenever a menu closes, so the first
#    entry's own effect cannot be told apart here; the program's tests check what it calls.)
#  - when the tray ends, the icon goes; when a tray starts again, the icon is back in it.
# Usage (inside tools/klangwelt.sh): tests/ende/tray.sh PROGRAM TESTDATA_FOLDER
set -uo pipefail

programm=$1
daten=$2
[ -n "${DISPLAY:-}" ] || { echo "tray: FAILED: no DISPLAY (run inside tools/klangwelt.sh)" >&2; exit 1; }

heim=$(mktemp -d "${TMPDIR:-/tmp}/klangor-tray-XXXXXX")
tray_pid=""
klangor_pid=""
aufraeumen() {
  for pid in $klangor_pid $tray_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$heim"
}
trap aufraeumen EXIT

scheitere() {
  echo "tray: FAILED: $*" >&2
  [ -s "$heim/klangor.log" ] && sed 's/^/  klangor: /' "$heim/klangor.log" | tail -n 20 >&2
  exit 1
}

# warte SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds or the time is up.
warte() {
  local frist=$(($1 * 10))
  shift
  for ((i = 0; i < frist; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

fokus() { xdotool getwindowfocus 2>/dev/null; }

# The window of the program whose geometry is WIDTHxHEIGHT ("" when there is none).
fenster_mit_groesse() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$klangor_pid" 2>/dev/null); do
    if xdotool getwindowgeometry "$w" 2>/dev/null | grep -q "Geometry: $1\$"; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# The program's visible windows other than the main window and the icon (its menu, once open).
andere_fenster() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$klangor_pid" 2>/dev/null); do
    [ "$w" != "$haupt" ] && [ "$w" != "$symbol" ] && echo "$w"
  done
}
menue_offen() { [ -n "$(andere_fenster)" ]; }
menue_zu() { [ -z "$(andere_fenster)" ]; }

# Ended: gone, or a zombie waiting for this script to collect its status.
beendet() { [ ! -e "/proc/$klangor_pid" ] || [ "$(awk '{print $3}' "/proc/$klangor_pid/stat" 2>/dev/null)" = Z ]; }

# A right click on the icon until the menu is open (a click while the last menu is still letting go
# of the pointer can go unseen): at most three clicks, two seconds each.
oeffne_menue() {
  local _
  for _ in 1 2 3; do
    xdotool mousemove --window "$symbol" 11 11 click 3
    warte 2 menue_offen && return 0
  done
  return 1
}

hat_fokus() { [ "$(fokus)" = "$haupt" ]; }
hat_keinen_fokus() { [ "$(fokus)" != "$haupt" ]; }

# starte_tray: a tray (trayer) in the top right corner; its window id in $tray_fenster.
starte_tray() {
  trayer --edge top --align right --widthtype request --height 24 --SetDockType false \
    --transparent false >"$heim/trayer.log" 2>&1 &
  tray_pid=$!
  warte 10 xdotool search --onlyvisible --class trayer >/dev/null || scheitere "the tray (trayer) did not come up: $(cat "$heim/trayer.log")"
  tray_fenster=$(xdotool search --onlyvisible --class trayer | head -n 1)
}

kein_symbol() { ! fenster_mit_groesse 22x22 >/dev/null; }

# ---- The program in a home of its own, then the tray ---------------------------------------------
mkdir -p "$heim/Musik/Liste" "$heim/.config" "$heim/.cache" "$heim/.local/share" "$heim/.local/state"
cp "$daten/sinus-3s.mp3" "$heim/Musik/Liste/"
HOME=$heim XDG_CONFIG_HOME=$heim/.config XDG_CACHE_HOME=$heim/.cache XDG_DATA_HOME=$heim/.local/share \
  XDG_STATE_HOME=$heim/.local/state KLANGOR_TESTORDNER=$heim/Musik KLANGOR_STUMM=1 \
  "$programm" >"$heim/klangor.log" 2>&1 &
klangor_pid=$!

# The main window opens at 1180 x 820 with the list. Without a tray there is no icon; the program
# has looked for a tray (0.3 s after its window) long before the tray comes.
warte 15 fenster_mit_groesse 1180x820 >/dev/null || scheitere "the main window did not appear"
haupt=$(fenster_mit_groesse 1180x820)
sleep 1.5
kein_symbol || scheitere "an icon window showed without a tray"

# The icon is a small square in the tray that came later.
starte_tray
warte 10 fenster_mit_groesse 22x22 >/dev/null || scheitere "no icon in a tray started after the program (the program's windows: $(xdotool search --pid "$klangor_pid" | tr '\n' ' '))"
symbol=$(fenster_mit_groesse 22x22)
echo "tray: the icon shows in a tray started after the program (window $symbol)"

# ---- A left click brings the window forward ------------------------------------------------------
xdotool windowfocus "$tray_fenster" 2>/dev/null
warte 5 hat_keinen_fokus || scheitere "the focus could not be moved away from the window"
xdotool mousemove --window "$symbol" 11 11 click 1
warte 5 hat_fokus || scheitere "a left click on the icon did not bring the window forward (focus: $(fokus))"
echo "tray: a left click brings the window forward"

# ---- The menu: "Klangor zeigen", then "Klangor beenden" ------------------------------------------
xdotool windowfocus "$tray_fenster" 2>/dev/null
warte 5 hat_keinen_fokus || scheitere "the focus could not be moved away from the window"
oeffne_menue || scheitere "a right click on the icon opened no menu"
xdotool key Down Return
warte 5 menue_zu || scheitere "the menu did not close after its first entry"
warte 5 hat_fokus || scheitere "after the menu's first entry (Klangor zeigen) the window is not forward"
beendet && scheitere "the menu's first entry ended the program"
echo "tray: the menu's first entry leaves the window forward"

# ---- The tray ends and starts again: the icon comes back --------------------------------------
kill "$tray_pid" && wait "$tray_pid" 2>/dev/null
tray_pid=""
warte 5 kein_symbol || scheitere "the icon stayed after the tray ended"
starte_tray
warte 10 fenster_mit_groesse 22x22 >/dev/null || scheitere "no icon in the tray started again"
symbol=$(fenster_mit_groesse 22x22)
echo "tray: the icon is back in a tray started again (window $symbol)"

oeffne_menue || scheitere "a right click on the icon opened no menu the second time"
xdotool key Down Down Return
warte 2 beendet || scheitere "the menu's second entry (Klangor beenden) did not end the program within 2 s"
wait "$klangor_pid"
status=$?
klangor_pid=""
[ "$status" -eq 0 ] || scheitere "the program ended with status $status"
echo "tray: the menu's second entry ends the program (status 0)"
