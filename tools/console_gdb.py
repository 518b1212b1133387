# Helpers of the gdb scripts that drive the console image in desmume (console_check.py,
# console_speed.py): attaching, running whole C64 frames and typing through the keyboard feed.
import os

import gdb


def attach():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("target remote :" + os.environ["TEVRO_GDB_PORT"], to_string=True)


def run_frames(count):
    stop = gdb.Breakpoint("C64::VBlank", internal=True)
    stop.ignore_count = count - 1
    gdb.execute("continue", to_string=True)
    stop.delete()


def feed_text(text):
    feed = int(gdb.parse_and_eval("(unsigned)&kbd_feedbuf"))
    gdb.selected_inferior().write_memory(feed, text.encode() + b"\0")
    gdb.execute("set var kbd_feedbuf_pos = 0")
