// The second processor's program: its set-up, which installs every handler.
#ifndef ARM7MAIN_H
#define ARM7MAIN_H

// Powers up the sound hardware and installs the interrupt handlers; the program then
// only waits for interrupts
void InitCompanion();

#endif
