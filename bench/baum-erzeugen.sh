#!/usr/bin/env bash
# Makes a music tree for the reading benchmark: 50,000 empty audio files in 500 first-level folders,
# part of them nested three deep, with non-audio files, dot files and cloud placeholders mixed in.
# With ORDNER, the 50,000 files are spread over that many first-level folders instead (each with its
# three nested ones: 1250 gives 5,000 folders); with DATEIEN, that many files instead of 50,000
# (2000 200000: 100 in each first-level folder).
# Usage: bench/baum-erzeugen.sh ZIEL [ORDNER [DATEIEN]]   (ZIEL must not exist yet)
set -euo pipefail
ziel=${1:?usage: $0 ZIEL [ORDNER [DATEIEN]]}
anzahl=${2:-500}
dateien=${3:-50000}
jeOrdner=$((dateien / anzahl))
oben=$((jeOrdner * 7 / 10))
if [ -e "$ziel" ]; then echo "$ziel exists already" >&2; exit 1; fi
mkdir -p "$ziel"
cd "$ziel"
liste=$(mktemp)
trap 'rm -f "$liste" "$liste.ordner" "$liste.dateien"' EXIT
endungen=(mp3 mp3 mp3 mp3 m4a flac wav MP3 aiff Flac)
{
  for ((o = 1; o <= anzahl; o++)); do
    ordner="Interpret $o – Album"
    [ $((o % 7)) -eq 0 ] && ordner="Ärzte $o"
    tief="$ordner/CD $((o % 3 + 1))/Teil 2/Bonus"
    printf '%s\0%s\0' "$ordner" "$tief" >&3
    for ((t = 1; t <= jeOrdner; t++)); do
      e=${endungen[$(( (o + t) % 10 ))]}
      if [ $t -le $oben ]; then
        printf '%s/%02d Titel %d.%s\0' "$ordner" "$t" "$t" "$e"
      else
        printf '%s/Track %d.%s\0' "$tief" "$t" "$e"
      fi
    done
    printf '%s/cover.jpg\0%s/notizen.txt\0%s/.DS_Store\0%s/._01 Titel 1.mp3\0' \
      "$ordner" "$ordner" "$ordner" "$ordner"
    printf '%s/.Wolke %d.mp3.icloud\0%s/.hidden.flac\0' "$ordner" "$o" "$tief"
  done
} 3> "$liste.ordner" > "$liste.dateien"
xargs -0 mkdir -p < "$liste.ordner"
xargs -0 touch < "$liste.dateien"
mkdir -p Jingles .versteckt
touch Jingles/jingle.mp3 .versteckt/x.mp3 "Intro.mp3" "liesmich.txt"
echo "$(find . -type f | wc -l) files in $(find . -mindepth 1 -maxdepth 1 -type d | wc -l) first-level folders"
