// The RAM expansion unit (stand-in: no unit present).
#include "REU.h"

REU::REU(MOS6510 *cpu) : the_cpu(cpu) {}

REU::~REU() {}

void REU::NewPrefs(Prefs *) {}

uint8 REU::ReadRegister(uint16)
{
	return rand();
}

void REU::WriteRegister(uint16, uint8) {}

void REU::FF00Trigger() {}
