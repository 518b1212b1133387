#!/usr/bin/env bash
# tevro --monitor as a user runs it: the monitor on standard input and output stops the C64, lists
# the KERNAL reset routine, sets a register, lets the machine run on with "x", is entered again by
# the next waiting line and shows the register written back; the run then ends normally.
. "$(dirname "$0")/sam_run_common.sh"
printf 'd fce2 fce6\nr a 42\nx\nr\nx\n' |
  (cd "$work" && "$tevro" --headless --monitor --rd card --frames 50 --screenshot 50:top:top.png) \
  >"$work/out" 2>"$work/err" || fail "run exited $?"

grep -qF 'C64> fce2: a2 ff      ldx #ff
fce4: 78         sei 
fce5: 9a         txs 
fce6: d8         cld 
C64> ' "$work/out" || fail "no listing of the reset routine"
[ "$(grep -c 'SAM - Simple Assembler and Monitor' "$work/out")" = 2 ] || fail "not entered twice"
grep -q '^C64>  PC  A  X  Y   SP  DR PR NVDIZC  Instruction$' "$work/out" || fail "no register display"
[ "$(grep -cE '^[0-9a-f]{4} 42 ' "$work/out")" = 3 ] || fail "register A not shown as set and written back"
[ -s "$work/top.png" ] || fail "the machine did not run on to the screenshot"
echo "ok"
