# gdb script of the card check (run by tools/card_check.sh): attached to desmume's stub with
# the emulator's card in the GBA slot, it checks that the program mounted the card with the
# driver's slot given to the ARM9, that the file browser lists the disk image on it, lists the
# image's directory, loads and runs its program, saves it to the card's folder and loads it back,
# and then (TEVRO_CARD_SAVE_TO_DISK) saves it into the disk image. With TEVRO_CARD_PROCESSOR the
# drive processor serves the image, and a program typed in is saved into it.
import os
import sys

import gdb

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_gdb import (KEY_L, KEY_START, attach, fail_check, feed_text, lower_screen_text,  # noqa: E402
                         press_buttons, run_frames, run_scans, screen_rows, wait_for)

CHECK = "card check (%s)" % os.environ["TEVRO_CARD_KIND"]


def fail(message, rows=None):
    fail_check(CHECK, message, rows)


def after_last(rows, command, text):
    if command not in rows:
        return False
    last = len(rows) - 1 - rows[::-1].index(command)
    return any(text in row for row in rows[last:])


attach()
# Both slots start with the ARM7, as a loader may leave them: the program must take its driver's
EXMEMCNT = 0x04000204
EXMEMCNT_GBA_SLOT_ARM7, EXMEMCNT_CARD_ARM7 = 0x80, 0x800
gdb.selected_inferior().write_memory(EXMEMCNT, (EXMEMCNT_GBA_SLOT_ARM7 | EXMEMCNT_CARD_ARM7).to_bytes(2, "little"))

if wait_for(lambda r: "READY." in r, 300) is None:
    fail("no READY. within 300 frames", screen_rows())
if not bool(gdb.parse_and_eval("'card.cpp'::mounted")):
    fail("the card was not mounted (driver: %s)" % gdb.parse_and_eval("dldiArea.name").string())
folder = gdb.parse_and_eval("'card.cpp'::folder").string()
print("%s: mounted through the driver \"%s\", /rd is %s" % (
    CHECK, gdb.parse_and_eval("dldiArea.name").string(), folder[1:] + "/" if folder else "the card's root"))
if folder != "/tevro":
    fail("/rd is not the card's tevro/ folder")
# The slot the driver names in its features (bit 4 GBA slot, bit 5 card slot) is now the ARM9's,
# the other one is left as it was
features = int(gdb.parse_and_eval("dldiArea.features"))
exmemcnt = int.from_bytes(bytes(gdb.selected_inferior().read_memory(EXMEMCNT, 2)), "little")
expected = (0 if features & 0x10 else EXMEMCNT_GBA_SLOT_ARM7) | (0 if features & 0x20 else EXMEMCNT_CARD_ARM7)
if exmemcnt & (EXMEMCNT_GBA_SLOT_ARM7 | EXMEMCNT_CARD_ARM7) != expected:
    fail("the driver's slot is not the ARM9's (features %#x, EXMEMCNT %#06x)" % (features, exmemcnt))
print("%s: the driver's slot is the ARM9's (features %#x, EXMEMCNT %#06x)" % (CHECK, features, exmemcnt))

# L opens the file browser on drive 8's folder: the lower screen shows the disk image's name
# (its first 28 characters) under the two rows naming the card; START leaves it without a choice
image_name = gdb.parse_and_eval("ThePrefs.DrivePath[0]").string().rsplit("/", 1)[1]
driver = gdb.parse_and_eval("dldiArea.name").string()
press_buttons(KEY_L)
run_scans(5)
text = lower_screen_text()
if text is None or not any(row[4:] == image_name[:28] for row in text[6:21]) or \
        text[0:2] != [("  Memory card: " + driver[:17]).rstrip(), "  /rd is tevro/"]:
    fail("after L the browser does not list %s on the card" % image_name, text)
print("%s: after L the lower screen lists %s" % (CHECK, image_name[:28]))
press_buttons(KEY_START)



def step(typed, done, failure, success, frames=600):
    """Types a line, waits for the screen to show it done, and reports the step."""
    feed_text(typed)
    rows = wait_for(done, frames)
    if rows is None or any("ERROR" in row for row in rows):
        fail(failure, screen_rows())
    print("%s: %s" % (CHECK, success))


def drive_processor_idle():
    return bool(gdb.parse_and_eval("TheC64->TheCPU1541->Idle"))


if os.environ.get("TEVRO_CARD_PROCESSOR"):
    # The drive processor runs the 1541's own DOS on the disk image: a program typed in is saved
    # into it, and the check ends once the drive has finished its work
    step('10 PRINT "HELLO FROM THE CARD"\rSAVE"INDISK",8\r', lambda r: after_last(r, 'SAVE"INDISK",8', "READY."),
         "saving into the disk image with the drive processor failed", "saved into the D64 by the drive processor",
         3000)
    for _ in range(100):
        run_frames(10)
        if drive_processor_idle():
            break
    else:
        fail("the drive processor did not come to rest after the save")
    gdb.execute("quit 0")

step('LOAD"$",8\rLIST\r', lambda r: after_last(r, "LIST", '"HELLO"') and any('"CARD TEST ' in row for row in r),
     "the disk image's directory was not listed", "the D64 in tevro/64prgs lists")
step('LOAD"HELLO",8\rRUN\r', lambda r: after_last(r, "RUN", "HELLO FROM THE CARD"),
     "the program from the disk image did not run", "its program loads and runs")
step('SAVE"SAVED",9\r', lambda r: after_last(r, 'SAVE"SAVED",9', "READY."),
     "saving to the card's folder failed", "saved to tevro/64prgs")
step('NEW\rLOAD"SAVED",9\rLIST\r', lambda r: after_last(r, "LIST", '10 PRINT "HELLO FROM THE CARD"'),
     "the saved file did not load back", "the saved file loads back")
if os.environ.get("TEVRO_CARD_SAVE_TO_DISK"):
    # The last change of the check: nothing closes the image or writes another file after it
    step('SAVE"INDISK",8\r', lambda r: after_last(r, 'SAVE"INDISK",8', "READY."),
         "saving into the disk image failed", "saved into the D64")
gdb.execute("quit 0")
