// The code slot of the platform API: the host has no instruction memory of its own, every
// function runs where it lies; the set loaded last is kept for the asking.
#include "nds/code_slot.h"

namespace {
CodeSlotSet held = CODE_SLOT_C64;
}

void codeSlotLoad(CodeSlotSet set)
{
	held = set;
}

CodeSlotSet codeSlotHeld()
{
	return held;
}
