// The RAM expansion unit in the expansion port: 128, 256 or 512 KB behind the registers at $DF00-$DF0F.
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
	void open_close_reu(int old_size, int new_size);
	void execute_dma();

	MOS6510 *the_cpu;
	uint8 *ex_ram;
	uint32 ram_size;
	uint32 ram_mask;
	uint8 regs[16];
	bool transferring;
};

#endif
