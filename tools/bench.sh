#!/usr/bin/env bash
# Host speed of headless Tevro, as a table: host instructions per emulated second (callgrind; the
# difference of a long and a short run, so start-up drops out) and the frames per second of
# `tevro --headless --bench` (median of RUNS runs), for two workloads with every frame drawn:
# idle at READY, and the 1541 processor loading a 38000-byte file (the load lasts past both runs).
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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/idle" "$work/load"
cp -r rd/. "$work/idle"
cp -r rd/. "$work/load"
sed -i -e 's|^DrivePath8 = .*|DrivePath8 = /rd/bench.d64|' -e 's|^Emul1541Proc = .*|Emul1541Proc = TRUE|' \
  "$work/load/Tevro.fpr"
python3 tools/make_bench_disk.py "$work/load/bench.d64" 38000
printf '150 type LOAD"BIG",8,1\\n\n' >"$work/load.script"
# Per workload: the card, the script (or none), the short and the long run in frames
declare -A args=([idle]="--rd $work/idle" [load]="--rd $work/load --script $work/load.script")
declare -A short=([idle]=500 [load]=400) long=([idle]=1500 [load]=1400)
workloads=(idle load)

# Instructions of the whole process (both programs' threads) over a run of N frames
instructions() {
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" --headless ${args[$2]} --frames "$3" 2>&1 \
    | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
bench_fps() {
  # shellcheck disable=SC2086
  "$1" --headless ${args[$2]} --frames "${long[$2]}" --bench 2>&1 | sed -n 's/.*s: \([0-9.]*\) frames\/s.*/\1/p'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A per_second fps samples
for w in "${workloads[@]}"; do
  for i in "${!builds[@]}"; do
    b=${builds[$i]}
    diff=$(( $(instructions "$b" "$w" "${long[$w]}") - $(instructions "$b" "$w" "${short[$w]}") ))
    # (long - short) frames at 50 frames per emulated second
    per_second[$w,$i]=$(awk -v d="$diff" -v f=$((long[$w] - short[$w])) 'BEGIN { printf "%.1f", d / (f / 50) / 1e6 }')
  done
  for ((r = 0; r < runs; r++)); do
    for i in "${!builds[@]}"; do
      samples[$w,$i]+="$(bench_fps "${builds[$i]}" "$w") "
    done
  done
  for i in "${!builds[@]}"; do
    fps[$w,$i]=$(tr ' ' '\n' <<<"${samples[$w,$i]}" | grep . | median)
  done
done

printf '%-28s %-8s %22s %26s\n' build workload "M insns / emulated s" "--bench frames/s (median)"
for w in "${workloads[@]}"; do
  for i in "${!builds[@]}"; do
    printf '%-28s %-8s %22s %26s\n' "${builds[$i]}" "$w" "${per_second[$w,$i]}" "${fps[$w,$i]}"
  done
  if [ ${#builds[@]} -eq 2 ]; then
    awk -v a="${per_second[$w,1]}" -v b="${per_second[$w,0]}" -v c="${fps[$w,0]}" -v d="${fps[$w,1]}" -v w="$w" \
      'BEGIN { printf "%-28s %-8s %21.2fx %25.2fx\n", "speed-up, new over old", w, a / b, c / d }'
  fi
done
