#!/usr/bin/env bash
# Reports the C64 frames per console second in desmume (READY, a BASIC loop, the built-in
# program) with SkipFrames 1 and 2. Usage: tools/console_speed.sh [build-nds]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-nds}"
desmume=""
# desmume ignores SIGTERM
stop_desmume() {
  if [ -n "$desmume" ]; then
    kill -KILL "$desmume" 2>/dev/null || true
    wait "$desmume" 2>/dev/null || true
    desmume=""
  fi
}
trap stop_desmume EXIT
for skip in 1 2; do
  port=$((20000 + ($$ + skip) % 10000))
  SDL_VIDEODRIVER=dummy /usr/games/desmume-cli --disable-sound --disable-limiter --arm9gdb="$port" \
    "$build/tevro.nds" >/dev/null 2>&1 &
  desmume=$!
  sleep 1
  TEVRO_GDB_PORT="$port" TEVRO_SKIP_FRAMES="$skip" timeout 300 \
    gdb-multiarch -nx -batch -x tools/console_speed.py "$build/tevro9.elf" 2>&1 | grep "^console speed"
  stop_desmume
done
