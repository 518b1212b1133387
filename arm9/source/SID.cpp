// The SID register file (stand-in until the renderer lands: registers only, silent).
#include "SID.h"

MOS6581::MOS6581(C64 *c64) : last_sid_byte(0), the_renderer(nullptr), the_c64(c64)
{
	memset(regs, 0, sizeof(regs));
}

MOS6581::~MOS6581() {}

void MOS6581::Reset()
{
	memset(regs, 0, sizeof(regs));
	last_sid_byte = 0;
}

uint8 MOS6581::ReadRegister(uint16)
{
	return last_sid_byte;
}

void MOS6581::WriteRegister(uint16 adr, uint8 byte)
{
	last_sid_byte = byte;
	regs[adr & 31] = byte;
}

void MOS6581::NewPrefs(Prefs *) {}

void MOS6581::PauseSound() {}

void MOS6581::ResumeSound() {}

void MOS6581::GetState(MOS6581State *ss)
{
	memset(ss, 0, sizeof(*ss));
}

void MOS6581::SetState(MOS6581State *) {}
