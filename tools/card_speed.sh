#!/usr/bin/env bash
# Reports the card's read and write speed in desmume, in KB per second of console time, for a
# D64-sized file (174,848 bytes) on FAT32 (512-byte and 4 KB clusters) and FAT16 (2 KB clusters)
# images made by mkfs.fat and mtools: read in 256-byte blocks (a seek and a read per block, as the
# drive reads sectors, with stdio's own buffer and with a 256-byte one), in 256-byte blocks
# without seeks and in one block; written as a new file in 256-byte blocks and in one block,
# fclose included. It builds the console build's target cardspeed-nds in the build directory.
# Usage: tools/card_speed.sh [build-nds]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-nds}"
[ -f "$build/CMakeCache.txt" ] || { echo "card speed: $build is not configured (run tools/console_build.sh)" >&2; exit 1; }
cmake --build "$build" --target cardspeed-nds >/dev/null
export MTOOLS_SKIP_CHECK=1

work="$(mktemp -d)"
. tools/desmume_gdb.sh
trap 'stop_desmume; rm -rf "$work"' EXIT

tools/make_d64.py "$work/bench.d64" "CARD SPEED" >/dev/null

# measure KIND KB MKFS-OPTIONS...: the benchmark image on a card of KB kilobytes formatted with
# the options (FAT32 needs 65,525 clusters: 4 KB ones take a card of 280 MB)
measure() {
  local kind="$1" size="$2" port=$((20000 + ($$ + RANDOM) % 10000)) status=0
  shift 2
  rm -f "$work/card.img"
  mkfs.fat -C "$@" -n TEVRO "$work/card.img" "$size" >/dev/null
  mmd -i "$work/card.img" ::/tevro
  mcopy -i "$work/card.img" "$work/bench.d64" ::/tevro/bench.d64
  local cluster
  cluster=$(minfo -i "$work/card.img" | sed -n 's/^cluster size: *\([0-9]*\) sectors.*/\1/p' | head -1)
  # --load-type=1: desmume patches the driver area only in an image loaded whole
  SDL_VIDEODRIVER=dummy /usr/games/desmume-cli --disable-sound --disable-limiter --load-type=1 \
    --arm9gdb="$port" --cflash-image="$work/card.img" "$build/cardspeed.nds" >"$work/desmume.log" 2>&1 &
  desmume=$!
  wait_for_gdb "$port" "$work/desmume.log"
  TEVRO_GDB_PORT="$port" TEVRO_CARD_KIND="$kind" timeout 120 gdb-multiarch -nx -batch \
    -x tools/card_speed.py "$build/cardspeed9.elf" >"$work/gdb.log" 2>&1 || status=$?
  stop_desmume
  if [ "$status" -ne 0 ] || ! grep -q "^card speed |" "$work/gdb.log"; then
    cat "$work/gdb.log" >&2
    echo "card speed ($kind): failed" >&2
    exit 1
  fi
  sed -n "s/^card speed | \(.*\)$/| \1 | $((cluster * 512)) |/p" "$work/gdb.log"
  sed -n "s/^card speed timer | //p" "$work/gdb.log" >>"$work/timer.log"
}

echo "| card   | run                    |     KB/s | console time | cluster bytes |"
echo "| ------ | ---------------------- | -------: | -----------: | ------------: |"
measure FAT32 40960 -F 32 -s 1
measure FAT32 286720 -F 32 -s 8
measure FAT16 40960 -F 16 -s 4
sed 's/^/timer check: /' "$work/timer.log"
