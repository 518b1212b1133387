// The ARM9's code slot: a part of its instruction memory that holds one of two sets of hot code.
#pragma once

// The C64's instruction core (loaded at start-up) or the drive processor's
enum CodeSlotSet { CODE_SLOT_C64, CODE_SLOT_DRIVE };

// Copies the set into the slot; on a platform with no instruction memory of its own every
// function runs where it lies and only the choice is kept. A function of the set the slot held
// must not run again until that set is loaded again.
void codeSlotLoad(CodeSlotSet set);
// The set loaded last
CodeSlotSet codeSlotHeld();
