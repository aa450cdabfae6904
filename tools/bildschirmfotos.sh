#!/usr/bin/env bash
# Screenshots of the real program in a virtual screen: the main screen in its three arrangements at
# small, odd and large window sizes, with the list shown and hidden, at display scale 1 and 1.5 (the
# sizes are the screen's pixels), the focus look after Tab, the settings page, the cover preview.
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

# One shot: NAME WIDTH HEIGHT LIST(true|false) [ENV=VALUE...]; keys in $tasten (xdotool names) are
# pressed in the window before the shot.
tasten=""
foto() {
  local name=$1 breite=$2 hoehe=$3 liste=$4
  shift 4
  local heim
  heim=$(mktemp -d)
  mkdir -p "$heim/.config/Klangor"
  # Repeat one title: its key shows the loop with the "1".
  printf '[General]\nlisteZeigen=%s\nlautstaerke=0.6\nwiederholen=2\n' "$liste" > "$heim/.config/Klangor/Klangor.conf"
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
    if [ -n "'"$tasten"'" ]; then
      xdotool windowfocus --sync "$fenster" key --delay 150 '"$tasten"'
      sleep 0.5
    fi
    ffmpeg -loglevel error -y -f x11grab -video_size '"${breite}x${hoehe}"' -i "$DISPLAY" -frames:v 1 "'"$ziel/$name.png"'"
    kill $pid
  ' _ env HOME="$heim" XDG_CONFIG_HOME="$heim/.config" XDG_CACHE_HOME="$heim/.cache" \
      KLANGOR_TESTORDNER="$musik" KLANGOR_STUMM=1 "$@" "$programm" 2>/dev/null
  rm -rf "$heim"
  echo "$ziel/$name.png"
}

# Every arrangement at a small, an odd and a large size, at scale 1 and 1.5.
for skala in 1 1.5; do
  k=${skala/./}
  z() { awk -v a="$1" -v s="$skala" 'BEGIN { printf "%d", a * s }'; }
  foto "x$k-quer-klein" "$(z 520)" "$(z 270)" true QT_SCALE_FACTOR=$skala KLANGOR_AUTOSTART=1
  foto "x$k-quer-schief" "$(z 1013)" "$(z 587)" true QT_SCALE_FACTOR=$skala KLANGOR_AUTOSTART=1
  foto "x$k-quer-gross" "$(z 1700)" "$(z 1040)" true QT_SCALE_FACTOR=$skala KLANGOR_AUTOSTART=1
  foto "x$k-hochkant-klein" "$(z 520)" "$(z 700)" true QT_SCALE_FACTOR=$skala KLANGOR_AUTOSTART=1
  foto "x$k-hochkant-schief" "$(z 611)" "$(z 977)" true QT_SCALE_FACTOR=$skala KLANGOR_AUTOSTART=1
  foto "x$k-allein-klein" "$(z 280)" "$(z 240)" false QT_SCALE_FACTOR=$skala KLANGOR_AUTOSTART=1
  foto "x$k-allein-schief" "$(z 800)" "$(z 500)" false QT_SCALE_FACTOR=$skala KLANGOR_AUTOSTART=1
  foto "x$k-allein-gross" "$(z 1700)" "$(z 1040)" false QT_SCALE_FACTOR=$skala KLANGOR_AUTOSTART=1
  foto "x$k-einstellungen" "$(z 700)" "$(z 820)" true QT_SCALE_FACTOR=$skala KLANGOR_PROBE=einstellungen
  tasten="Tab Tab Tab Tab"
  foto "x$k-fokus" "$(z 1013)" "$(z 587)" true QT_SCALE_FACTOR=$skala
  tasten=""
done
foto x1-hochkant-gross 900 1600 true KLANGOR_AUTOSTART=1
foto x1-leer 1180 820 true
leer=$(mktemp -d)
foto x1-keine-musik 1180 820 true KLANGOR_TESTORDNER="$leer"
rmdir "$leer"
foto x1-einstellungen-schmal 390 700 true KLANGOR_PROBE=einstellungen
foto x1-einstellungen-niedrig 700 330 true KLANGOR_PROBE=einstellungen
foto x1-cover 900 1150 true KLANGOR_PROBE=cover
