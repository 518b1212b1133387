#!/usr/bin/env bash
# Builds the console image build-nds/tevro.nds on a fresh Debian machine: installs the cross
# toolchain and desmume when missing, configures build-nds/ with the console toolchain, builds.
# ROM images packed onto the RAM disk: $TEVRO_ROM_DIR, else ../shared/roms when it exists.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/install_packages.sh

install_packages cmake make g++ $CONSOLE_PACKAGES

cmake -S . -B build-nds -DCMAKE_TOOLCHAIN_FILE=platform/nds/toolchain.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTEVRO_ROM_DIR="$(rom_directory)" >/dev/null
cmake --build build-nds -j"$(nproc)"
echo "Console image: build-nds/tevro.nds"
