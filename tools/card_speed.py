# gdb script of tools/card_speed.sh: runs the card speed benchmark image to its end and prints
# KB per second of console time for each run.
import os
import sys

import gdb

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import console_gdb  # noqa: E402

RUNS = ["read, 256-byte blocks", "read, 256, 256 buffer", "read, 256, no seeks", "read, one block", "write, 256-byte blocks", "write, one block"]
kind = os.environ["TEVRO_CARD_KIND"]
console_gdb.attach()
done = gdb.Breakpoint("CardSpeedDone", internal=True)
gdb.execute("continue", to_string=True)
results = gdb.parse_and_eval("TheCardSpeed")
if not int(results["mounted"]):
    console_gdb.fail_check("card speed (" + kind + ")", "the card did not mount")
rate = int(results["ticks_per_second"])
size = int(results["bytes"])
# 560,190 console clock cycles of 33.51 MHz per frame
frame_ms = int(results["check_ticks"]) / rate * 1000 / int(results["check_frames"])
print("card speed timer | %s | one frame in %.2f ms of timer time (the console's frame: 16.72 ms)" % (kind, frame_ms))
for run, name in enumerate(RUNS):
    ticks = int(results["ticks"][run])
    if not int(results["ok"][run]):
        console_gdb.fail_check("card speed (" + kind + ")", name + " failed")
    seconds = ticks / rate
    print("card speed | %-6s | %-22s | %8.1f | %9.1f ms" % (kind, name, size / 1024 / seconds, seconds * 1000))
