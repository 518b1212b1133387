# gdb script of the card check (run by tools/card_check.sh): attached to desmume's stub with
# the emulator's card in the GBA slot, it checks that the program mounted the card, lists the
# disk image on it, loads and runs its program, saves it to the card's folder and loads it back.
import os
import sys

import gdb

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_gdb import attach, fail_check, feed_text, screen_rows, wait_for  # noqa: E402

CHECK = "card check (%s)" % os.environ["TEVRO_CARD_KIND"]


def fail(message, rows=None):
    fail_check(CHECK, message, rows)


def after_last(rows, command, text):
    if command not in rows:
        return False
    last = len(rows) - 1 - rows[::-1].index(command)
    return any(text in row for row in rows[last:])


attach()

if wait_for(lambda r: "READY." in r, 300) is None:
    fail("no READY. within 300 frames", screen_rows())
if not bool(gdb.parse_and_eval("'card.cpp'::mounted")):
    fail("the card was not mounted (driver: %s)" % gdb.parse_and_eval("dldiArea.name").string())
folder = gdb.parse_and_eval("'card.cpp'::folder").string()
print("%s: mounted through the driver \"%s\", /rd is %s" % (
    CHECK, gdb.parse_and_eval("dldiArea.name").string(), folder[1:] + "/" if folder else "the card's root"))
if folder != "/tevro":
    fail("/rd is not the card's tevro/ folder")

feed_text('LOAD"$",8\rLIST\r')
rows = wait_for(lambda r: after_last(r, "LIST", '"HELLO"'), 600)
if rows is None or not any('"CARD TEST ' in row for row in rows):
    fail("the disk image's directory was not listed", screen_rows())
print("%s: the D64 in tevro/64prgs lists" % CHECK)

feed_text('LOAD"HELLO",8\rRUN\r')
rows = wait_for(lambda r: after_last(r, "RUN", "HELLO FROM THE CARD"), 600)
if rows is None:
    fail("the program from the disk image did not run", screen_rows())
print("%s: its program loads and runs" % CHECK)

feed_text('SAVE"SAVED",9\r')
rows = wait_for(lambda r: after_last(r, 'SAVE"SAVED",9', "READY."), 600)
if rows is None or any("ERROR" in row for row in rows):
    fail("saving to the card's folder failed", screen_rows())
print("%s: saved to tevro/64prgs" % CHECK)

feed_text('NEW\rLOAD"SAVED",9\rLIST\r')
rows = wait_for(lambda r: after_last(r, "LIST", '10 PRINT "HELLO FROM THE CARD"'), 600)
if rows is None:
    fail("the saved file did not load back", screen_rows())
print("%s: the saved file loads back" % CHECK)
gdb.execute("quit 0")
