// The 1541 processor (stand-in until the drive processor lands: always idle).
#include "CPU1541.h"

MOS6502_1541::MOS6502_1541(C64 *c64, Job1541 *job, C64Display *disp, uint8 *Ram, uint8 *Rom)
	: TheCIA2(nullptr), IECLines(0xd0), Idle(true), the_c64(c64), the_job(job), the_display(disp), ram(Ram),
	  rom(Rom)
{
}

int MOS6502_1541::EmulateLine(int cycles_left)
{
	return cycles_left;
}

void MOS6502_1541::Reset()
{
	IECLines = 0xd0;
	Idle = true;
}

void MOS6502_1541::AsyncReset() {}

void MOS6502_1541::CountVIATimers(int) {}

void MOS6502_1541::NewATNState() {}

void MOS6502_1541::IECInterrupt() {}

void MOS6502_1541::TriggerJobIRQ() {}

void MOS6502_1541::GetState(MOS6502State *s)
{
	memset(s, 0, sizeof(*s));
	s->instruction_complete = true;
}

void MOS6502_1541::SetState(MOS6502State *) {}

uint8 MOS6502_1541::ExtReadByte(uint16 adr)
{
	return adr < 0x0800 ? ram[adr] : 0;
}

void MOS6502_1541::ExtWriteByte(uint16 adr, uint8 byte)
{
	if (adr < 0x0800)
		ram[adr] = byte;
}
