// The RAM expansion unit in the expansion port.
#ifndef REU_H
#define REU_H

#include "sysdeps.h"

class MOS6510;
class Prefs;

class REU {
public:
	REU(MOS6510 *cpu);
	~REU();

	void NewPrefs(Prefs *prefs);
	uint8 ReadRegister(uint16 reg);
	void WriteRegister(uint16 reg, uint8 byte);
	void FF00Trigger();

private:
	MOS6510 *the_cpu;
};

#endif
