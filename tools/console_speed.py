# gdb script of the console speed report (run by tools/console_speed.sh): with the speed
# limiter off and SkipFrames from TEVRO_SKIP_FRAMES, reads the program's own "fps N - Skip S"
# line from the text console. TEVRO_WORKLOAD names what is measured: "builtin" is READY, a BASIC
# loop and the built-in program (the X button, pressed for one key poll in the key scan state);
# "prg:PATH" the program file PATH of the host, written into the C64's RAM as a load does, then
# RUN; "disk:NAME" the 1541 processor (switched on before the machine is built, with the image
# /rd/TEVRO_DISK_IMAGE in drive 8) loading NAME. desmume's timing, not the hardware's.
import os
import re
import sys

import gdb

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_gdb import attach, feed_text, run_frames, screen_rows  # noqa: E402

SETTLE_FRAMES = 100
MEASURE_FRAMES = 250
# Typing the LOAD command, the drive's start-up and its search of the directory end well within this
DISK_FRAMES = 400
BASIC_START = 0x0801
skip = int(os.environ["TEVRO_SKIP_FRAMES"])
workload = os.environ.get("TEVRO_WORKLOAD", "builtin")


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


def start(prepare=None):
    """Attaches; prepare runs when the machine is about to be built, after the forced settings"""
    attach()
    if prepare is not None:
        build = gdb.Breakpoint("C64::C64", internal=True)
        gdb.execute("continue", to_string=True)
        build.delete()
        prepare()
    run_frames(SETTLE_FRAMES)
    gdb.execute("set var ThePrefs.SkipFrames = %d" % skip)
    gdb.execute("set var ThePrefs.LimitSpeed = 0")


def load_program(path):
    """Writes the program file into the C64's RAM; a BASIC program also gets its end pointers"""
    with open(path, "rb") as f:
        prg = f.read(2 + 0x10000)
    if len(prg) < 3:
        print("console speed: %s is not a program file" % path)
        gdb.execute("quit 1")
    start_address = prg[0] | prg[1] << 8
    data = prg[2:2 + 0x10000 - start_address]
    inferior = gdb.selected_inferior()
    ram = int(gdb.parse_and_eval("(unsigned)TheC64->RAM"))
    inferior.write_memory(ram + start_address, data)
    end = start_address + len(data)
    if start_address == BASIC_START and end <= 0xFFFF:
        inferior.write_memory(ram + 0x2D, bytes([end & 0xFF, end >> 8] * 3))


def builtin():
    start()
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


def program(path):
    start()
    load_program(path)
    feed_text("RUN\r")
    run_frames(SETTLE_FRAMES)
    measure(os.path.basename(path))


def disk(name):
    image = "/rd/" + os.environ["TEVRO_DISK_IMAGE"]

    def drive_on():
        path = int(gdb.parse_and_eval("(unsigned)&ThePrefs.DrivePath[0]"))
        gdb.selected_inferior().write_memory(path, image.encode() + b"\0")
        gdb.execute("set var ThePrefs.Emul1541Proc = 1")

    start(drive_on)
    feed_text('LOAD"%s",8,1\r' % name)
    run_frames(DISK_FRAMES)
    if "LOADING" not in screen_rows():
        print("console speed: the 1541 processor is not loading " + name)
        gdb.execute("quit 1")
    measure("1541 loads " + name)


if workload == "builtin":
    builtin()
elif workload.startswith("prg:"):
    program(workload[4:])
elif workload.startswith("disk:"):
    disk(workload[5:])
else:
    print("console speed: unknown workload " + workload)
    gdb.execute("quit 1")
gdb.execute("quit 0")
