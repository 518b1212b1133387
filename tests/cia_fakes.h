// Stand-ins for the chips around the CIAs: they record what the CIAs tell them.
#ifndef CIA_FAKES_H
#define CIA_FAKES_H

#include "CIA.h"
#include "CPU1541.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "VIC.h"

struct CIAPartnerLog {
	int va_calls;
	uint16 last_va;
	int lightpen_calls;
	int atn_calls;
	int atn_edges;
	uint8 lines_at_atn;	// CIA 2's IECLines as NewATNState saw them
};

extern CIAPartnerLog ThePartnerLog;

// The processor's interrupt inputs as the CIAs left them
bool cia_irq_requested(MOS6510 *cpu);
bool nmi_requested(MOS6510 *cpu);
bool nmi_line_held(MOS6510 *cpu);
void clear_nmi_request(MOS6510 *cpu);

// One chip driven as the machine drives it, a line at a time: its registers are accessed in the
// last cycle of the line begun last (before the first line, in the cycle before it)
template <typename Chip> struct LineClocked {
	Chip &chip;
	uint32 end = ~0u;

	Chip *operator->() { return &chip; }
	void EmulateLine(int cycles)
	{
		chip.EmulateLine(cycles);
		end += cycles;
	}
	uint8 ReadRegister(uint16 reg) { return chip.ReadRegister(reg, end); }
	void WriteRegister(uint16 reg, uint8 byte) { chip.WriteRegister(reg, byte, end); }
};

// CIA 1 and CIA 2 with their partners, reset
struct CIAPair {
	CIAPair();

	MOS6510 cpu;
	MOS6569 vic;
	MOS6502_1541 drive;
	MOS6526_1 cia1;
	MOS6526_2 cia2;
};

#endif
