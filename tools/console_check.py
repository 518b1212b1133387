# gdb script of the console check (run by tools/console_check.sh): attached to desmume's stub,
# it stops at the machine's vertical blank, reads the C64 screen from the program's memory,
# types through the keyboard feed, watches the sound block shared with the ARM7, and presses
# buttons to open the file browser, whose text it reads from the lower screen's text map.
import os
import sys

import gdb

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_gdb import (KEY_A, KEY_DOWN, KEY_L, attach, fail_check, feed_text, lower_screen_text,  # noqa: E402
                         press_buttons, run_frames, run_scans, screen_rows, wait_for, word_at)

SOUND_BLOCK = 0x027FF03C
MIX_FLAGS = SOUND_BLOCK + 0x0C
MIX_CURSOR = SOUND_BLOCK + 0x14
MIXFLAG_RUNNING = 4


def fail(message, rows=None):
    fail_check("console check", message, rows)


attach()

rows = wait_for(lambda r: "READY." in r, 300)
if rows is None:
    fail("no READY. within 300 frames", screen_rows())
if not any("BASIC V2" in r for r in rows) or not any("BYTES FREE" in r for r in rows):
    fail("no BASIC banner", rows)
print("console check: BASIC banner and READY.")
heap = int(gdb.parse_and_eval("(unsigned)heap_top - (unsigned)&__heap_start"))
free = int(gdb.parse_and_eval("(unsigned)&__heap_end - (unsigned)heap_top"))
print("console check: heap in use at READY %d bytes, %d bytes free" % (heap, free))
cursor_before = word_at(MIX_CURSOR)

feed_text("PRINT 6*7\r")
rows = wait_for(lambda r: "PRINT 6*7" in r and " 42" in r[r.index("PRINT 6*7"):], 300)
if rows is None:
    fail("PRINT 6*7 did not show 42", screen_rows())
print("console check: PRINT 6*7 shows 42")

# The RAM disk through the directory drive: a program saved as a new file and loaded back by
# a pattern, which the drive matches against the directory listing
def listed_after_load(rows):
    if "LIST" not in rows or 'LOAD"T*",8' not in rows:
        return False
    last_list = len(rows) - 1 - rows[::-1].index("LIST")
    return "10 PRINT 1" in rows[last_list:]


feed_text('NEW\r10 PRINT 1\rSAVE"T",8\rNEW\rLOAD"T*",8\rLIST\r')
rows = wait_for(listed_after_load, 400)
if rows is None or any("ERROR" in row for row in rows):
    fail("a program saved to the RAM disk did not load back", screen_rows())
print('console check: SAVE to a new file on the RAM disk, LOAD"T*" finds it in the listing')

feed_text('LOAD"$",8\rLIST\r')
rows = wait_for(lambda r: any("BLOCKS FREE" in row for row in r) and any('"T"' in row for row in r), 400)
if rows is None:
    fail("the directory listing of drive 8 does not show T", screen_rows())
print('console check: LOAD"$" lists T')

flags = word_at(MIX_FLAGS)
cursor_after = word_at(MIX_CURSOR)
if not flags & MIXFLAG_RUNNING or cursor_after == cursor_before:
    fail("sound refill requests not answered (flags %#x, cursor %d -> %d)" % (flags, cursor_before, cursor_after))
# The ARM7 publishes the clock in the transfer region: BCD month 01-12 and day 01-31
time = bytes(gdb.selected_inferior().read_memory(0x027FF016, 7))
if not (0x01 <= time[1] <= 0x12 and 0x01 <= time[2] <= 0x31):
    fail("no date in the transfer region (%s)" % time.hex())
print("console check: the ARM7 publishes the clock (20%02x-%02x-%02x)" % (time[0], time[1], time[2]))

print("console check: sound refills answered (cursor %d -> %d)" % (cursor_before, cursor_after))


