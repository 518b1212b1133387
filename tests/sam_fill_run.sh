#!/usr/bin/env bash
# tevro --monitor keeps the machine whole whatever the monitor does to it: an assembly whose line
# "jsr" the launcher takes for its step over, left with an empty line and "x"; after the step a
# fill of the whole address space (video chip registers included); the machine runs on to the
# end of the run.
. "$(dirname "$0")/sam_run_common.sh"
printf 'a 1000\njsr\n\nx\nf 0 ffff f\n' |
  (cd "$work" && "$tevro" --headless --monitor --rd card --frames 400 --screenshot 400:bitmap:shot.png) \
  >"$work/out" 2>"$work/err" || fail "run exited $?"
[ "$(grep -c ' PC  A  X  Y   SP' "$work/out")" = 2 ] || fail "no registers after the step"
[ -s "$work/shot.png" ] || fail "the machine did not run on to the screenshot"
echo "ok"
