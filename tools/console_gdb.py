# Helpers of the gdb scripts that drive the console image in desmume (console_check.py,
# console_speed.py, card_check.py, card_speed.py): attaching, running whole C64 frames, typing
# through the keyboard feed, pressing buttons, reading the C64 screen and the text on the lower
# screen, and failing a check.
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


# Buttons as the key scan reports them
KEY_A = 1 << 0
KEY_START = 1 << 3
KEY_DOWN = 1 << 7
KEY_L = 1 << 9


def press_buttons(buttons, scans=2):
    """Holds buttons for the next key scans, then lets go for as many: the program's key scan
    (on every C64 frame, and on every frame of the file browser) sees them as pressed."""
    scan = gdb.Breakpoint("common::KeyScanner::Scan", internal=True)
    for i in range(2 * scans):
        gdb.execute("continue", to_string=True)
        if i < scans:
            gdb.execute("set var $r1 = $r1 | %d" % buttons)
    scan.delete()


def run_scans(count):
    """Runs until the key scan has been called count times more (one scan a frame)."""
    scan = gdb.Breakpoint("common::KeyScanner::Scan", internal=True)
    scan.ignore_count = count - 1
    gdb.execute("continue", to_string=True)
    scan.delete()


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


# The text console: background 0 of the sub engine, its 32 x 32 map at 62 KB of the sub
# background memory, each entry the character's tile in bits 0-9
SUB_DISPCNT = 0x04001000
SUB_BG0CNT = 0x04001008
SUB_BG0_ON = 1 << 8
TEXT_MAP = 0x06200000 + 31 * 0x800
TEXT_COLUMNS = 32
TEXT_ROWS = 24


def lower_screen_text():
    """The rows of the text console as the sub engine shows them, or None when the lower
    screen does not show it."""
    inferior = gdb.selected_inferior()
    dispcnt = int.from_bytes(bytes(inferior.read_memory(SUB_DISPCNT, 4)), "little")
    bg0cnt = int.from_bytes(bytes(inferior.read_memory(SUB_BG0CNT, 2)), "little")
    if not dispcnt & SUB_BG0_ON or (bg0cnt >> 8) & 31 != 31:
        return None
    data = bytes(inferior.read_memory(TEXT_MAP, TEXT_COLUMNS * TEXT_ROWS * 2))
    cells = [data[i] | (data[i + 1] & 3) << 8 for i in range(0, len(data), 2)]
    text = "".join(chr(c) if 32 <= c < 127 else " " for c in cells)
    return [text[i:i + TEXT_COLUMNS].rstrip() for i in range(0, len(text), TEXT_COLUMNS)]


def wait_for(condition, frames, step=10):
    for _ in range(0, frames, step):
        run_frames(step)
        rows = screen_rows()
        if condition(rows):
            return rows
    return None


def word_at(address):
    return int.from_bytes(bytes(gdb.selected_inferior().read_memory(address, 4)), "little")
