#!/usr/bin/env bash
# Runs every benchmark of Klangor and ends with one table: each figure beside its reference measured
# in the same run, and their ratio (Klangor / reference, so below 1 Klangor takes less).
# Installs what is missing (with the packages only the benchmarks need), builds, makes the inputs in
# a temporary folder and removes it at the end. The benchmarks' own output goes to the screen as they
# run and to build/benchmarks.log. With BILDER, the pictures the benchmarks draw are kept there.
# Usage: bash tools/benchmarks.sh [BILDER]
set -euo pipefail
cd "$(dirname "$0")/.."
beginn=$SECONDS
bilder=${1:+$(realpath -m "$1")}

tools/install-deps.sh --benchmarks
# Two build jobs unless the caller asks for another number.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
tools/build.sh -DKLANGOR_BENCH=ON
b=$PWD/build/bench
log=$PWD/build/benchmarks.log
cache() { sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt; }
bauart="$(cache CMAKE_BUILD_TYPE), sanitizers $(cache KLANGOR_SANITIZE)"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
behalten=${bilder:+ja}
bilder=${bilder:-$tmp/bilder}
mkdir -p "$bilder"

# Every benchmark in a world of its own: a temporary home with its settings and caches, no launch
# switches from the calling shell, no bus of the machine (those that need one get their own), Qt
# without a screen.
export HOME=$tmp/heim
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$HOME/laufzeit
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset KLANGOR_TESTORDNER KLANGOR_TESTNAME KLANGOR_AUTOSTART KLANGOR_STUMM KLANGOR_PROBE KLANGOR_AUTO
unset KLANGOR_SCHRITTE DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=offscreen

figuren=$tmp/figuren
: >"$figuren"
: >"$log"
gescheitert=()

# Runs one step: NAME, then the command. Its output is shown indented and logged; its figure lines
# are collected. A failing step is noted and the run goes on.
lauf() {
  local name=$1 t0=$SECONDS status
  shift
  echo "== $name: ${*/#$PWD\//}" | tee -a "$log"
  set +e
  "$@" 2>&1 | tee -a "$log" | awk -F'\t' -v figuren="$figuren" '
    $1 == "FIGUR" { print >>figuren; next }
    { print "   " $0; fflush() }'
  status=${PIPESTATUS[0]}
  set -e
  echo "   ($((SECONDS - t0)) s)"
  if [ "$status" -ne 0 ]; then
    echo "   FAILED with exit status $status" | tee -a "$log"
    gescheitert+=("$name")
  fi
}

# ---- Inputs ------------------------------------------------------------------------------------
lauf "input: a tree of 50,000 files" bench/baum-erzeugen.sh "$tmp/baum"
lauf "input: 50,000 files in 5,000 folders" bench/baum-erzeugen.sh "$tmp/baum-5000" 1250
lauf "input: 200,000 files, 100 in each first-level folder" bench/baum-erzeugen.sh "$tmp/baum-200000" 2000 200000
lauf "input: 2,000 tagged MP3 files" "$b/klangor-tags" --erzeugen "$tmp/tags" 2000
lauf "input: 2,000 files of mixed formats" "$b/klangor-tags" --gemischt "$tmp/tags-gemischt" 2000
lauf "input: a title of 100 s" bench/klangor-abspielen.sh --erzeugen "$tmp/titel/Messton.mp3" 100

# ---- Benchmarks --------------------------------------------------------------------------------
# Reading is quick and the machine is noisy: more rounds than the default five.
lauf lesen "$b/klangor-lesen" "$tmp/baum" 15
lauf wache "$b/klangor-wache" "$tmp/baum-5000"
lauf tags "$b/klangor-tags" "$tmp/tags"
lauf tags-gemischt "$b/klangor-tags" "$tmp/tags-gemischt"
lauf tagsjson "$b/klangor-tagsjson"
lauf start "$b/klangor-start"
lauf mpris dbus-run-session -- "$b/klangor-mpris" 50000
lauf gross dbus-run-session -- "$b/klangor-gross" "$tmp/baum-200000"
if [ -n "$behalten" ]; then
  lauf cover "$b/klangor-cover" --ablegen "$bilder/cover"
else
  lauf cover "$b/klangor-cover"
fi
lauf liste "$b/klangor-liste"
[ -n "$behalten" ] && lauf "liste (pictures)" "$b/klangor-liste" --bilder "$bilder/liste"
lauf suche "$b/klangor-suche"
lauf auto "$b/klangor-auto"
lauf zeichnen "$b/klangor-zeichnen"
# Start-up is timed at a real X server, the first sound at a real sound server's sink.
lauf fenster bash tools/klangwelt.sh "$b/klangor-fenster"
lauf klang bash tools/klangwelt.sh "$b/klangor-klang" build/src/klangor "$tmp/titel/Messton.mp3"
lauf knoepfe "$b/klangor-knoepfe" "$bilder/knoepfe"
lauf muster "$b/klangor-muster" "$bilder/muster"
lauf abspielen bash tools/klangwelt.sh bash bench/klangor-abspielen.sh build/src/klangor "$tmp/titel/Messton.mp3"

# ---- The table ---------------------------------------------------------------------------------
dauer=$((SECONDS - beginn))
{
  echo
  echo "Klangor benchmarks, $(date '+%Y-%m-%d %H:%M'), commit $(git rev-parse --short HEAD 2>/dev/null || echo '?')"
  echo "machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc) cores; build: $bauart"
  echo "whole run: $((dauer / 60)) min $((dauer % 60)) s; ratio = Klangor / reference"
  echo
  awk -F'\t' '
    function zahl(v, a) {
      a = v < 0 ? -v : v
      if (a >= 1000) return sprintf("%.0f", v)
      if (a >= 100) return sprintf("%.1f", v)
      if (a >= 10) return sprintf("%.2f", v)
      if (a >= 0.1) return sprintf("%.3f", v)
      return sprintf("%.2g", v)
    }
    function breiter(i, text) { if (length(text) > w[i]) w[i] = length(text) }
    {
      n++
      z[n, 1] = $2
      z[n, 2] = zahl($3) " " $5
      z[n, 3] = zahl($4) " " $5
      z[n, 4] = $4 > 0 ? ($3 / $4 >= 100 ? sprintf("%.0f", $3 / $4) : sprintf("%.2f", $3 / $4)) : "-"
      if ($7 != "") z[n, 4] = z[n, 4] " (aim <= " $7 ($4 > 0 && $3 / $4 > $7 ? ": OVER)" : ")")
      z[n, 5] = $6
      for (i = 1; i <= 5; i++) breiter(i, z[n, i])
    }
    END {
      split("figure|Klangor|reference|ratio|the reference", kopf, "|")
      for (i = 1; i <= 5; i++) breiter(i, kopf[i])
      format = "%-" w[1] "s | %" w[2] "s | %" w[3] "s | %-" w[4] "s | %s\n"
      printf format, kopf[1], kopf[2], kopf[3], kopf[4], kopf[5]
      linie = ""
      for (i = 1; i <= w[1] + w[2] + w[3] + w[4] + w[5] + 12; i++) linie = linie "-"
      print linie
      for (j = 1; j <= n; j++) printf format, z[j, 1], z[j, 2], z[j, 3], z[j, 4], z[j, 5]
    }' "$figuren"
  [ -n "$behalten" ] && echo && echo "pictures: $bilder"
  if [ ${#gescheitert[@]} -gt 0 ]; then
    echo
    echo "FAILED: ${gescheitert[*]} (see $log)"
  fi
} | tee -a "$log"
[ ${#gescheitert[@]} -eq 0 ]