# The lid: with the hinge published closed the ARM9 turns its screens off, tells the ARM7 it
# has stopped and runs no frame until the hinge is published open again. desmume has no lid to
# close: its ARM7 sees the hinge open, never sleeps and publishes that once a frame, so only the
# ARM9's half is checked, with the closed hinge written into the transfer region each time the
# ARM9 is about to look at it.
BUTTONS = 0x027FF014
ARM9_SLEEPING = 0x027FF01E
HINGE_CLOSED = 0x80
POWCNT1 = 0x04000304
POWER_LCD = 0x01


def half_at(address):
    return int.from_bytes(bytes(gdb.selected_inferior().read_memory(address, 2)), "little")


def close_lid():
    gdb.selected_inferior().write_memory(BUTTONS, (half_at(BUTTONS) | HINGE_CLOSED).to_bytes(2, "little"))


def source_line(path, text):
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", path)) as f:
        return next(number for number, line in enumerate(f, 1) if text in line)


frame = gdb.Breakpoint("C64::VBlank", internal=True)
gdb.execute("continue", to_string=True)
close_lid()   # the frame's button poll comes next
# Every place where the sleep's loop reads the hinge, and the interrupts that end its waits
keys_source = gdb.lookup_global_symbol("scanKeys").symtab
hinge_line = source_line("platform/nds/arm9/keys.cpp", "while (IPC->buttons & XY_HINGE")
looks = [gdb.Breakpoint("*%#x" % entry.pc, internal=True) for entry in keys_source.linetable().line(hinge_line)]
looks.append(gdb.Breakpoint("irq_dispatch", internal=True))
for _ in range(100):
    gdb.execute("continue", to_string=True)
    close_lid()
frames_run = frame.hit_count - 1
powered, sleeping = half_at(POWCNT1) & POWER_LCD, half_at(ARM9_SLEEPING)
looked = sum(look.hit_count for look in looks)
for breakpoint in looks + [frame]:
    breakpoint.delete()
if frames_run or powered or sleeping != 1:
    fail("with the lid closed the ARM9 ran %d frames, screens %s, sleeping %d" % (
        frames_run, "on" if powered else "off", sleeping))
print("console check: with the lid closed the screens are off and the machine stops (%d stops on the way)" % looked)
run_frames(3)
if not half_at(POWCNT1) & POWER_LCD or half_at(ARM9_SLEEPING) != 0:
    fail("after the lid opened the screens stay off")
print("console check: the lid opened: screens on, the machine runs")

# The file browser on the lower screen. A file the directory drive saves under a disk image's
# name is no disk image: L lists it among drive 8's files, and choosing it names the reason.
def done_after(command):
    def done(rows):
        if command not in rows:
            return False
        return "READY." in rows[len(rows) - rows[::-1].index(command):]
    return done


feed_text('SAVE"BAD.D64",8\r')
if wait_for(done_after('SAVE"BAD.D64",8'), 400) is None:
    fail("SAVE\"BAD.D64\" did not end", screen_rows())
press_buttons(KEY_L)
run_scans(5)
text = lower_screen_text()
if text is None:
    fail("after L the lower screen does not show the text console")
listed = [row for row in range(6, 21) if text[row][4:] == "bad.d64"]
if text[2] != "/rd/64prgs" or "Load File" not in text[4] or not listed:
    fail("after L the browser does not list drive 8's files", text)
print("console check: after L the lower screen lists /rd/64prgs with bad.d64")
if text[0:2] != ["  Memory card: none", "  /rd is the RAM disk"]:
    fail("the browser's screen does not name the memory card", text)
print("console check: the browser's first rows say \"%s\"" % " ".join(row.strip() for row in text[0:2]))
for _ in range(listed[0] - 6):
    press_buttons(KEY_DOWN, 1)
press_buttons(KEY_A, 1)
run_scans(5)
text = lower_screen_text()
message = "".join(text[8:11]) if text else ""
if "bad.d64 is neither a disk image" not in message:
    fail("choosing bad.d64 shows no reason why it cannot be mounted", text)
print("console check: choosing bad.d64 shows \"%s\"" % message)
gdb.execute("quit 0")
