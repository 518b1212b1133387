// The CIA pair (stand-in until the timers land: ports read back, keyboard and joysticks idle).
#include "CIA.h"

MOS6526::MOS6526(MOS6510 *CPU) : the_cpu(CPU)
{
	memset(regs, 0, sizeof(regs));
}

void MOS6526::Reset()
{
	memset(regs, 0, sizeof(regs));
}

void MOS6526::EmulateLine(int) {}

void MOS6526::CountTOD() {}

void MOS6526::GetState(MOS6526State *cs)
{
	memset(cs, 0, sizeof(*cs));
}

void MOS6526::SetState(MOS6526State *) {}

MOS6526_1::MOS6526_1(MOS6510 *CPU, MOS6569 *VIC) : MOS6526(CPU), the_vic(VIC)
{
	Reset();
}

void MOS6526_1::Reset()
{
	MOS6526::Reset();
	memset(KeyMatrix, 0xff, sizeof(KeyMatrix));
	memset(RevMatrix, 0xff, sizeof(RevMatrix));
	Joystick1 = Joystick2 = 0xff;
}

uint8 MOS6526_1::ReadRegister(uint16 adr)
{
	return regs[adr & 15];
}

void MOS6526_1::WriteRegister(uint16 adr, uint8 byte)
{
	regs[adr & 15] = byte;
}

void MOS6526_1::TriggerInterrupt(int) {}

MOS6526_2::MOS6526_2(MOS6510 *CPU, MOS6569 *VIC, MOS6502_1541 *CPU1541)
	: MOS6526(CPU), the_vic(VIC), the_cpu_1541(CPU1541)
{
	Reset();
}

void MOS6526_2::Reset()
{
	MOS6526::Reset();
	IECLines = 0xd0;
}

uint8 MOS6526_2::ReadRegister(uint16 adr)
{
	return regs[adr & 15];
}

void MOS6526_2::WriteRegister(uint16 adr, uint8 byte)
{
	regs[adr & 15] = byte;
}

void MOS6526_2::TriggerInterrupt(int) {}
