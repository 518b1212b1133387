// The C64's 6510 (stand-in until the instruction core lands: keeps the line budget, executes nothing).
#include "CPUC64.h"

MOS6510::MOS6510(C64 *c64, uint8 *Ram, uint8 *Basic, uint8 *Kernal, uint8 *Char, uint8 *Color)
	: ExtConfig(0), TheVIC(nullptr), TheSID(nullptr), TheCIA1(nullptr), TheCIA2(nullptr), TheREU(nullptr),
	  TheIEC(nullptr), the_c64(c64), ram(Ram), basic_rom(Basic), kernal_rom(Kernal), char_rom(Char),
	  color_ram(Color)
{
	interrupt.intr_any = 0;
	nmi_state = false;
	a = x = y = 0;
	sp = 0xff;
	n_flag = z_flag = 0;
	v_flag = d_flag = c_flag = false;
	i_flag = true;
	pc = 0;
	basic_in = kernal_in = io_in = true;
	char_in = false;
	dfff_byte = 0x55;
}

int MOS6510::EmulateLine(int cycles_left)
{
	return cycles_left;
}

void MOS6510::Reset()
{
	interrupt.intr_any = 0;
	nmi_state = false;
}

void MOS6510::AsyncReset()
{
	interrupt.intr[INT_RESET] = 1;
}

void MOS6510::AsyncNMI()
{
	if (!nmi_state)
		interrupt.intr[INT_NMI] = 1;
}

void MOS6510::GetState(MOS6510State *s)
{
	memset(s, 0, sizeof(*s));
}

void MOS6510::SetState(MOS6510State *) {}

uint8 MOS6510::ExtReadByte(uint16 adr)
{
	return ram[adr];
}

void MOS6510::ExtWriteByte(uint16 adr, uint8 byte)
{
	ram[adr] = byte;
}

uint8 MOS6510::REUReadByte(uint16 adr)
{
	return ram[adr];
}

void MOS6510::REUWriteByte(uint16 adr, uint8 byte)
{
	ram[adr] = byte;
}
