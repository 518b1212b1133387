// The SID sound chip (MOS 6581): register file and renderer selection.
#ifndef SID_H
#define SID_H

#include "sysdeps.h"

class C64;
class Prefs;

// SID state for snapshots
struct MOS6581State {
	uint8 freq_lo_1, freq_hi_1, pw_lo_1, pw_hi_1, ctrl_1, AD_1, SR_1;
	uint8 freq_lo_2, freq_hi_2, pw_lo_2, pw_hi_2, ctrl_2, AD_2, SR_2;
	uint8 freq_lo_3, freq_hi_3, pw_lo_3, pw_hi_3, ctrl_3, AD_3, SR_3;
	uint8 fc_lo, fc_hi, res_filt, mode_vol;
	uint8 pot_x, pot_y, osc_3, env_3;
};

// Turns register writes into samples
class SIDRenderer {
public:
	virtual ~SIDRenderer() {}
	virtual void Reset() = 0;
	virtual void EmulateLine() = 0;
	virtual void WriteRegister(uint16 adr, uint8 byte) = 0;
	virtual void NewPrefs(Prefs *prefs) = 0;
	virtual void Pause() = 0;
	virtual void Resume() = 0;
};

class MOS6581 {
public:
	MOS6581(C64 *c64);
	~MOS6581();

	void Reset();
	uint8 ReadRegister(uint16 adr);
	void WriteRegister(uint16 adr, uint8 byte);
	void EmulateLine()
	{
		if (the_renderer)
			the_renderer->EmulateLine();
	}
	void NewPrefs(Prefs *prefs);
	void PauseSound();
	void ResumeSound();
	void GetState(MOS6581State *ss);
	void SetState(MOS6581State *ss);

	uint8 regs[32];
	uint8 last_sid_byte;
	SIDRenderer *the_renderer;

private:
	C64 *the_c64;
};

#endif
