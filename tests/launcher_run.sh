#!/usr/bin/env bash
# Headless runs of the whole console: with an empty memory card (the four ROM messages in
# order, linked-in images) and with the ROM files on the card (no messages); both exit 0 and
# write the screenshot.
set -u
tevro="$1"
roms="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$work/empty"
(cd "$work" && "$tevro" --headless --rd empty --frames 250 --screenshot 250:top:top.png) >"$work/out" 2>"$work/err" \
  || fail "run without ROM files exited $?"
[ -s "$work/top.png" ] || fail "no screenshot written"
expected="Basic ROM file (/rd/Basic ROM) not readable, using builtin.
Kernal ROM file (/rd/Kernal ROM) not readable, using builtin.
Char ROM file (/rd/Char ROM) not readable, using builtin.
1541 ROM file (/rd/1541 ROM) not readable, using builtin."
got=$(grep "ROM file" "$work/err")
[ "$got" = "$expected" ] || fail "ROM messages: $got"

mkdir "$work/full"
for f in "Basic ROM" "Kernal ROM" "Char ROM" "1541 ROM"; do
  cp "$roms/$f" "$work/full/$f" || fail "ROM image $roms/$f missing"
done
(cd "$work" && "$tevro" --headless --rd full --frames 250 --screenshot 250:both.png) >"$work/out" 2>"$work/err" \
  || fail "run with ROM files exited $?"
[ -s "$work/both.png" ] || fail "no screenshot written"
if grep -q "ROM file" "$work/err"; then fail "unexpected ROM message"; fi
echo "ok"
