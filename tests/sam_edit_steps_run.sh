#!/usr/bin/env bash
# tevro --monitor's steps go on from the registers the monitor shows and edits: from the first
# stop, "r pc c000" moves the C64 to a small program, "z" executes its first instruction there,
# "j" steps over its JSR and "z" goes on behind it; then "x" lets the machine run to the end.
. "$(dirname "$0")/sam_run_common.sh"
printf ': c000 ea 20 08 c0 ea 4c 00 c0 60\nr pc c000\nz\nj\nz\nx\n' |
  (cd "$work" && "$tevro" --headless --monitor --rd card --frames 60 --screenshot 60:top:top.png) \
  >"$work/out" 2>"$work/err" || fail "run exited $?"

grep -qE '^c000 .* nop $' "$work/out" || fail "the edited program counter not shown"
grep -qE '^c001 .* jsr c008$' "$work/out" || fail "z did not step from the edited program counter"
grep -qE '^c004 .* nop $' "$work/out" || fail "j did not step over the JSR"
grep -qE '^c005 .* jmp c000$' "$work/out" || fail "z did not go on behind the JSR"
[ -s "$work/top.png" ] || fail "the machine did not run on to the screenshot"
echo "ok"
