#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Klangor need, and fetches the
# fonts the program embeds. Does nothing when all of it is there; uses sudo only when not run as root.
# With --benchmarks, also what only tools/benchmarks.sh needs.
set -euo pipefail
cd "$(dirname "$0")/.."

benchmarks=false
for argument in "$@"; do
  case $argument in
    --benchmarks) benchmarks=true ;;
    *) echo "usage: tools/install-deps.sh [--benchmarks]" >&2; exit 2 ;;
  esac
done

pakete=(
  # building; woff2 unpacks the embedded font to plain TrueType, fontconfig is read ahead at start
  cmake g++ ninja-build pkg-config qt6-base-dev qt6-base-dev-tools woff2 libfontconfig-dev
  # playback and tags, the record store
  libmpv-dev libtag1-dev libsqlite3-dev
  # running: the desktop platform plugins, the monospaced face and the fallback font, Qt's German
  # texts for its own dialogs
  qt6-qpa-plugins fonts-dejavu-core qt6-translations-l10n
  # testing: a private session bus and a client of it, a virtual screen, the MIME database compiler
  dbus xvfb xauth playerctl shared-mime-info
  # testing: a private sound server with a null sink whose monitor the end-to-end run records
  pulseaudio pulseaudio-utils
  # testing: a tray on the virtual screen, and clicks and keys sent to it
  trayer xdotool
  # testing on the default desktop stack: a Wayland compositor without a screen, its tray (a
  # status-notifier host) and screenshots, Qt's Wayland platform, a PipeWire sound server with its
  # session manager and PulseAudio front, the unprivileged user the compositor insists on, and the
  # Wayland client library and protocols for the run's own launcher stand-in (activation tokens)
  sway waybar grim qt6-wayland pipewire pipewire-bin wireplumber pipewire-pulse passwd
  libwayland-dev wayland-protocols
  # packaging: dpkg-shlibdeps for the package's library dependencies, file to find its binaries
  dpkg-dev file
)
if $benchmarks; then
  pakete+=(
    # benchmarks only: the command-line player whose CPU time playing a title is the reference for
    # ours and an MP3 encoder for that title (xdotool, which looks for our window, comes with testing)
    mpv lame
  )
fi

# The rounded face: Nunito (SIL Open Font License), Latin subset, the weights the surface uses. It
# comes from the npm registry as a pinned package whose tarball must match this checksum; the files
# land in a git-ignored folder that the build embeds as a resource.
schriften=third_party/schriften
nunito_paket=@fontsource/nunito
nunito_version=5.3.0
nunito_sha256=4d8e1fb4f4a40c125c7a302b21e5c6810b86569b60bac0fa0405c04380f4c77b
nunito_gewichte=(400 700 800 900)

schriften_da() {
  [ -s "$schriften/OFL.txt" ] || return 1
  for g in "${nunito_gewichte[@]}"; do
    [ -s "$schriften/nunito-latin-$g-normal.woff2" ] || return 1
  done
}

# npm fetches the package; it is installed from Debian only when the fonts are missing and no npm
# is there.
if ! schriften_da && ! command -v npm >/dev/null; then
  pakete+=(npm)
fi

fehlend=()
for p in "${pakete[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    fehlend+=("$p")
  fi
done
if [ ${#fehlend[@]} -gt 0 ]; then
  als_root=()
  [ "$(id -u)" -ne 0 ] && als_root=(sudo)
  echo "Installing: ${fehlend[*]}"
  "${als_root[@]}" apt-get update -qq
  "${als_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${fehlend[@]}"
fi

if ! schriften_da; then
  echo "Fetching fonts: $nunito_paket@$nunito_version"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  tarball=$(cd "$tmp" && npm pack --silent "$nunito_paket@$nunito_version" | tail -n 1)
  echo "$nunito_sha256  $tmp/$tarball" | sha256sum --check --quiet
  dateien=(package/LICENSE)
  for g in "${nunito_gewichte[@]}"; do
    dateien+=("package/files/nunito-latin-$g-normal.woff2")
  done
  tar -xzf "$tmp/$tarball" -C "$tmp" "${dateien[@]}"
  mkdir -p "$schriften"
  for g in "${nunito_gewichte[@]}"; do
    cp "$tmp/package/files/nunito-latin-$g-normal.woff2" "$schriften/"
  done
  cp "$tmp/package/LICENSE" "$schriften/OFL.txt"
fi
