// The VIC-II (stand-in until the renderer lands: counts raster lines and ends frames).
#include "VIC.h"

#include "C64.h"
#include "Prefs.h"

MOS6569::MOS6569(C64 *c64, C64Display *disp, MOS6510 *CPU, uint8 *RAM, uint8 *Char, uint8 *Color)
	: the_c64(c64), the_display(disp), the_cpu(CPU), ram(RAM), char_rom(Char), color_ram(Color)
{
	memset(regs, 0, sizeof(regs));
	raster_y = TOTAL_RASTERS - 1;
	skip_counter = 1;
}

uint8 MOS6569::ReadRegister(uint16 adr)
{
	return regs[adr & 0x3f];
}

void MOS6569::WriteRegister(uint16 adr, uint8 byte)
{
	regs[adr & 0x3f] = byte;
}

void MOS6569::ChangedVA(uint16) {}

void MOS6569::TriggerLightpen() {}

int MOS6569::EmulateLine()
{
	if (++raster_y == TOTAL_RASTERS) {
		raster_y = 0;
		bool draw_frame = --skip_counter == 0;
		if (draw_frame)
			skip_counter = ThePrefs.SkipFrames;
		the_c64->VBlank(draw_frame);
	}
	return ThePrefs.NormalCycles;
}

void MOS6569::GetState(MOS6569State *vd)
{
	memset(vd, 0, sizeof(*vd));
}

void MOS6569::SetState(MOS6569State *) {}

void MOS6569::ReInitColors() {}
