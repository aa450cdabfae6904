#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Klangor need. Does nothing when
# all of them are there; uses sudo only when not run as root.
set -euo pipefail

pakete=(
  # building
  cmake g++ ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
  # playback and tags, the record store
  libmpv-dev libtag1-dev libsqlite3-dev
  # running: the desktop platform plugins, a fallback font
  qt6-qpa-plugins fonts-dejavu-core
  # testing: a private session bus, a virtual screen
  dbus xvfb xauth
)

fehlend=()
for p in "${pakete[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    fehlend+=("$p")
  fi
done
[ ${#fehlend[@]} -eq 0 ] && exit 0

als_root=()
[ "$(id -u)" -ne 0 ] && als_root=(sudo)
echo "Installing: ${fehlend[*]}"
"${als_root[@]}" apt-get update -qq
"${als_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${fehlend[@]}"
