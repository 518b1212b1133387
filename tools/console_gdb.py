# Helpers of the gdb scripts that drive the console image in desmume (console_check.py,
# console_speed.py, card_check.py, card_speed.py): attaching, running whole C64 frames, typing
# through the keyboard feed, reading the C64 screen and failing a check.
import os

import gdb

SCREEN_COLUMNS = 40
SCREEN_ROWS = 25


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


def fail_check(check, message, rows=None):
    print(check + " FAILED: " + message)
    if rows:
        print("\n".join("| " + row for row in rows))
    gdb.execute("quit 1")


def screen_char(code):
    code &= 0x7F  # reverse video
    if 1 <= code <= 26:
        return chr(ord("A") + code - 1)
    if code == 0:
        return "@"
    if 32 <= code <= 63:
        return chr(code)
    return "."


def screen_rows():
    ram = int(gdb.parse_and_eval("(unsigned)TheC64->RAM"))
    data = bytes(gdb.selected_inferior().read_memory(ram + 0x400, SCREEN_COLUMNS * SCREEN_ROWS))
    text = "".join(screen_char(b) for b in data)
    return [text[i:i + SCREEN_COLUMNS].rstrip() for i in range(0, len(text), SCREEN_COLUMNS)]


def wait_for(condition, frames, step=10):
    for _ in range(0, frames, step):
        run_frames(step)
        rows = screen_rows()
        if condition(rows):
            return rows
    return None


def word_at(address):
    return int.from_bytes(bytes(gdb.selected_inferior().read_memory(address, 4)), "little")
