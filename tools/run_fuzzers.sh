#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in build-fuzz/ and runs
# each for SECONDS seconds (default 60) from a fresh corpus; fails on any crash, hang or report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
rom_dir="${TEVRO_ROM_DIR:-}"
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVRO_ROM_DIR="$rom_dir" >/dev/null
cmake --build build-fuzz --target fuzzers -j"$(nproc)"
# Temporary card directories of the targets (each must remove its own)
leftovers() { ls -d /dev/shm/tevro-fuzz-* /tmp/tevro-fuzz-* /tmp/tevro-card-* 2>/dev/null | sort || true; }
status=0
for target in build-fuzz/tests/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  echo "== $name: ${seconds} s"
  before=$(leftovers)
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" >/dev/null 2>"build-fuzz/$name.log"; then
    echo "FAIL: $name (see build-fuzz/$name.log)"
    tail -40 "build-fuzz/$name.log"
    status=1
  fi
  left=$(comm -13 <(echo "$before") <(leftovers))
  if [ -n "$left" ]; then
    echo "FAIL: $name left temporary directories behind: $left"
    status=1
  fi
  grep -E "stat::number_of_executed_units" "build-fuzz/$name.log" || true
  rm -rf "$corpus"
done
exit $status
