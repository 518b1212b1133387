#!/usr/bin/env bash
# Assembles the REU behaviour test into tests/reutest.prg (needs Debian's acme); with --check it
# only compares what the source assembles to with the committed program.
set -euo pipefail
cd "$(dirname "$0")"
out=../../tests/reutest.prg
if [ "${1:-}" = "--check" ]; then
  command -v acme >/dev/null || { echo "acme is not installed (tools/setup.sh installs it)" >&2; exit 1; }
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  cp reutest.a "$tmp"
  (cd "$tmp" && acme reutest.a)
  cmp "$tmp/reutest.prg" "$out" || { echo "$out is not what reutest.a assembles to: run $0" >&2; exit 1; }
  exit 0
fi
acme reutest.a
mv reutest.prg "$out"
