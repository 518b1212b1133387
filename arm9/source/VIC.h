// The VIC-II video chip (MOS 6569, PAL).
#ifndef VIC_H
#define VIC_H

#include "sysdeps.h"

class C64;
class C64Display;
class MOS6510;

// Video chip state for snapshots
struct MOS6569State {
	uint8 m0x, m0y, m1x, m1y, m2x, m2y, m3x, m3y, m4x, m4y, m5x, m5y, m6x, m6y, m7x, m7y;
	uint8 mx8, ctrl1, raster, lpx, lpy, me, ctrl2, mye, vbase, irq_flag, irq_mask, mdp, mmc, mxe, mm, md;
	uint8 ec, b0c, b1c, b2c, b3c, mm0, mm1;
	uint8 m0c, m1c, m2c, m3c, m4c, m5c, m6c, m7c;
	uint8 pad0;
	uint16 irq_raster, vc, vc_base;
	uint8 rc, spr_dma, spr_disp;
	uint8 mc[8];
	uint8 mc_base[8];
	bool display_state, bad_line, bad_line_enable, lp_triggered, border_on;
	uint16 bank_base, matrix_base, char_base, bitmap_base;
	uint16 sprite_base[8];
	int32 cycle;
	uint16 raster_x;
	int32 ml_index;
	uint8 ref_cnt, last_vic_byte, ud_border_on;
};

class MOS6569 {
public:
	MOS6569(C64 *c64, C64Display *disp, MOS6510 *CPU, uint8 *RAM, uint8 *Char, uint8 *Color);

	uint8 ReadRegister(uint16 adr);
	void WriteRegister(uint16 adr, uint8 byte);
	void ChangedVA(uint16 new_va);
	void TriggerLightpen();
	int EmulateLine();
	void GetState(MOS6569State *vd);
	void SetState(MOS6569State *vd);
	void ReInitColors();

private:
	C64 *the_c64;
	C64Display *the_display;
	MOS6510 *the_cpu;
	uint8 *ram, *char_rom, *color_ram;
	uint8 regs[64];
	uint16 raster_y;
	int skip_counter;
};

#endif
