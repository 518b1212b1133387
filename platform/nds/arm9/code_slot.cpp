// The code slot of the platform API on the console: arm9.ld links both sets for the slot's place
// in ITCM and keeps their images in main RAM; a set is copied over the other.
#include <nds/code_slot.h>

#include <cstring>

extern "C" char __code_slot[], __slot_c64_load[], __slot_c64_end[], __slot_drive_load[], __slot_drive_end[];

namespace {
// The start-up code copies the 6510 core
CodeSlotSet held = CODE_SLOT_C64;
}

void codeSlotLoad(CodeSlotSet set)
{
	bool drive = set == CODE_SLOT_DRIVE;
	const char *start = drive ? __slot_drive_load : __slot_c64_load;
	const char *end = drive ? __slot_drive_end : __slot_c64_end;
	memcpy(__code_slot, start, end - start);
	held = set;
}

CodeSlotSet codeSlotHeld()
{
	return held;
}
