#!/usr/bin/env bash
# What playing costs: the CPU time (user + system, all threads) of Klangor playing one title with its
# window shown, over SEKUNDEN once the sound has started, beside `mpv --no-video` playing the same
# file into the same sink over as long. Run inside the private desktop:
#
#   tools/klangwelt.sh bench/klangor-abspielen.sh KLANGOR TITEL [SEKUNDEN]   (default 60)
#   bench/klangor-abspielen.sh --erzeugen ZIEL.mp3 [SEKUNDEN]                 (default 75; needs lame)
#
# The second form makes the title: chords of sine tones, stereo, 44.1 kHz, as a 192 kbit/s MP3.
# Each player gets a home of its own; Klangor's music folder holds that one title and it starts
# playing by itself (KLANGOR_AUTOSTART). Sound counts as started once the player's stream into the
# sound server runs (not corked), for Klangor also once its MPRIS status says "Playing".
set -euo pipefail

# ---- Making the title --------------------------------------------------------------------------
if [ "${1:-}" = --erzeugen ]; then
  ziel=${2:?usage: $0 --erzeugen ZIEL.mp3 [SEKUNDEN]}
  sekunden=${3:-75}
  command -v lame >/dev/null || { echo "missing: lame (tools/install-deps.sh --benchmarks)" >&2; exit 1; }
  mkdir -p "$(dirname "$ziel")"
  # A phrase of four chords, 0.75 s each, each swelling from and back to silence (no clicks where
  # the phrase repeats); the right channel a little detuned, so that the two channels differ.
  perl -e '
    use strict; use warnings;
    my ($sekunden) = @ARGV;
    my $rate = 44100; my $laenge = 0.75; my $pi = 4 * atan2(1, 1);
    my @akkorde = ([220, 277.18, 329.63], [196, 246.94, 293.66], [174.61, 220, 261.63], [196, 246.94, 329.63]);
    my $phrase = "";
    for my $i (0 .. $rate * $laenge * @akkorde - 1) {
      my $t = $i / $rate;
      my $k = int($t / $laenge);
      my $huelle = sqrt(sin($pi * ($t - $k * $laenge) / $laenge));
      my ($l, $r) = (0, 0);
      for my $f (@{$akkorde[$k]}) {
        $l += sin(2 * $pi * $f * $t);
        $r += sin(2 * $pi * $f * 1.002 * $t + 0.5);
      }
      $phrase .= pack("s<s<", int(6000 * $huelle * $l), int(6000 * $huelle * $r));
    }
    my $mal = int(($sekunden + 2.999) / 3);
    print $phrase for 1 .. $mal;
  ' "$sekunden" |
    lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m j -b 192 \
      --tt "Messton" --ta "Klangor Messung" - "$ziel" 2>"$ziel.log" || { cat "$ziel.log" >&2; exit 1; }
  rm -f "$ziel.log" # lame warns about raw input with libsndfile; the input comes from a pipe
  echo "$ziel: $(stat -c %s "$ziel") bytes, $((($sekunden + 2) / 3 * 3)) s"
  exit 0
fi

# ---- Measuring ---------------------------------------------------------------------------------
klangor=$(realpath "${1:?usage: $0 KLANGOR TITEL [SEKUNDEN]}")
titel=$(realpath "${2:?usage: $0 KLANGOR TITEL [SEKUNDEN]}")
sekunden=${3:-60}
for v in DISPLAY PULSE_SERVER DBUS_SESSION_BUS_ADDRESS KLANGWELT_SENKE; do
  [ -n "${!v:-}" ] || { echo "$v is not set: run this inside tools/klangwelt.sh" >&2; exit 1; }
done
for werkzeug in mpv pactl dbus-send xdotool; do
  command -v "$werkzeug" >/dev/null || { echo "missing: $werkzeug (tools/install-deps.sh --benchmarks)" >&2; exit 1; }
done
frist=30 # seconds a player may take from its start to sound
hz=$(getconf CLK_TCK)

tmp=$(mktemp -d)
laufend=""
aufraeumen() {
  [ -n "$laufend" ] && beende "$laufend"
  rm -rf "$tmp"
}
trap aufraeumen EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Ends a player: TERM, then KILL when it is still there after a bounded wait.
beende() {
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  laufend=""
}

# utime + stime of the whole process (its threads, living and ended), in clock ticks.
cpu_ticks() {
  local stat felder
  stat=$(<"/proc/$1/stat")
  read -r -a felder <<<"${stat##*) }" # fields from the third on: the name may hold spaces
  echo $((felder[11] + felder[12]))
}

