#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, then configures and builds Tevro in build/.
# ROM images to embed: $TEVRO_ROM_DIR, else ../shared/roms when it exists, else placeholders.
set -euo pipefail
cd "$(dirname "$0")/.."

packages="cmake make g++ pkg-config libgtest-dev libsdl2-dev libsamplerate0-dev zlib1g-dev clang libclang-rt-14-dev dosfstools mtools"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
fi

rom_dir="${TEVRO_ROM_DIR:-}"
if [ -z "$rom_dir" ] && [ -d ../shared/roms ]; then
  rom_dir="$(cd ../shared/roms && pwd)"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVRO_ROM_DIR="$rom_dir" >/dev/null
cmake --build build -j"$(nproc)"
