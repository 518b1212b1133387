#!/usr/bin/env bash
# Assembles the built-in demo program into arm9/source/demo.prg (needs Debian's acme).
set -euo pipefail
cd "$(dirname "$0")"
acme demo.a
size=$(stat -c %s demo.prg)
[ "$size" -eq 10372 ] || { echo "demo.prg is $size bytes, 10372 needed" >&2; exit 1; }
mv demo.prg ../../arm9/source/demo.prg
