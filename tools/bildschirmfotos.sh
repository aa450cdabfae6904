#!/usr/bin/env bash
# Screenshots of the real program in a virtual screen: the main screen in its three arrangements at
# a small and a large window, the settings page, the cover preview and the head-unit window.
# Usage: tools/bildschirmfotos.sh OUTDIR   (after a build; needs xvfb, xdotool and ffmpeg)
set -euo pipefail
cd "$(dirname "$0")/.."
ziel=$(realpath -m "${1:?usage: tools/bildschirmfotos.sh OUTDIR}")
mkdir -p "$ziel"
programm=$PWD/build/src/klangor
for werkzeug in xvfb-run xdotool ffmpeg; do
  command -v "$werkzeug" >/dev/null || { echo "missing: $werkzeug" >&2; exit 1; }
done

# A small music folder with tags from the test fixtures.
musik=$(mktemp -d)
trap 'rm -rf "$musik"' EXIT
for liste in "Jazz am Abend" "Rock" "Hörspiele"; do
  mkdir -p "$musik/$liste"
  for i in 1 2 3 4 5 6; do cp tests/daten/sinus-3s.mp3 "$musik/$liste/0$i Titel Nummer $i.mp3"; done
done
cp tests/daten/id3v2-mit-bild.mp3 "$musik/Rock/00 Mit Bild.mp3"

# One shot: NAME WIDTH HEIGHT LIST(true|false) [ENV=VALUE...]
foto() {
  local name=$1 breite=$2 hoehe=$3 liste=$4
  shift 4
  local heim
  heim=$(mktemp -d)
  mkdir -p "$heim/.config/Klangor"
  printf '[General]\nlisteZeigen=%s\nlautstaerke=0.6\n' "$liste" > "$heim/.config/Klangor/Klangor.conf"
  xvfb-run -a -s "-screen 0 2600x1700x24" bash -c '
    "$@" &
    pid=$!
    for _ in $(seq 50); do
      fenster=$(xdotool search --name "^Klangor$" 2>/dev/null | head -1 || true)
      [ -n "$fenster" ] && break
      sleep 0.2
    done
    xdotool windowmove "$fenster" 0 0 windowsize "$fenster" '"$breite $hoehe"'
    sleep 2.5
    ffmpeg -loglevel error -y -f x11grab -video_size '"${breite}x${hoehe}"' -i "$DISPLAY" -frames:v 1 "'"$ziel/$name.png"'"
    kill $pid
  ' _ env HOME="$heim" XDG_CONFIG_HOME="$heim/.config" XDG_CACHE_HOME="$heim/.cache" \
      KLANGOR_TESTORDNER="$musik" KLANGOR_STUMM=1 "$@" "$programm" 2>/dev/null
  rm -rf "$heim"
  echo "$ziel/$name.png"
}

foto quer-klein 860 420 true KLANGOR_AUTOSTART=1
foto quer-gross 1800 1100 true KLANGOR_AUTOSTART=1
foto hochkant-klein 390 844 true KLANGOR_AUTOSTART=1
foto hochkant-gross 900 1600 true KLANGOR_AUTOSTART=1
foto allein-klein 320 300 false KLANGOR_AUTOSTART=1
foto allein-gross 1400 1000 false KLANGOR_AUTOSTART=1
foto leer 1180 820 true
foto einstellungen 1180 820 true KLANGOR_PROBE=einstellungen
foto einstellungen-schmal 390 700 true KLANGOR_PROBE=einstellungen
foto cover 900 1150 true KLANGOR_PROBE=cover
