#!/usr/bin/env bash
# tevro --monitor's steps and breakpoints: a breakpoint on the KERNAL's input loop stops the C64
# there once it is READY, "z 2" executes two instructions, "j" steps over one that is not a JSR,
# "u" clears the breakpoint and "x" lets the machine run on to the end of the run.
. "$(dirname "$0")/sam_run_common.sh"
mkfifo "$work/in"
(cd "$work" && exec "$tevro" --headless --monitor --rd card --frames 400 --screenshot 400:bitmap:shot.png) \
  <"$work/in" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/in"
printf 'w e5cd\nx\n' >&3
for i in $(seq 100); do
  grep -q 'breakpoint e5cd' "$work/out" && break
  sleep 0.1
done
printf 'z 2\nj\nu\nw\nx\n' >&3
exec 3>&-
wait $pid || fail "run exited $?"

grep -q '\*\*\* breakpoint e5cd$' "$work/out" || fail "no stop at the breakpoint"
grep -qE '^e5cd .* lda c6$' "$work/out" || fail "registers at the breakpoint"
grep -qE '^e5d1 .* sta 0292$' "$work/out" || fail "two steps from the breakpoint"
grep -qE '^e5d4 .* beq e5cd$' "$work/out" || fail "step over a plain instruction"
[ "$(grep -c 'SAM - Simple Assembler and Monitor' "$work/out")" = 1 ] || fail "greeting shown more than once"
[ -s "$work/shot.png" ] || fail "the machine did not run on to the end"
echo "ok"
