#!/usr/bin/env bash
# Checks a Klangor Debian package as a machine would receive it: its control fields, its files (the
# program, the menu entry, the icon, the MIME package and nothing of the build), that the program
# unpacked from it answers --version with the name and version of this checkout's CMakeLists.txt,
# and that apt knows every package it depends on. Names the first check that fails.
# Usage: tools/paket-pruefen.sh build/paket/klangor_VERSION_ARCH.deb   (exit 0: all checks passed)
set -euo pipefail

scheitere() {
  echo "paket-pruefen: FAILED: $*" >&2
  exit 1
}

[ $# -eq 1 ] || { echo "usage: tools/paket-pruefen.sh PACKAGE.deb" >&2; exit 2; }
deb=$(realpath -e -- "$1" 2>/dev/null) || scheitere "package file: $1 does not exist"
quelle=$(cd "$(dirname "$0")/.." && pwd)
for werkzeug in dpkg-deb apt-cache; do
  command -v "$werkzeug" >/dev/null || scheitere "tools: $werkzeug is missing"
done

# Name and version as the project states them.
projekt=$(sed -nE 's/^project\(([A-Za-z0-9_]+) VERSION ([0-9.]+).*/\1 \2/p' "$quelle/CMakeLists.txt")
[ -n "$projekt" ] || scheitere "project version: none in $quelle/CMakeLists.txt"
version=${projekt#* }

wurzel=$(mktemp -d)
trap 'rm -rf "$wurzel"' EXIT
trap 'exit 130' INT TERM HUP

# Control fields.
dpkg-deb --info "$deb" >/dev/null 2>&1 || scheitere "package format: dpkg-deb cannot read $deb"
feld() { dpkg-deb --field "$deb" "$1"; }
[ "$(feld Package)" = klangor ] || scheitere "control: Package is '$(feld Package)', not klangor"
[ "$(feld Version)" = "$version" ] || scheitere "control: Version is '$(feld Version)', not $version"
[ "$(feld Architecture)" = "$(dpkg --print-architecture)" ] ||
  scheitere "control: Architecture is '$(feld Architecture)', not $(dpkg --print-architecture)"
[ "$(feld Section)" = sound ] || scheitere "control: Section is '$(feld Section)', not sound"
[ -n "$(feld Maintainer)" ] || scheitere "control: no Maintainer"
[ -n "$(feld Description)" ] || scheitere "control: no Description"

# Files.
dpkg-deb --extract "$deb" "$wurzel" || scheitere "unpack: dpkg-deb --extract failed"
programm=$wurzel/usr/bin/klangor
desktop=$wurzel/usr/share/applications/klangor.desktop
mime=$wurzel/usr/share/mime/packages/klangor.xml
[ -x "$programm" ] || scheitere "files: usr/bin/klangor missing or not executable"
[ -f "$desktop" ] || scheitere "files: usr/share/applications/klangor.desktop missing"
[ -f "$wurzel/usr/share/icons/hicolor/scalable/apps/klangor.svg" ] ||
  scheitere "files: usr/share/icons/hicolor/scalable/apps/klangor.svg missing"
[ -f "$mime" ] || scheitere "files: usr/share/mime/packages/klangor.xml missing"
fremd=$(find "$wurzel" -mindepth 1 -maxdepth 1 ! -name usr -printf '%f ')
[ -z "$fremd" ] || scheitere "files: outside usr/: $fremd"
# The program is the only binary: no tests, benchmarks or libraries of the build.
while IFS= read -r -d '' datei; do
  if [ "$(head -c 4 "$datei" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] && [ "$datei" != "$programm" ]; then
    scheitere "files: unexpected binary ${datei#"$wurzel"/}"
  fi
done < <(find "$wurzel" -type f -print0)
treffer=$(grep -rlF -- "$quelle" "$wurzel" || true)
[ -z "$treffer" ] || scheitere "build paths: $quelle appears in ${treffer//$wurzel\//}"

# The program from the package, where the desktop part could not start: no display, no session
# bus, a home folder that cannot hold anything.
ausgabe=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
              -u XDG_RUNTIME_DIR HOME=/dev/null timeout 30 "$programm" --version 2>&1) ||
  scheitere "program: usr/bin/klangor --version exited with $? ($ausgabe)"
[ "$ausgabe" = "$projekt" ] || scheitere "program: usr/bin/klangor --version printed '$ausgabe', not '$projekt'"

# The menu entry opens every type the MIME package defines, with the package's icon.
typen=$(sed -nE 's/.*<mime-type type="([^"]+)".*/\1/p' "$mime")
[ -n "$typen" ] || scheitere "MIME package: no type defined"
genannt=$(sed -n 's/^MimeType=//p' "$desktop")
for typ in $typen; do
  [[ ";$genannt" == *";$typ;"* ]] || scheitere "menu entry: MimeType lacks $typ"
done
grep -qx 'Icon=klangor' "$desktop" || scheitere "menu entry: Icon is not klangor"
grep -qx 'Exec=klangor %U' "$desktop" || scheitere "menu entry: Exec is not 'klangor %U'"
if command -v update-mime-database >/dev/null; then
  mkdir -p "$wurzel/mime-db/packages"
  cp "$mime" "$wurzel/mime-db/packages/"
  update-mime-database "$wurzel/mime-db" >/dev/null 2>&1 || scheitere "MIME package: update-mime-database failed"
  for typ in $typen; do
    grep -q ":$typ:" "$wurzel/mime-db/globs2" 2>/dev/null ||
      scheitere "MIME package: update-mime-database gives $typ no file name pattern"
  done
fi

# Dependencies: apt knows each one (at least one choice of an alternative), the ones found by
# dpkg-shlibdeps are there, and so are those the program loads at run time.
depends=$(feld Depends)
for paket in qt6-qpa-plugins fonts-dejavu-core libmpv2 qt6-translations-l10n libqt6widgets6; do
  [[ ", $depends," == *", $paket"[\ ,]* ]] || scheitere "dependencies: Depends lacks $paket ($depends)"
done
IFS=',' read -r -a gruppen <<<"$depends"
for gruppe in "${gruppen[@]}"; do
  bekannt=
  IFS='|' read -r -a wahl <<<"$gruppe"
  for w in "${wahl[@]}"; do
    name=$(sed -E 's/\(.*\)//; s/:any//; s/[[:space:]]//g' <<<"$w")
    if apt-cache show --no-all-versions "$name" >/dev/null 2>&1; then
      bekannt=ja
      break
    fi
  done
  [ -n "$bekannt" ] || scheitere "dependencies: apt knows no package for '${gruppe# }'"
done

echo "paket-pruefen: OK: $deb ($ausgabe)"
