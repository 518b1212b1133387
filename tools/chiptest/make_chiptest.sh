#!/usr/bin/env bash
# Assembles the chip behaviour test into tests/chiptest.prg (needs Debian's acme); with --check it
# only compares what the source assembles to with the committed program.
set -euo pipefail
cd "$(dirname "$0")"
out=../../tests/chiptest.prg
if [ "${1:-}" = "--check" ]; then
  command -v acme >/dev/null || { echo "acme is not installed (tools/setup.sh installs it)" >&2; exit 1; }
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  cp chiptest.a "$tmp"
  (cd "$tmp" && acme chiptest.a)
  cmp "$tmp/chiptest.prg" "$out" || { echo "$out is not what chiptest.a assembles to: run $0" >&2; exit 1; }
  exit 0
fi
acme chiptest.a
mv chiptest.prg "$out"
