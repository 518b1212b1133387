// The SID sound chip (MOS 6581): register file, renderer selection and the digital renderer.
#ifndef SID_H
#define SID_H

#include "sysdeps.h"
#include "SID_model.h"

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

const int SID_FREQ = 985248;        // SID clock in Hz (PAL)
const int SAMPLE_BUF_SIZE = 624;    // volume record: two frames of 312 lines

// Envelope states
enum { EG_ATTACK, EG_DECAY, EG_RELEASE };

// Waveform selectors (control register bits 4-7): bit 0 triangle, 1 sawtooth, 2 pulse, 3 noise
enum {
	WAVE_NONE, WAVE_TRI, WAVE_SAW, WAVE_TRISAW, WAVE_RECT,
	WAVE_TRIRECT, WAVE_SAWRECT, WAVE_TRISAWRECT, WAVE_NOISE
};

// Samples of a voice's pending step corrections (a power of two above SID_BLEP_TAPS)
const int BLEP_RING = 32;

struct DRVoice {
	int wave;
	int eg_state;
	DRVoice *mod_by;    // ring modulation source; carries this voice's sync flag
	DRVoice *mod_to;    // hard-sync target
	uint32 phase;       // the 24-bit accumulator in bits 31-8, a fraction of a SID cycle below
	uint32 add;         // phase step per sample
	uint32 add_recip;   // 2^39 / add: a phase distance in samples, 32 fraction bits, times 128
	uint16 freq;
	uint16 pw;
	uint8 attack, decay, sustain, release;   // the 4-bit rate and level values
	uint8 eg_level;     // the envelope counter
	uint8 exp_counter;  // envelope steps since the last decay or release step
	bool zero_lock;     // decay or release reached 0: frozen until the next attack
	int32 rate_counter; // SID cycles (8 fraction bits) towards the next envelope step
	int32 rate_period;  // the current rate's period in the same units
	uint32 lfsr;        // noise shift register, 23 bits
	uint32 test_cycles; // SID cycles the test bit has been held (fills the noise register)
	int32 dac_out;      // the waveform DAC's last value
	int32 float_samples; // samples a floating DAC (no waveform) keeps its value
	int32 blep[BLEP_RING];   // step corrections of the coming samples, from slot blep_pos on
	int blep_pos;
	int blep_pending;   // samples that may still hold a correction
	bool gate, ring, test, filter, sync, mute;
};

// The C64's audio output after the SID: its coupling capacitor, a first-order high-pass at
// about 15 Hz. It removes the DC level that the volume register adds and passes its changes,
// so a volume step is a click that dies away in some 10 ms and $D418 samples stay audible.
class OutputCapacitor {
public:
	explicit OutputCapacitor(uint32 rate);
	// Charged to the level x, as after a long time at it: x comes out as silence
	void Settle(int32 x) { charge = x * 256; }
	int32 Charge() const { return charge; }
	// The next output sample for the level x, clipped to 16 bits
	int16 Step(int32 x)
	{
		int32 in = x * 256;
		int32 out = (in - charge) >> 8;
		charge += static_cast<int32>((static_cast<int64>(in - charge) * coefficient) >> 16);
		return static_cast<int16>(out < -32768 ? -32768 : out > 32767 ? 32767 : out);
	}

private:
	int32 coefficient;  // 1 - e^(-2 pi 15.3 Hz / rate), 16 fraction bits
	int32 charge = 0;   // in 1/256 of an output step
};

// Software synthesiser: three band-limited voices with exact envelopes, the state-variable
// filter, the 6581's DC path and the board's filters, at the output rate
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

	// The sample rate the renderer was built for (the output's, see sound9.h) and what the
	// hardware plays it at
	uint32 Rate() const { return rate; }
	double PlayedRate() const { return played_rate; }

	volatile bool ready;
	OutputCapacitor capacitor;   // the last stage of calc_buffer
	uint8 volume;
	DRVoice voice[3];
	uint8 f_type;       // $D418 bits 4-6: low, band, high pass
	uint16 f_fc;        // 11-bit cutoff
	uint8 f_res;
	bool filters_on;    // the SIDFilters setting
	int model;          // SIDMODEL_6581 or SIDMODEL_8580
	// Filter coefficients (g and k + g with 27 fraction bits, h with 30) and its two
	// integrator states
	int32 f_g, f_kg, f_h;
	int32 f_s1, f_s2;
	int32 board_lp;     // the board's low-pass state, 8 fraction bits
	alignas(4) uint8 sample_buf[SAMPLE_BUF_SIZE];
	int sample_in_ptr;
	// Where the last block's walk through sample_buf ended (line and 16 fraction bits), or none
	static constexpr uint32 NO_VOLUME_READ = 0xffffffff;
	uint32 volume_read = NO_VOLUME_READ;

private:
	void init_sound();
	void exit_sound();
	void set_rate(uint32 new_rate);
	void set_model(int new_model);
	void calc_filter();
	void set_phase_step(DRVoice &v);
	void restart_sound();

	uint32 rate;
	double played_rate;
	uint32 cycles_per_sample;    // SID cycles per sample, 8 fraction bits
	uint32 cycles_q16;           // the same with 16 fraction bits
	uint32 volume_step;          // raster lines per sample, 16 fraction bits
	int32 board_lp_coefficient;  // 16 fraction bits
	const SIDModelTables *tables;
	int32 cutoff_g[2048];        // tan(pi f0 / rate) per cutoff value, 16 fraction bits
};

#endif
