#!/usr/bin/env bash
# Assembles the 6502 test program NAME.a of this folder into tests/NAME.prg (needs Debian's acme);
# with --check it only compares what the source assembles to with the committed program.
# Usage: assemble.sh NAME [--check]
set -euo pipefail
cd "$(dirname "$0")"
name=${1:?usage: assemble.sh NAME [--check]}
[ -f "$name.a" ] || { echo "no test program $name.a in $(pwd)" >&2; exit 1; }
out=../../tests/$name.prg
command -v acme >/dev/null || { echo "acme is not installed (tools/setup.sh installs it)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$name.a" "$tmp"
(cd "$tmp" && acme "$name.a")
if [ "${2:-}" = "--check" ]; then
  cmp "$tmp/$name.prg" "$out" || { echo "$out is not what $name.a assembles to: run $0 $name" >&2; exit 1; }
  exit 0
fi
mv "$tmp/$name.prg" "$out"
