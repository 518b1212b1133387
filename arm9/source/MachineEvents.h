// What the chips and drives tell the machine: a processor that met a halting opcode, the drive
// LEDs, a disk or file that cannot be served. The machine implements it and decides what
// follows (a reset, a message); the front end only shows what the machine passes on.
#ifndef MACHINEEVENTS_H
#define MACHINEEVENTS_H

#include "sysdeps.h"

enum class Processor : uint8 { C64, Drive };

class MachineEvents {
public:
	// The processor fetched an opcode that halts a real 6502 (or an unknown trap) at the address
	virtual void ProcessorHalted(Processor which, uint8 opcode, uint16 address) = 0;
	// The LEDs of drives 8 to 11 changed (the values of Drive::LED)
	virtual void DriveLEDsChanged(int led8, int led9, int led10, int led11) = 0;
	// A problem the user should read, as one line (a disk that cannot be mounted, say)
	virtual void Problem(const char *message) = 0;

protected:
	~MachineEvents() = default;
};

#endif
