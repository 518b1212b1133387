// The SID sound chip (MOS 6581): register file, renderer selection and the digital renderer.
#ifndef SID_H
#define SID_H

#include "sysdeps.h"
#include "FixPoint.h"

class C64;
class Prefs;

// Register offsets: seven per voice (voice n from n * SID_VOICE_REGS on), then filter and volume,
// then the read-only ones
enum {
	SID_FREQ_LO = 0x00,
	SID_FREQ_HI = 0x01,
	SID_PW_LO = 0x02,
	SID_PW_HI = 0x03,
	SID_CTRL = 0x04,
	SID_AD = 0x05,
	SID_SR = 0x06,
	SID_VOICE_REGS = 7,
	SID_FC_LO = 0x15,
	SID_FC_HI = 0x16,
	SID_RES_FILT = 0x17,
	SID_MODE_VOL = 0x18,
	SID_POT_X = 0x19,
	SID_POT_Y = 0x1a,
	SID_OSC_3 = 0x1b,
	SID_ENV_3 = 0x1c,
	SID_WRITABLE_REGS = 0x19,
	SID_REGISTERS = 0x20
};

// Voice control register bits; the waveform is the upper nybble
const uint8 VOICE_GATE = 0x01;
const uint8 VOICE_SYNC = 0x02;
const uint8 VOICE_RING = 0x04;
const uint8 VOICE_TEST = 0x08;

// $D418 bits: volume, filter mode (bits 4-6), voice 3 off
const uint8 MODE_VOLUME = 0x0f;
const uint8 MODE_3OFF = 0x80;

// SID state for snapshots
struct MOS6581State {
	uint8 freq_lo_1, freq_hi_1, pw_lo_1, pw_hi_1, ctrl_1, AD_1, SR_1;
	uint8 freq_lo_2, freq_hi_2, pw_lo_2, pw_hi_2, ctrl_2, AD_2, SR_2;
	uint8 freq_lo_3, freq_hi_3, pw_lo_3, pw_hi_3, ctrl_3, AD_3, SR_3;
	uint8 fc_lo, fc_hi, res_filt, mode_vol;
	uint8 pot_x, pot_y, osc_3, env_3;

	// The record as it lies in a snapshot file
	static constexpr int RECORD_SIZE = 29;
	void Encode(uint8 *buf) const;
	void Decode(const uint8 *buf);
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

	C64 *the_c64;
	SIDRenderer *the_renderer;
	uint8 regs[SID_REGISTERS];
	uint8 last_sid_byte;

private:
	void open_close_renderer(int old_type, int new_type);
	void feed_renderer();
};

// Pseudo-random bytes for the noise waveform
uint8 sid_random();

const int SAMPLE_FREQ = 12288;      // output sample rate in Hz
const int SID_FREQ = 985248;        // SID clock in Hz (PAL)
const int SID_CYCLES = 80;          // SID clocks per output sample
const int SAMPLE_BUF_SIZE = 624;    // volume record: two frames of 312 lines

// Envelope states
enum { EG_IDLE, EG_ATTACK, EG_DECAY, EG_RELEASE };

// Waveform selectors (control register bits 4-7)
enum {
	WAVE_NONE, WAVE_TRI, WAVE_SAW, WAVE_TRISAW, WAVE_RECT,
	WAVE_TRIRECT, WAVE_SAWRECT, WAVE_TRISAWRECT, WAVE_NOISE
};

struct DRVoice {
	int wave;
	int eg_state;
	DRVoice *mod_by;    // ring modulation source; carries this voice's sync flag
	DRVoice *mod_to;    // hard-sync target
	uint32 count;       // 24-bit phase accumulator
	uint32 add;         // accumulator increment per sample
	uint16 freq;
	uint16 pw;
	uint32 a_add;
	uint32 d_sub, r_sub;
	uint32 s_level;
	uint32 eg_level;
	uint32 noise;
	bool gate, ring, test, filter, sync, mute;
};

// The C64's audio output after the SID: its coupling capacitor, a first-order high-pass at
// about 15 Hz. It removes the DC level that the volume register adds and passes its changes,
// so a volume step is a click that dies away in some 10 ms and $D418 samples stay audible.
class OutputCapacitor {
public:
	// Charged to the level x, as after a long time at it: x comes out as silence
	void Settle(int16 x) { charge = x * 256; }
	void Filter(int16 *buf, long samples)
	{
		int32 c = charge;
		for (long n = 0; n < samples; n++) {
			int32 in = buf[n] * 256;
			int32 out = (in - c) >> 8;
			c += (in - c) >> CHARGE_SHIFT;
			buf[n] = static_cast<int16>(out < -32768 ? -32768 : out > 32767 ? 32767 : out);
		}
		charge = c;
	}

private:
	// Time constant 2^7 samples: 10.4 ms, a corner at 12288 / (2 pi 128) = 15.3 Hz
	static const int CHARGE_SHIFT = 7;
	int32 charge = 0;   // in 1/256 of an output step
};

// Software synthesiser: three voices, a two-pole filter and the per-line volume record
class DigitalRenderer : public SIDRenderer {
public:
	DigitalRenderer();
	~DigitalRenderer() override;

	void Reset() override;
	void EmulateLine() override
	{
		if (ready) {
			sample_buf[sample_in_ptr] = volume;
			if (++sample_in_ptr >= SAMPLE_BUF_SIZE)
				sample_in_ptr = 0;
		}
	}
	void WriteRegister(uint16 adr, uint8 byte) override;
	void NewPrefs(Prefs *prefs) override;
	void Pause() override;
	void Resume() override;

	// Fills count / 2 samples (count is the byte length of the block)
	void calc_buffer(int16 *buf, long count);
	void calc_filter();

	volatile bool ready;
	OutputCapacitor capacitor;   // after calc_buffer, on the way to the sample ring
	uint8 volume;
	DRVoice voice[3];
	uint8 f_type;
	uint8 f_freq;
	uint8 f_res;
	FixPoint f_ampl, d1, d2, g1, g2;
	int32 xn1, xn2, yn1, yn2;
	FixPoint sidquot;
	FixPoint resonanceLP[256];
	FixPoint resonanceHP[256];
	uint8 sample_buf[SAMPLE_BUF_SIZE];
	int sample_in_ptr;

private:
	void init_sound();
	void exit_sound();
};

#endif
