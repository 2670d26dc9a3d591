#!/usr/bin/env bash
# Installs what this machine lacks (Debian 12, apt-get) and builds everything
# into build/ (the "release" preset of CMakePresets.json). Quick when
# everything is already there.
#
#   VORNA3_CMAKE_ARGS="-DVORNA3_WERROR=ON" tools/setup.sh   (extra CMake options)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build qt6-base-dev qt6-base-dev-tools qt6-charts-dev
  qt6-serialport-dev qt6-svg-dev libgl-dev libsqlite3-dev sqlite3 libpq-dev postgresql
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
  xvfb xauth xdotool imagemagick socat fonts-dejavu-core fonts-liberation dpkg-dev file)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi

extra=()
[ -n "${VORNA3_CMAKE_ARGS:-}" ] && read -r -a extra <<<"$VORNA3_CMAKE_ARGS"
if [ ! -f build/CMakeCache.txt ] || ((${#extra[@]})); then
  cmake --preset release "${extra[@]}"
fi
cmake --build build -j"$(nproc)"
