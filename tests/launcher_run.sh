#!/usr/bin/env bash
# Headless runs of the whole console: with an empty memory card (linked-in images: nothing said,
# the four ROM messages in order with --verbose), with some of the images (one line names the
# others) and with the ROM files on the card (no messages); they exit 0 and write the screenshot. Then the orderly end: a file left open on a disk image is complete on
# it after --frames and after SIGTERM; and a file on the command line that is no disk image
# or archive is refused with the reason.
set -u
tevro=$(realpath "$1")
roms="$2"
built_in="${3:-real}"   # the ROM images built in: real, or placeholders
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$work/empty"
(cd "$work" && "$tevro" --headless --rd empty --frames 250 --screenshot 250:top:top.png) >"$work/out" 2>"$work/err" \
  || fail "run without ROM files exited $?"
[ -s "$work/top.png" ] || fail "no screenshot written"
# With the real images built in, nothing to say about a card without any; with placeholders,
# one line says so
if [ "$built_in" = real ]; then
  if grep -q "ROM" "$work/err"; then fail "ROM message for an empty card: $(cat "$work/err")"; fi
else
  got=$(grep "ROM" "$work/err")
  [ "$got" = "tevro: Basic ROM, Kernal ROM, Char ROM, 1541 ROM missing or short on the memory card empty; the images built in are placeholders, so the C64 will not start" ] \
    || fail "ROM lines for an empty card with placeholders built in: $got"
fi
(cd "$work" && "$tevro" --headless --verbose --rd empty --frames 5) >"$work/out" 2>"$work/err" \
  || fail "verbose run without ROM files exited $?"
expected="Basic ROM file (/rd/Basic ROM) not readable, using builtin.
Kernal ROM file (/rd/Kernal ROM) not readable, using builtin.
Char ROM file (/rd/Char ROM) not readable, using builtin.
1541 ROM file (/rd/1541 ROM) not readable, using builtin."
got=$(grep "ROM file" "$work/err")
[ "$got" = "$expected" ] || fail "ROM messages with --verbose: $got"
# A card with some of the images: one line names the others
mkdir "$work/partial"
cp "$roms/Kernal ROM" "$work/partial/" || fail "ROM image $roms/Kernal ROM missing"
(cd "$work" && "$tevro" --headless --rd partial --frames 5) >"$work/out" 2>"$work/err" \
  || fail "run with one ROM file exited $?"
got=$(grep -c "ROM" "$work/err")
[ "$got" = 1 ] || fail "ROM lines for a card with one image: $(cat "$work/err")"
grep -q "tevro: Basic ROM, Char ROM, 1541 ROM missing or short on the memory card" "$work/err" \
  || fail "missing images not named: $(cat "$work/err")"

mkdir "$work/full"
for f in "Basic ROM" "Kernal ROM" "Char ROM" "1541 ROM"; do
  cp "$roms/$f" "$work/full/$f" || fail "ROM image $roms/$f missing"
done
(cd "$work" && "$tevro" --headless --rd full --frames 250 --screenshot 250:both.png) >"$work/out" 2>"$work/err" \
  || fail "run with ROM files exited $?"
[ -s "$work/both.png" ] || fail "no screenshot written"
if grep -q "ROM file" "$work/err"; then fail "unexpected ROM message"; fi
# The frame counter of --verbose counts per second of the console's time: 50 on virtual time,
# after the first line (which counts from the start)
(cd "$work" && "$tevro" --headless --verbose --rd full --frames 250) >"$work/out" 2>"$work/err" \
  || fail "verbose run exited $?"
counts=$(grep -o "fps [0-9]* - Skip 1" "$work/err" | tail -n +2 | sort -u)
[ "$counts" = "fps 50 - Skip 1" ] || fail "frame counter: $counts"
(cd "$work" && "$tevro" --headless --rd full --frames 200) >"$work/out" 2>"$work/err" || fail "run exited $?"
if grep -q "fps" "$work/err"; then fail "fps lines without --verbose"; fi

# The type byte of the first directory entry, and its first three name bytes (while the disk is
# formatted, the sector holds the format's fill bytes $01, so the type alone can read as open)
entry_type() { od -A n -t x1 -j 91650 -N 1 "$1" | tr -d ' '; }
entry_name() { dd if="$1" bs=1 skip=91653 count=3 2>/dev/null; }
log_is_open() { [ "$(entry_type "$1")" = 01 ] && [ "$(entry_name "$1")" = LOG ]; }
printf 'DrivePath8 = /rd/t.d64\n' >"$work/full/Tevro.fpr"
printf '150 type OPEN15,8,15,"N:T,01"\\n\n400 type OPEN2,8,2,"LOG,S,W":PRINT#2,"HELLO"\\n\n' >"$work/script"
head -c 174848 /dev/zero >"$work/full/t.d64"
(cd "$work" && "$tevro" --headless --rd full --script script --frames 1400) >/dev/null 2>&1 \
  || fail "run with an open file exited $?"
[ "$(entry_type "$work/full/t.d64")" = 81 ] || fail "file open at --frames not closed: $(entry_type "$work/full/t.d64")"
grep -q HELLO "$work/full/t.d64" || fail "data of the open file lost at --frames"
head -c 174848 /dev/zero >"$work/full/t.d64"
(cd "$work" && exec "$tevro" --headless --rd full --script script) >/dev/null 2>&1 &
pid=$!
# SIGTERM once the file is open (its entry reads $01, unclosed), however slow the build runs
for _ in $(seq 1 600); do
  log_is_open "$work/full/t.d64" && break
  sleep 0.1
done
log_is_open "$work/full/t.d64" || fail "the file was not opened within 60 s"
kill -TERM $pid
wait $pid || fail "run ended by SIGTERM exited $?"
[ "$(entry_type "$work/full/t.d64")" = 81 ] || fail "file open at SIGTERM not closed: $(entry_type "$work/full/t.d64")"

echo garbage >"$work/g.d64"
(cd "$work" && "$tevro" --headless --rd full --frames 5 g.d64) >"$work/out" 2>"$work/err" && fail "g.d64 accepted"
grep -q "g.d64 is neither a disk image" "$work/err" || fail "no reason given: $(cat "$work/err")"
echo "ok"
