// The 1541's 6502 with its two VIAs.
#ifndef CPU1541_H
#define CPU1541_H

#include "sysdeps.h"

class C64;
class C64Display;
class Job1541;
class MOS6526_2;

// Drive processor state for snapshots
struct MOS6502State {
	uint8 a, x, y, p;
	uint16 pc, sp;
	uint8 intr[4];
	bool instruction_complete;
	bool idle;

	uint8 via1_pra, via1_ddra, via1_prb, via1_ddrb;
	uint16 via1_t1c, via1_t1l, via1_t2c, via1_t2l;
	uint8 via1_sr, via1_acr, via1_pcr, via1_ifr, via1_ier;

	uint8 via2_pra, via2_ddra, via2_prb, via2_ddrb;
	uint16 via2_t1c, via2_t1l, via2_t2c, via2_t2l;
	uint8 via2_sr, via2_acr, via2_pcr, via2_ifr, via2_ier;
};

class MOS6502_1541 {
public:
	MOS6502_1541(C64 *c64, Job1541 *job, C64Display *disp, uint8 *Ram, uint8 *Rom);

	int EmulateLine(int cycles_left);
	void Reset();
	void AsyncReset();
	void CountVIATimers(int cycles);
	void NewATNState();
	void IECInterrupt();
	void TriggerJobIRQ();
	void GetState(MOS6502State *s);
	void SetState(MOS6502State *s);
	uint8 ExtReadByte(uint16 adr);
	void ExtWriteByte(uint16 adr, uint8 byte);

	MOS6526_2 *TheCIA2;
	uint8 IECLines;
	bool Idle;

private:
	C64 *the_c64;
	Job1541 *the_job;
	C64Display *the_display;
	uint8 *ram, *rom;
};

#endif
