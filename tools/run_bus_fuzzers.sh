#!/bin/sh
# Builds the bus fuzz targets with clang and runs each for a bounded time.
# Usage: tools/run_bus_fuzzers.sh [SECONDS_PER_TARGET] [BUILD_DIR]
# The ROM directory to embed comes from TEVRO_ROM_DIR (default: ../shared/roms).
set -eu
seconds=${1:-60}
src=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$src/build-fuzz}
roms=${TEVRO_ROM_DIR:-$src/../shared/roms}

CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVRO_ROM_DIR="$roms" >/dev/null
cmake --build "$build" -j8 --target bus_fuzzers

corpus=$build/fuzz-corpus
mkdir -p "$corpus/archive" "$corpus/execute_cmd"
"$build/tests/fuzz_seeds" "$corpus/archive" "$corpus/execute_cmd"

status=0
for target in archive execute_cmd; do
	echo "== fuzz_$target for ${seconds}s"
	"$build/tests/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
		-print_final_stats=1 -artifact_prefix="$build/fuzz_$target-" "$corpus/$target" || status=1
done
exit $status
