# gdb script of the console speed report (run by tools/console_speed.sh): with the speed
# limiter off and SkipFrames from TEVRO_SKIP_FRAMES, reads the program's own "fps N - Skip S"
# line from the text console at READY, in a BASIC loop and in the built-in program (the X
# button, pressed for one key poll in the key scan state). desmume's timing, not the hardware's.
import os
import re
import sys

import gdb

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_gdb import attach, feed_text, run_frames  # noqa: E402

SETTLE_FRAMES = 100
MEASURE_FRAMES = 250
skip = int(os.environ["TEVRO_SKIP_FRAMES"])


def last_fps():
    console = "'text_output.cpp'::console"
    cells = bytes(gdb.selected_inferior().read_memory(int(gdb.parse_and_eval("(unsigned)&" + console)),
                                                      int(gdb.parse_and_eval("sizeof(%s)" % console))))
    found = re.findall(rb"fps (\d+) - Skip (\d+)", cells)
    return int(found[-1][0]) if found else None


def measure(name):
    run_frames(MEASURE_FRAMES)
    drawn = last_fps()
    print("console speed: %-16s SkipFrames %d: %s frames drawn per console second, %s C64 frames"
          % (name, skip, drawn, drawn * skip if drawn is not None else None))


attach()
run_frames(SETTLE_FRAMES)
gdb.execute("set var ThePrefs.SkipFrames = %d" % skip)
gdb.execute("set var ThePrefs.LimitSpeed = 0")
measure("READY")

feed_text("10 PRINT I;:I=I+1:GOTO 10\rRUN\r")
run_frames(SETTLE_FRAMES)
measure("BASIC loop")

# Stopped at the vertical blank: the second key poll that follows is the active joystick port's
poll = gdb.Breakpoint("*keysHeld", internal=True)
poll.ignore_count = 1
gdb.execute("continue", to_string=True)
poll.delete()
gdb.execute("set var 'keys.cpp'::keys.held = %d" % (1 << 10))
run_frames(SETTLE_FRAMES)
# The X button loads the program and types RUN through the feed
if bytes(gdb.selected_inferior().read_memory(int(gdb.parse_and_eval("(unsigned)&kbd_feedbuf")), 5)) != b"\rRUN\r":
    print("console speed: the built-in program did not load")
    gdb.execute("quit 1")
measure("built-in program")
gdb.execute("quit 0")
