#!/usr/bin/env bash
# Fills a folder with the start corpus for tags_lesen: every test fixture, each preceded by the byte
# that makes the fuzz target store it under its own extension (the index in the target's list).
set -euo pipefail
ziel=${1:?usage: tags_lesen_korpus.sh FOLDER}
daten="$(dirname "$0")/../tests/daten"
mkdir -p "$ziel"
i=0
for endung in mp3 m4a flac wav aiff caf aac ogg oga opus spx wv ape mpc wma tta m4b; do
    for datei in "$daten"/*."$endung"; do
        { printf "\\x$(printf %02x "$i")"; cat "$datei"; } >"$ziel/$(basename "$datei")"
    done
    i=$((i + 1))
done
