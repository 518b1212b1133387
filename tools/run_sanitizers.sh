#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UBSan in build-san/ and runs every test
# there (unit and end-to-end); any sanitizer report fails the run, and so does any warning. The
# build also checks the video chip's line records: every line is drawn a second time whole, and
# the first pixel that differs stops the test.
set -euo pipefail
cd "$(dirname "$0")/.."
rom_dir="${TEVRO_ROM_DIR:-}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -Werror"
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVRO_ROM_DIR="$rom_dir" -DTEVRO_VIC_CHECK_REDRAW=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-san -j"${TEVRO_JOBS:-$(nproc)}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir build-san --output-on-failure -j"${TEVRO_TEST_JOBS:-4}"
