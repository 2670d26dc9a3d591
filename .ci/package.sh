#!/bin/sh
# Builds the Debian package in a fresh build directory (the "package" preset
# of CMakePresets.json) and lists what it holds; fails unless the three
# programs and the desktop entry are in it and it declares the shared
# libraries it needs.
#
#   .ci/package.sh [build dir]        (default: build-package)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-package"}

rm -rf "$build"
cmake -S "$root" --preset package -B "$build"
cmake --build "$build" -j2
(cd "$build" && cpack -G DEB)

deb=$(ls "$build"/vorna3_*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
for f in ./usr/bin/vorna3 ./usr/bin/vorna3-decode ./usr/bin/vorna3-archive \
  ./usr/share/applications/vorna3.desktop; do
  if ! printf '%s\n' "$contents" | grep -qx "$f"; then
    echo "package: $f is missing" >&2
    exit 1
  fi
done
if ! dpkg-deb --field "$deb" Depends | grep -q libqt6widgets6; then
  echo "package: Depends does not name the Qt libraries" >&2
  exit 1
fi
if ! dpkg-deb --field "$deb" Depends | grep -q libsqlite3; then
  echo "package: Depends does not name SQLite" >&2
  exit 1
fi
if ! dpkg-deb --field "$deb" Depends | grep -q libpq5; then
  echo "package: Depends does not name libpq (the team archive's PostgreSQL client)" >&2
  exit 1
fi
echo "package: $deb holds the three programs and the desktop entry"
