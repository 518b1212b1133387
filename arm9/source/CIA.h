// The two CIA 6526 timer and port chips.
#ifndef CIA_H
#define CIA_H

#include "sysdeps.h"

class MOS6510;
class MOS6569;
class MOS6502_1541;

// CIA state for snapshots
struct MOS6526State {
	uint8 pra, ddra, prb, ddrb;
	uint8 ta_lo, ta_hi, tb_lo, tb_hi;
	uint8 tod_10ths, tod_sec, tod_min, tod_hr;
	uint8 sdr, int_data, cra, crb;
	uint16 latcha, latchb;
	uint8 alm_10ths, alm_sec, alm_min, alm_hr;
	uint8 int_mask;
};

class MOS6526 {
public:
	MOS6526(MOS6510 *CPU);
	virtual ~MOS6526() {}

	void Reset();
	void EmulateLine(int cycles);
	void CountTOD();
	virtual void TriggerInterrupt(int bit) = 0;
	void GetState(MOS6526State *cs);
	void SetState(MOS6526State *cs);

protected:
	MOS6510 *the_cpu;
	uint8 regs[16];
};

class MOS6526_1 : public MOS6526 {
public:
	MOS6526_1(MOS6510 *CPU, MOS6569 *VIC);

	void Reset();
	uint8 ReadRegister(uint16 adr);
	void WriteRegister(uint16 adr, uint8 byte);
	void TriggerInterrupt(int bit) override;

	uint8 KeyMatrix[8];
	uint8 RevMatrix[8];
	uint8 Joystick1;
	uint8 Joystick2;

private:
	MOS6569 *the_vic;
};

class MOS6526_2 : public MOS6526 {
public:
	MOS6526_2(MOS6510 *CPU, MOS6569 *VIC, MOS6502_1541 *CPU1541);

	void Reset();
	uint8 ReadRegister(uint16 adr);
	void WriteRegister(uint16 adr, uint8 byte);
	void TriggerInterrupt(int bit) override;

	uint8 IECLines;

private:
	MOS6569 *the_vic;
	MOS6502_1541 *the_cpu_1541;
};

#endif
