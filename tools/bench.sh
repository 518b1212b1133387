#!/usr/bin/env bash
# Host speed of headless Tevro, as a table: host instructions per emulated second idle at READY
# with every frame drawn (callgrind; the difference of a long and a short run, so start-up drops
# out) and the frames per second of `tevro --headless --bench` (median of RUNS runs).
# Usage: tools/bench.sh [TEVRO [OLD_TEVRO]]   (default build/tevro). With OLD_TEVRO the two builds
# run alternately and the table compares them. Needs valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${RUNS:-5}"
short=500
long=1500
builds=("${1:-build/tevro}")
[ $# -ge 2 ] && builds+=("$2")
command -v valgrind >/dev/null || { echo "bench.sh: valgrind is missing" >&2; exit 1; }
for b in "${builds[@]}"; do
  [ -x "$b" ] || { echo "bench.sh: $b is not an executable" >&2; exit 1; }
done
card=$(mktemp -d)
trap 'rm -rf "$card"' EXIT
cp -r rd/. "$card"

# Instructions of the whole process (both programs' threads) over a run of N frames
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" --headless --rd "$card" --frames "$2" 2>&1 \
    | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
bench_fps() {
  "$1" --headless --rd "$card" --bench 2>&1 | sed -n 's/.*s: \([0-9.]*\) frames\/s.*/\1/p'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A per_second fps
for i in "${!builds[@]}"; do
  b=${builds[$i]}
  diff=$(( $(instructions "$b" $long) - $(instructions "$b" $short) ))
  # (long - short) frames at 50 frames per emulated second
  per_second[$i]=$(awk -v d="$diff" -v f=$((long - short)) 'BEGIN { printf "%.1f", d / (f / 50) / 1e6 }')
done
declare -A samples
for ((r = 0; r < runs; r++)); do
  for i in "${!builds[@]}"; do
    samples[$i]+="$(bench_fps "${builds[$i]}") "
  done
done
for i in "${!builds[@]}"; do
  fps[$i]=$(tr ' ' '\n' <<<"${samples[$i]}" | grep . | median)
done

printf '%-28s %22s %26s\n' build "M insns / emulated s" "--bench frames/s (median)"
for i in "${!builds[@]}"; do
  printf '%-28s %22s %26s\n' "${builds[$i]}" "${per_second[$i]}" "${fps[$i]}"
done
if [ ${#builds[@]} -eq 2 ]; then
  awk -v a="${per_second[1]}" -v b="${per_second[0]}" -v c="${fps[0]}" -v d="${fps[1]}" \
    'BEGIN { printf "%-28s %21.2fx %25.2fx\n", "speed-up, new over old", a / b, c / d }'
fi
