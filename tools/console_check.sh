#!/usr/bin/env bash
# Checks the console image's header (tools/nds_header_check.py), then boots the image in
# desmume without a display and checks it through desmume's gdb stub: BASIC banner and READY., PRINT 6*7 typed through the keyboard feed shows 42, the
# ARM7's sound refill requests are answered, and the file browser opened with L shows on the
# lower screen. Usage: tools/console_check.sh [build-nds]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-nds}"
image="$build/tevro.nds"
elf="$build/tevro9.elf"
desmume_cli=/usr/games/desmume-cli
for f in "$image" "$elf"; do
  [ -f "$f" ] || { echo "console check: $f missing (build it with tools/console_build.sh)" >&2; exit 1; }
done

python3 tools/nds_header_check.py "$image"

# A port of this run's own that nothing listens on yet, so parallel checks do not meet
port=$((20000 + $$ % 10000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
log="$(mktemp)"
out="$(mktemp)"
SDL_VIDEODRIVER=dummy "$desmume_cli" --disable-sound --disable-limiter --arm9gdb="$port" "$image" >"$log" 2>&1 &
desmume=$!
# desmume ignores SIGTERM
trap 'kill -KILL "$desmume" 2>/dev/null || true; wait "$desmume" 2>/dev/null || true; rm -f "$log" "$out"' EXIT

for _ in $(seq 50); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  kill -0 "$desmume" 2>/dev/null || { cat "$log" >&2; echo "console check: desmume ended" >&2; exit 1; }
  sleep 0.1
done

status=0
TEVRO_GDB_PORT="$port" timeout 60 gdb-multiarch -nx -batch -x tools/console_check.py "$elf" >"$out" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  grep "^console check" "$out"
else
  cat "$out"
  echo "console check: failed (status $status)" >&2
fi
exit "$status"
