#!/usr/bin/env bash
# tevro --monitor keeps the machine whole whatever the monitor does to it: an assembly whose line
# "jsr" stays the assembler's (it is not the launcher's step over), left with an empty line and
# "x"; a fill of the whole address space (video chip registers included) typed ahead enters the
# monitor again at once; the machine runs on to the end of the run.
. "$(dirname "$0")/sam_run_common.sh"
printf 'a 1000\njsr\n\nx\nf 0 ffff f\n' |
  (cd "$work" && "$tevro" --headless --monitor --rd card --frames 400 --screenshot 400:bitmap:shot.png) \
  >"$work/out" 2>"$work/err" || fail "run exited $?"
grep -q '1000> \*\*\* Addressing mode' "$work/out" || fail "the assembler did not get its line"
[ "$(grep -c 'SAM - Simple Assembler and Monitor' "$work/out")" = 2 ] || fail "not entered again for the fill"
[ -s "$work/shot.png" ] || fail "the machine did not run on to the screenshot"
echo "ok"
