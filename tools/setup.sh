#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks (for the host build and the console image), then
# configures and builds Tevro in build/.
# ROM images to embed: $TEVRO_ROM_DIR, else ../shared/roms when it exists, else placeholders.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/install_packages.sh

install_packages cmake make g++ pkg-config python3 libgtest-dev libsdl2-dev libsamplerate0-dev zlib1g-dev clang \
  libclang-rt-14-dev acme xvfb xdotool dosfstools mtools $CONSOLE_PACKAGES

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVRO_ROM_DIR="$(rom_directory)" >/dev/null
cmake --build build -j"$(nproc)"
