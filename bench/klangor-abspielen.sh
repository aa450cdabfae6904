#!/usr/bin/env bash
# What playing costs: the CPU time (user + system, all threads) of Klangor playing one title with its
# window shown, over SEKUNDEN once the sound has started, beside mpv playing the same file into the
# same sink over as long: `mpv --no-video --no-config` with the engine options Klangor sets, and
# `mpv --no-video` with mpv's own defaults. A fourth run is the plain way to do what Klangor does:
# the same mpv beside a bare Qt Widgets window of Klangor's size that shows a play time as Klangor's
# window does, a needle moved and the time rows repainted once a second, in one repaint
# (klangor-fenster-takt, from the build beside KLANGOR; left out when it is not built); its figure is
# the CPU time of the two processes together. The four run in turn, RUNDEN times (each in every place
# of the order), and the medians are compared. Run inside the private desktop:
#
#   tools/klangwelt.sh bench/klangor-abspielen.sh KLANGOR TITEL [SEKUNDEN [RUNDEN]]   (60 s, 5 rounds)
#   bench/klangor-abspielen.sh --erzeugen ZIEL.mp3 [SEKUNDEN]                          (default 75; needs lame)
#
# Beside the CPU time it counts how often Klangor's GUI thread wakes up (its voluntary context
# switches in /proc): over the same span while playing with the window shown, then for RUHE seconds
# (default 10) each paused and playing with the window minimised; over that last span it also takes
# Klangor's CPU time a second, set against that of mpv with the same options over its whole span;
# both from the threads' run time in nanoseconds (/proc/…/schedstat), since a span of 10 s holds too
# few clock ticks to tell a few per cent apart.
#
# The second form makes the title: chords of sine tones, stereo, 44.1 kHz, as a 192 kbit/s MP3.
# Each player gets a home of its own; Klangor's music folder holds that one title and it starts
# playing by itself (KLANGOR_AUTOSTART). Sound counts as started once the player's stream into the
# sound server runs (not corked), for Klangor also once its MPRIS status says "Playing".
#
# The engine's threads that talk to the sound server (its audio output and the sound server's client
# loop) take very different CPU time from one run to the next, up to three times as much, in Klangor
# and in mpv alike. So the script runs five rounds by default, and it splits Klangor's time into its
# own threads (the GUI thread and Qt's) and the engine's (libmpv's threads, named "mpv…", and the
# sound server client's): the first part is what Klangor adds to the engine.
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
klangor=$(realpath "${1:?usage: $0 KLANGOR TITEL [SEKUNDEN [RUNDEN]]}")
titel=$(realpath "${2:?usage: $0 KLANGOR TITEL [SEKUNDEN [RUNDEN]]}")
sekunden=${3:-60}
runden=${4:-5}
ruhe=${RUHE:-10}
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

# Clock ticks (utime + stime) of each living thread of PID, one line each: TID TICKS NAME.
faeden() {
  local t stat felder
  for t in /proc/"$1"/task/*; do
    stat=$(<"$t/stat") || continue
    read -r -a felder <<<"${stat##*) }"
    echo "${t##*/} $((felder[11] + felder[12])) $(<"$t/comm")"
  done
}

# utime + stime of the whole process (its threads, living and ended), in clock ticks.
cpu_ticks() {
  local stat felder
  stat=$(<"/proc/$1/stat")
  read -r -a felder <<<"${stat##*) }" # fields from the third on: the name may hold spaces
  echo $((felder[11] + felder[12]))
}

