#!/usr/bin/env bash
# Assembles the REU behaviour test into tests/reutest.prg (needs Debian's acme).
set -euo pipefail
cd "$(dirname "$0")"
acme reutest.a
mv reutest.prg ../../tests/reutest.prg
