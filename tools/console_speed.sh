#!/usr/bin/env bash
# Reports the C64 frames per console second in desmume with SkipFrames 1 and 2: READY, a BASIC
# loop, the built-in program, then each program FILE given (loaded, then RUN) and, with --disk,
# the 1541 processor loading NAME from the D64 image (packed onto the RAM disk of a second image,
# built in build-nds-speed/). Usage: tools/console_speed.sh [build-nds] [FILE.prg ...] [--disk IMAGE.d64 NAME]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-nds
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build="$1"
  shift
fi
workloads=(builtin)
disk_image=""
while [ $# -gt 0 ]; do
  if [ "$1" = "--disk" ]; then
    [ $# -ge 3 ] || { echo "console_speed.sh: --disk needs an image and a file name" >&2; exit 2; }
    [ -f "$2" ] || { echo "console_speed.sh: no disk image $2" >&2; exit 2; }
    disk_image=$(realpath "$2")
    workloads+=("disk:$3")
    shift 3
  else
    [ -f "$1" ] || { echo "console_speed.sh: no program file $1" >&2; exit 2; }
    workloads+=("prg:$(realpath "$1")")
    shift
  fi
done
[ -f "$build/tevro.nds" ] || { echo "console_speed.sh: no $build/tevro.nds (tools/console_build.sh)" >&2; exit 1; }

desmume=""
work=""
# desmume ignores SIGTERM
stop_desmume() {
  if [ -n "$desmume" ]; then
    kill -KILL "$desmume" 2>/dev/null || true
    wait "$desmume" 2>/dev/null || true
    desmume=""
  fi
}
trap 'stop_desmume; [ -z "$work" ] || rm -rf "$work"' EXIT

# The disk goes onto the RAM disk of an image of its own, built from the same configuration
speed_build="$build"
if [ -n "$disk_image" ]; then
  work=$(mktemp -d)
  cp -r rd/. "$work"
  cp "$disk_image" "$work/"
  rom_dir=$(grep '^TEVRO_ROM_DIR:' "$build/CMakeCache.txt" | cut -d= -f2-)
  speed_build=build-nds-speed
  cmake -S . -B "$speed_build" -DCMAKE_TOOLCHAIN_FILE=platform/nds/toolchain.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTEVRO_ROM_DIR="$rom_dir" -DTEVRO_RD_DIR="$work" >/dev/null
  cmake --build "$speed_build" --target tevro-nds -j8 >/dev/null
fi

for workload in "${workloads[@]}"; do
  image="$build"
  case "$workload" in disk:*) image="$speed_build" ;; esac
  for skip in 1 2; do
    port=$((20000 + ($$ + skip) % 10000))
    SDL_VIDEODRIVER=dummy /usr/games/desmume-cli --disable-sound --disable-limiter --arm9gdb="$port" \
      "$image/tevro.nds" >/dev/null 2>&1 &
    desmume=$!
    sleep 1
    TEVRO_GDB_PORT="$port" TEVRO_SKIP_FRAMES="$skip" TEVRO_WORKLOAD="$workload" \
      TEVRO_DISK_IMAGE="$(basename "${disk_image:-none}")" timeout 300 \
      gdb-multiarch -nx -batch -x tools/console_speed.py "$image/tevro9.elf" 2>&1 | grep "^console speed"
    stop_desmume
  done
done