# Nanoseconds on a CPU (user + system) of the living threads of PID: exact where clock ticks are too
# coarse for a short span (a tick is 10 ms, and 10 s of playing take about 15 of them); a thread that
# ended is not in it, so it serves for spans in which none ends.
cpu_ns() {
  local t laufzeit rest summe=0
  for t in /proc/"$1"/task/*; do
    read -r laufzeit rest <"$t/schedstat" 2>/dev/null || continue
    summe=$((summe + laufzeit))
  done
  echo "$summe"
}

# How often the process's main thread (the GUI thread) went to sleep so far: each is one wake-up.
wecker() {
  awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/task/$1/status"
}

# Whether the process has a stream into the sound server that is not corked.
klingt() {
  LC_ALL=C pactl list sink-inputs 2>/dev/null | awk -v pid="$1" '
    /^Sink Input #/ { if (p == pid && c == "no") f = 1; p = ""; c = "" }
    /^[ \t]*Corked:/ { c = $2 }
    /application\.process\.id = / { p = $3; gsub(/"/, "", p) }
    END { if (p == pid && c == "no") f = 1; exit !f }'
}

mpris() {
  dbus-send --session --print-reply --reply-timeout=2000 --dest=org.mpris.MediaPlayer2.klangor \
    /org/mpris/MediaPlayer2 "$@" 2>/dev/null
}
mpris_status() {
  mpris org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:PlaybackStatus |
    grep -q "\"$1\""
}
mpris_spielt() { mpris_status Playing; }
mpris_pausiert() { mpris_status Paused; }

fenster_da() { xdotool search --onlyvisible --pid "$1" >/dev/null 2>&1; }
fenster_weg() { ! xdotool search --onlyvisible --pid "$1" >/dev/null 2>&1; }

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

# Waits SEKUNDEN in the background, so that a signal ends the script at once.
schlafe() {
  sleep "$1" &
  wait $!
}

# Wake-ups a second of the GUI thread of PID over SEKUNDEN.
weckrate() {
  local pid=$1 dauer=$2 vorher nachher t0 t1
  vorher=$(wecker "$pid")
  t0=$EPOCHREALTIME
  schlafe "$dauer"
  nachher=$(wecker "$pid")
  t1=$EPOCHREALTIME
  awk -v n=$((nachher - vorher)) -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", n / (b - a) }'
}

# Starts a player in a home of its own, waits for its sound, and sets `cpu` and `spanne` to its CPU
# seconds over the span and the span's length (with `dazu` set to the PID of another process, that
# one's CPU seconds over the same span are added). NAME then the command; with "klangor" as NAME it also
# waits for the window and the MPRIS status, sets `wach` to the GUI thread's wake-ups a second over
# the span, and then `wach_pause` and `wach_minimiert` to those while paused and while playing with
# the window minimised.
messe() {
  local name=$1
  shift
  local heim=$tmp/heim-$name log=$tmp/$name.log
  rm -rf "$heim"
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
  local vorher nachher t0 t1 w0 w1 f0 f1 n0 n1
  t0=$EPOCHREALTIME
  n0=$(cpu_ns "$pid")
  vorher=$(cpu_ticks "$pid")
  [ -n "${dazu:-}" ] && vorher=$((vorher + $(cpu_ticks "$dazu")))
  f0=$(faeden "$pid")
  w0=$(wecker "$pid")
  schlafe "$sekunden"
  nachher=$(cpu_ticks "$pid")
  [ -n "${dazu:-}" ] && nachher=$((nachher + $(cpu_ticks "$dazu")))
  f1=$(faeden "$pid")
  w1=$(wecker "$pid")
  n1=$(cpu_ns "$pid")
  t1=$EPOCHREALTIME
  # The span counts only if the title still plays at its end.
  if ! klingt "$pid" || { [ "$name" = klangor ] && ! mpris_spielt; }; then
    echo "$name no longer plays after $sekunden s; its log:" >&2
    tail -n 20 "$log" >&2
    return 1
  fi
  cpu=$(awk -v t=$((nachher - vorher)) -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')
  # The engine's share: its threads over the span (a thread that ended within it counts with its
  # ticks up to the first reading only, so the rest of the process takes what the split misses).
  motor=$(awk -v hz="$hz" 'NR == FNR { vor[$1] = $2; next }
    $3 ~ /^mpv/ || $3 == "threaded-ml" { s += $2 - ($1 in vor ? vor[$1] : 0) }
    END { printf "%.2f", s / hz }' <(echo "$f0") <(echo "$f1"))
  eigen=$(awk -v c="$cpu" -v m="$motor" 'BEGIN { printf "%.2f", c - m }')
  spanne=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
  rate=$(awk -v n=$((n1 - n0)) -v s="$spanne" 'BEGIN { printf "%.5f", n / 1e9 / s }')
  if [ "$name" = klangor ]; then
    wach=$(awk -v n=$((w1 - w0)) -v s="$spanne" 'BEGIN { printf "%.2f", n / s }')
    mpris org.mpris.MediaPlayer2.Player.Pause >/dev/null
    warte "$pid" "MPRIS status Paused" "$log" mpris_pausiert
    schlafe 1 # the pause's own repaints
    wach_pause=$(weckrate "$pid" "$ruhe")
    mpris org.mpris.MediaPlayer2.Player.Play >/dev/null
    warte "$pid" "MPRIS status Playing" "$log" mpris_spielt
    # What a window manager does to minimise a window, where the private desktop has none: it takes
    # the window off the screen (unmaps it).
    for w in $(xdotool search --onlyvisible --pid "$pid"); do xdotool windowunmap "$w"; done
    warte "$pid" "minimised window" "$log" fenster_weg "$pid"
    schlafe 1
    local m0 m1 u0 u1
    m0=$(cpu_ns "$pid")
    u0=$EPOCHREALTIME
    wach_minimiert=$(weckrate "$pid" "$ruhe")
    m1=$(cpu_ns "$pid")
    u1=$EPOCHREALTIME
    cpu_minimiert=$(awk -v n=$((m1 - m0)) -v a="$u0" -v b="$u1" 'BEGIN { printf "%.5f", n / 1e9 / (b - a) }')
    klingt "$pid" || { echo "Klangor no longer plays while minimised" >&2; return 1; }
  fi
  beende "$pid"
}

musik=$tmp/musik
mkdir -p "$musik/Messung"
cp "$titel" "$musik/Messung/"
datei=$musik/Messung/$(basename "$titel")

# The engine options Klangor's player sets (src/spieler/MedienSpielerStart.cpp), on mpv's command
# line, its loudness levelling's gain filter at 0 dB (MedienSpielerIntern.h) included: a title
# without gain tags plays through it too.
gleiche=(--no-config --no-terminal --load-scripts=no --load-stats-overlay=no --load-osd-console=no
  --load-auto-profiles=no --ytdl=no --osc=no --input-default-bindings=no --input-vo-keyboard=no --vid=no
  --vo=null --audio-display=no --cover-art-auto=no --sub-auto=no --audio-file-auto=no
  --resume-playback=no --keep-open=no --audio-client-name=Klangor --access-references=no
  --load-unsafe-playlists=no --gapless-audio=weak --prefetch-playlist=yes --replaygain=no
  '--af=@klangor-pegel:lavfi=[asetnsamples=n=1024:p=0,volume=volume=0.000dB]:o=[threads=1]'
  --ao=pulse,pipewire,alsa,null)

# The plain window beside mpv, when it is built.
takt=$(dirname "$klangor")/../bench/klangor-fenster-takt
sorten=4
if [ ! -x "$takt" ]; then
  echo "note: $takt is not built; the reference of mpv beside a plain window is left out" >&2
  sorten=3
fi
# The length of the title, for the plain window's time.
dauer=$(LC_ALL=C mpv --no-config --no-video --ao=null --end=0.01 --term-playing-msg='dauer ${=duration}' "$titel" \
  2>/dev/null | awk '/^dauer / { print int($2) }')
[[ "$dauer" =~ ^[0-9]+$ ]] || dauer=100

# Starts the plain window, waits until it is shown, and sets `dazu` to its PID.
starte_takt() {
  setpriv --pdeathsig KILL -- env QT_QPA_PLATFORM=xcb "$takt" "$dauer" </dev/null >"$tmp/takt.log" 2>&1 &
  dazu=$!
  warte "$dazu" "window of klangor-fenster-takt" "$tmp/takt.log" fenster_da "$dazu"
}
beende_takt() {
  kill -TERM "$dazu" 2>/dev/null || true
  wait "$dazu" 2>/dev/null || true
  dazu=""
}

declare -a k_cpu_mini=() g_rate=()
declare -a k_cpu=() g_cpu=() m_cpu=() t_cpu=() k_wach=() k_pause=() k_mini=() k_eigen=() k_motor=()
for ((r = 0; r < runden; r++)); do
  for ((i = 0; i < sorten; i++)); do
    case $(((r + i) % sorten)) in
    0)
      messe klangor env KLANGOR_TESTORDNER="$musik" KLANGOR_AUTOSTART=1 QT_QPA_PLATFORM=xcb "$klangor"
      k_cpu+=("$cpu") k_eigen+=("$eigen") k_motor+=("$motor")
      k_wach+=("$wach") k_pause+=("$wach_pause") k_mini+=("$wach_minimiert") k_cpu_mini+=("$cpu_minimiert")
      echo "  round $((r + 1)): Klangor $cpu s in $spanne s (its own threads $eigen s, the engine's $motor s), GUI thread $wach wake-ups/s (paused $wach_pause, minimised $wach_minimiert)"
      ;;
    1)
      messe mpv-gleich mpv --no-video "${gleiche[@]}" "$datei"
      g_cpu+=("$cpu") g_rate+=("$rate")
      echo "  round $((r + 1)): mpv --no-video --no-config, Klangor's options: $cpu s in $spanne s"
      ;;
    2)
      messe mpv mpv --no-video "$datei"
      m_cpu+=("$cpu")
      echo "  round $((r + 1)): mpv --no-video: $cpu s in $spanne s"
      ;;
    3)
      starte_takt
      messe mpv-takt mpv --no-video "${gleiche[@]}" "$datei"
      beende_takt
      t_cpu+=("$cpu")
      echo "  round $((r + 1)): mpv --no-video --no-config, Klangor's options, beside the plain window: $cpu s in $spanne s (both)"
      ;;
    esac
  done
done

median() { printf '%s\n' "$@" | sort -g | awk '{ w[NR] = $1 } END { print w[int((NR + 1) / 2)] }'; }
k=$(median "${k_cpu[@]}") g=$(median "${g_cpu[@]}") m=$(median "${m_cpu[@]}")
t=""
[ ${#t_cpu[@]} -gt 0 ] && t=$(median "${t_cpu[@]}")
kw=$(median "${k_wach[@]}") kp=$(median "${k_pause[@]}") km=$(median "${k_mini[@]}")
ke=$(median "${k_eigen[@]}") kmo=$(median "${k_motor[@]}")
kcm=$(median "${k_cpu_mini[@]}") gr=$(median "${g_rate[@]}")

echo "$(basename "$titel"), into the null sink $KLANGWELT_SENKE, median of $runden rounds in turn:"
awk -v k="$k" -v g="$g" -v m="$m" -v s="$sekunden" 'BEGIN {
  printf "  CPU time (user + system, all threads) over %d s of playing:\n", s
  printf "    Klangor, window shown:                       %6.2f s (%.1f %% of one core)\n", k, 100 * k / s
  printf "    mpv --no-video --no-config, same options:    %6.2f s (%.1f %% of one core)\n", g, 100 * g / s
  printf "    mpv --no-video, its defaults:                %6.2f s (%.1f %% of one core)\n", m, 100 * m / s
  if (g > 0) printf "    ratio to mpv with the same options: %.2f\n", k / g
}'
[ -n "$t" ] && awk -v k="$k" -v t="$t" -v g="$g" -v s="$sekunden" 'BEGIN {
  printf "    the same mpv beside a plain window showing the time: %6.2f s (%.1f %% of one core); ratio %.2f (target <= 1.0)\n", t, 100 * t / s, (t > 0 ? k / t : 0)
  # What showing the time costs at the least: that pair against the same mpv alone.
  if (g > 0) printf "    that pair against the same mpv alone: %.2f\n", t / g
}'
echo "    Klangor split: its own threads (GUI, Qt) $ke s, the engine's threads $kmo s (medians)"
awk -v k="$kcm" -v g="$gr" -v r="$ruhe" 'BEGIN {
  printf "  CPU time a second (run time of the threads), Klangor playing minimised (over %d s): %.5f s; mpv with the same options playing: %.5f s; ratio %.2f (target <= 1.0)\n", r, k, g, (g > 0 ? k / g : 0)
}'
echo "  Klangor's GUI thread, wake-ups a second (voluntary context switches):"
echo "    playing, window shown: $kw (target <= 3)   paused: $kp   playing, window minimised: $km (target: none)"
figur() { printf 'FIGUR\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@"; }
figur "abspielen: CPU time playing $sekunden s, window shown" "$k" "$g" s \
  "mpv --no-video --no-config, Klangor's engine options" ""
figur "abspielen: CPU time playing $sekunden s, window shown" "$k" "$m" s "mpv --no-video, mpv's defaults" ""
[ -n "$t" ] && figur "abspielen: CPU time playing $sekunden s, window shown" "$k" "$t" s \
  "that mpv + a plain Qt window showing the time (once a second)" 1
figur "abspielen: CPU time a second playing, window minimised ($ruhe s, threads' run time)" "$kcm" "$gr" s \
  "mpv --no-video --no-config, Klangor's engine options, over its $sekunden s" 1
figur "abspielen: CPU time playing $sekunden s, Klangor's own threads (GUI, Qt)" "$ke" "$k" s \
  "all of Klangor's threads (the rest is the engine's)" ""
# The wake-ups have no program to compare with: their reference is the most the GUI thread may wake.
figur "abspielen: GUI thread wake-ups/s, playing, window shown" "$kw" 3 "/s" "allowed: 3 a second" 1
figur "abspielen: GUI thread wake-ups/s, paused, window shown" "$kp" 3 "/s" "allowed: none (no timer runs); set against the 3 a second allowed playing" 0
figur "abspielen: GUI thread wake-ups/s, playing, minimised" "$km" 3 "/s" "allowed: none (no timer runs); set against the 3 a second allowed playing" 0
