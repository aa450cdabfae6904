#!/usr/bin/env bash
# Installs what is missing, builds Klangor and makes its Debian package in build/paket/. The
# package's path is the only thing printed on standard output (deb=$(bash tools/paket.sh)); the
# build's messages go to standard error. Extra arguments go to CMake, as with tools/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh >&2
tools/build.sh "$@" >&2
ablage=$PWD/build/paket
rm -rf "$ablage"
mkdir -p "$ablage"
protokoll=$ablage/cpack.log
if ! (cd build && cpack -G DEB -B "$ablage") >"$protokoll" 2>&1; then
  cat "$protokoll" >&2
  exit 1
fi
# CPack's working tree and its log are no longer needed once the package is there.
rm -rf "$ablage/_CPack_Packages" "$protokoll"
pakete=("$ablage"/klangor_*.deb)
[ -f "${pakete[0]}" ] || { echo "no package in $ablage" >&2; exit 1; }
echo "${pakete[0]}"