# Whether the process has a stream into the sound server that is not corked.
klingt() {
  LC_ALL=C pactl list sink-inputs 2>/dev/null | awk -v pid="$1" '
    /^Sink Input #/ { if (p == pid && c == "no") f = 1; p = ""; c = "" }
    /^[ \t]*Corked:/ { c = $2 }
    /application\.process\.id = / { p = $3; gsub(/"/, "", p) }
    END { if (p == pid && c == "no") f = 1; exit !f }'
}

mpris_spielt() {
  dbus-send --session --print-reply --reply-timeout=2000 --dest=org.mpris.MediaPlayer2.klangor \
    /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get \
    string:org.mpris.MediaPlayer2.Player string:PlaybackStatus 2>/dev/null | grep -q '"Playing"'
}

fenster_da() { xdotool search --onlyvisible --pid "$1" >/dev/null 2>&1; }

# Polls BEDINGUNG every 0.1 s until it holds; fails when the player ends or the deadline passes.
warte() {
  local pid=$1 was=$2 log=$3
  shift 3
  local ende=$((SECONDS + frist))
  until "$@"; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$SECONDS" -ge "$ende" ]; then
      echo "no $was within $frist s; the player's log:" >&2
      tail -n 20 "$log" >&2
      return 1
    fi
    sleep 0.1
  done
}

# Starts a player in a home of its own, waits for its sound, and sets `cpu` and `spanne` to its CPU
# seconds over the span and the span's length. NAME then the command; with "klangor" as NAME it also
# waits for the window and the MPRIS status.
messe() {
  local name=$1
  shift
  local heim=$tmp/heim-$name log=$tmp/$name.log
  mkdir -p "$heim/.config" "$heim/.cache" "$heim/.local/share" "$heim/.local/state"
  # The player gets KILL should this script die without cleaning up.
  setpriv --pdeathsig KILL -- env HOME="$heim" XDG_CONFIG_HOME="$heim/.config" XDG_CACHE_HOME="$heim/.cache" \
    XDG_DATA_HOME="$heim/.local/share" XDG_STATE_HOME="$heim/.local/state" "$@" </dev/null >"$log" 2>&1 &
  laufend=$!
  local pid=$laufend
  if [ "$name" = klangor ]; then
    warte "$pid" "window of Klangor" "$log" fenster_da "$pid"
    warte "$pid" "MPRIS status Playing" "$log" mpris_spielt
  fi
  warte "$pid" "sound from $name" "$log" klingt "$pid"
  local vorher nachher t0 t1
  t0=$EPOCHREALTIME
  vorher=$(cpu_ticks "$pid")
  # The span measured; waited for in the background, so that a signal ends the script at once.
  sleep "$sekunden" &
  wait $!
  nachher=$(cpu_ticks "$pid")
  t1=$EPOCHREALTIME
  # The span counts only if the title still plays at its end.
  if ! klingt "$pid" || { [ "$name" = klangor ] && ! mpris_spielt; }; then
    echo "$name no longer plays after $sekunden s; its log:" >&2
    tail -n 20 "$log" >&2
    return 1
  fi
  beende "$pid"
  cpu=$(awk -v t=$((nachher - vorher)) -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')
  spanne=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
}

musik=$tmp/musik
mkdir -p "$musik/Messung"
cp "$titel" "$musik/Messung/"
datei=$musik/Messung/$(basename "$titel")

messe mpv mpv --no-video "$datei"
mpv_s=$cpu mpv_spanne=$spanne
messe klangor env KLANGOR_TESTORDNER="$musik" KLANGOR_AUTOSTART=1 QT_QPA_PLATFORM=xcb "$klangor"
k_s=$cpu k_spanne=$spanne

echo "$(basename "$titel"), into the null sink $KLANGWELT_SENKE, CPU time (user + system, all threads):"
awk -v m="$mpv_s" -v ms="$mpv_spanne" -v k="$k_s" -v ks="$k_spanne" 'BEGIN {
  printf "  mpv --no-video:         %6.2f s in %.1f s (%.1f %% of one core)\n", m, ms, 100 * m / ms
  printf "  Klangor, window shown:  %6.2f s in %.1f s (%.1f %% of one core)\n", k, ks, 100 * k / ks
  if (m > 0) printf "  ratio: %.2f (target <= 1.5)\n", k / m
}'
printf 'FIGUR\t%s\t%s\t%s\t%s\t%s\t%s\n' "abspielen: CPU time playing $sekunden s, window shown" "$k_s" "$mpv_s" s \
  "mpv --no-video, same file and sink" 1.5
