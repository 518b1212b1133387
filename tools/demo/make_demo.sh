#!/usr/bin/env bash
# Assembles the built-in demo program into arm9/source/demo.prg (needs Debian's acme); with --check
# it only compares what the source assembles to with the committed program. The program's size is
# BUILTIN_PRG_SIZE in arm9/source/C64.h, which the build reads too.
set -euo pipefail
cd "$(dirname "$0")"
out=../../arm9/source/demo.prg
size=$(sed -n 's/^const int BUILTIN_PRG_SIZE = \([0-9]*\);$/\1/p' ../../arm9/source/C64.h)
command -v acme >/dev/null || { echo "acme is not installed (tools/setup.sh installs it)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp demo.a "$tmp"
(cd "$tmp" && acme demo.a)
actual=$(stat -c %s "$tmp/demo.prg")
[ "$actual" -eq "$size" ] || { echo "demo.prg is $actual bytes, BUILTIN_PRG_SIZE is $size" >&2; exit 1; }
if [ "${1:-}" = "--check" ]; then
  cmp "$tmp/demo.prg" "$out" || { echo "$out is not what demo.a assembles to: run $0" >&2; exit 1; }
  exit 0
fi
mv "$tmp/demo.prg" "$out"
