// The SID register file and the digital renderer (voices, envelopes, filter, output stage).
#include "SID.h"

#include <math.h>

#include "Prefs.h"
#include "SID_blep.h"
#include "sound9.h"

// Register file

MOS6581::MOS6581(C64 *c64) : the_c64(c64), the_renderer(nullptr), last_sid_byte(0)
{
	memset(regs, 0, sizeof(regs));
	if (ThePrefs.SIDType == SIDTYPE_DIGITAL) {
		the_renderer = new DigitalRenderer;
		feed_renderer();
	}
}

MOS6581::~MOS6581()
{
	delete the_renderer;
	the_renderer = nullptr;
}

void MOS6581::Reset()
{
	memset(regs, 0, sizeof(regs));
	last_sid_byte = 0;
	if (the_renderer)
		the_renderer->Reset();
}

uint8 MOS6581::ReadRegister(uint16 adr)
{
	switch (adr) {
	case SID_POT_X:
	case SID_POT_Y:
		last_sid_byte = 0;
		return 0xff;
	case SID_OSC_3:
	case SID_ENV_3:
		last_sid_byte = 0;
		return rand() & 0xff;
	default:
		return last_sid_byte;
	}
}

void MOS6581::WriteRegister(uint16 adr, uint8 byte)
{
	last_sid_byte = byte;
	regs[adr & (SID_REGISTERS - 1)] = byte;
	if (the_renderer)
		the_renderer->WriteRegister(adr, byte);
}

void MOS6581::NewPrefs(Prefs *prefs)
{
	open_close_renderer(ThePrefs.SIDType, prefs->SIDType);
	if (the_renderer)
		the_renderer->NewPrefs(prefs);
}

void MOS6581::PauseSound()
{
	if (the_renderer)
		the_renderer->Pause();
}

void MOS6581::ResumeSound()
{
	if (the_renderer)
		the_renderer->Resume();
}

void MOS6581::GetState(MOS6581State *ss)
{
	uint8 *s = &ss->freq_lo_1;
	for (int i = 0; i < SID_WRITABLE_REGS; i++)
		s[i] = regs[i];
	ss->pot_x = 0xff;
	ss->pot_y = 0xff;
	ss->osc_3 = 0;
	ss->env_3 = 0;
}

void MOS6581::SetState(MOS6581State *ss)
{
	const uint8 *s = &ss->freq_lo_1;
	for (int i = 0; i < SID_WRITABLE_REGS; i++)
		regs[i] = s[i];
	feed_renderer();
}

void MOS6581::open_close_renderer(int old_type, int new_type)
{
	if (old_type == new_type)
		return;
	delete the_renderer;
	the_renderer = nullptr;
	if (new_type == SIDTYPE_DIGITAL) {
		the_renderer = new DigitalRenderer;
		feed_renderer();
	}
}

// The renderer rebuilds its voices and filter from the writable registers
void MOS6581::feed_renderer()
{
	if (!the_renderer)
		return;
	for (int i = 0; i < SID_WRITABLE_REGS; i++)
		the_renderer->WriteRegister(i, regs[i]);
}

// Renderer tables

namespace {

// Envelope rate periods in SID cycles
const uint16 RATE_PERIOD[16] = {
	9, 32, 63, 95, 149, 220, 267, 313, 392, 977, 1954, 3126, 3907, 11720, 19532, 31251
};

// The rate counter has 15 bits and compares for equality: a period set below its count makes it
// run on to 32768 and wrap before it can reach the period (cycles, 8 fraction bits)
const int32 RATE_COUNTER_WRAP = 32768 << 8;

// Decay and release step once every n envelope periods, n set by the level passed last
struct ExpTable {
	uint8 v[256];
};

constexpr ExpTable make_exp_table()
{
	ExpTable t{};
	for (int level = 0; level < 256; level++)
		t.v[level] = level >= 94 ? 1 : level >= 55 ? 2 : level >= 27 ? 4 : level >= 15 ? 8 : level >= 7 ? 16 : 30;
	return t;
}

constexpr ExpTable EXP_PERIOD = make_exp_table();

// SID cycles of a held test bit until the noise register is all ones
const uint32 NOISE_FILL_6581 = 35000;
const uint32 NOISE_FILL_8580 = 2500000;

// Seconds a waveform DAC with no waveform selected keeps its last level
const double FLOAT_SECONDS_6581 = 0.2;
const double FLOAT_SECONDS_8580 = 5.0;

// Output peak-to-peak of one full-volume sawtooth: -19 dBFS RMS, so three voices leave headroom
const double SAW_PEAK_TO_PEAK = 12430;

// The board's low-pass (10 kOhm, 1 nF) and the output capacitor's corner (Hz)
const double BOARD_LOW_PASS_HZ = 15915;
const double CAPACITOR_HZ = 15.3;

const double PI = 3.14159265358979323846;
const uint32 PHASE_MSB = 0x80000000;
const int NOISE_TAPS_MASK = (1 << 20) | (1 << 18) | (1 << 14) | (1 << 11) | (1 << 9) | (1 << 5) | (1 << 2) | 1;

inline int32 mul30(int32 a, int32 b)
{
	return static_cast<int32>((static_cast<int64>(a) * b) >> 30);
}

// The 6581's filter stages are NMOS inverters with an uneven swing: loud signals in them
// compress, softly and more on one side. Above the knees a state rises at a quarter of the
// rate: one voice at full resonance stays below them, three voices go through.
const int32 KNEE_HIGH = 2000000;
const int32 KNEE_LOW = -1600000;

inline int32 saturated(int32 x)
{
	if (static_cast<uint32>(x - KNEE_LOW) <= static_cast<uint32>(KNEE_HIGH - KNEE_LOW))
		return x;
	return x > 0 ? KNEE_HIGH + ((x - KNEE_HIGH) >> 2) : KNEE_LOW + ((x - KNEE_LOW) >> 2);
}

inline int32 mul27(int32 a, int32 b)
{
	return static_cast<int32>((static_cast<int64>(a) * b) >> 27);
}

struct FilterCoefficients {
	int32 g, kg, h;   // g and k + g with 27 fraction bits, 1 / (1 + g (k + g)) with 30
};

// The state-variable filter (trapezoidal integrators) through n samples of input, the outputs
// its mode selects added to out
template <bool Saturates>
void filter_samples(const int32 *input, int32 *out, long n, const FilterCoefficients &c, uint8 type, int32 &s1_io,
                    int32 &s2_io)
{
	int32 s1 = s1_io, s2 = s2_io;
	for (long i = 0; i < n; i++) {
		int32 in = input[i];
		int32 high = mul30(c.h, in - mul27(c.kg, s1) - s2);
		int32 t = mul27(c.g, high);
		int32 band = t + s1;
		s1 = band + t;
		int32 u = mul27(c.g, band);
		int32 low = u + s2;
		s2 = low + u;
		if constexpr (Saturates) {
			s1 = saturated(s1);
			s2 = saturated(s2);
		}
		// The chip's integrators invert: its low and high pass come out negated
		int32 sum = 0;
		if (type & 1)
			sum -= low;
		if (type & 2)
			sum += band;
		if (type & 4)
			sum -= high;
		out[i] += sum;
	}
	s1_io = s1;
	s2_io = s2;
}

// Triangle code: accumulator bits 22-12 shifted up by one, folded when the top bit (or with ring
// modulation the top bit XOR the inverted source's) is set
inline uint32 triangle_code(uint32 phase, uint32 fold)
{
	uint32 t = (phase >> 19) & 0xffe;
	return (phase ^ fold) & PHASE_MSB ? t ^ 0xffe : t;
}

// Register bits 20, 18, 14, 11, 9, 5, 2, 0 are output bits 11-4
inline uint32 noise_code(uint32 r)
{
	return ((r >> 9) & 0x800) | ((r >> 8) & 0x400) | ((r >> 5) & 0x200) | ((r >> 3) & 0x100) | ((r >> 2) & 0x080)
	     | ((r << 1) & 0x040) | ((r << 3) & 0x020) | ((r << 4) & 0x010);
}

// Noise combined with another waveform: the zeros of the output are written back into the
// register bits that feed it, so it locks up
inline uint32 noise_written_back(uint32 r, uint32 code)
{
	uint32 keep = ((code & 0x800) << 9) | ((code & 0x400) << 8) | ((code & 0x200) << 5) | ((code & 0x100) << 3)
	            | ((code & 0x080) << 2) | ((code & 0x040) >> 1) | ((code & 0x020) >> 3) | ((code & 0x010) >> 4);
	return r & (~static_cast<uint32>(NOISE_TAPS_MASK) | keep);
}

inline uint32 noise_shifted(uint32 r)
{
	return ((r << 1) | (((r >> 22) ^ (r >> 17)) & 1)) & 0x7fffff;
}

// Per-block constants of the voice loops
struct VoiceContext {
	const SIDModelTables *t;
	int32 cycles;            // SID cycles per sample, 8 fraction bits
	uint32 noise_fill;
};

// Code of the waveforms other than noise (bits 0-2 of the selector: triangle, saw, pulse)
inline uint32 tone_code(const DRVoice &v, int wave, uint32 fold, const SIDModelTables &t)
{
	uint32 x = v.phase >> 20;
	bool high = v.test || x >= v.pw;
	switch (wave) {
	case WAVE_TRI: return triangle_code(v.phase, fold);
	case WAVE_SAW: return x;
	case WAVE_RECT: return high ? 0xfff : 0;
	case WAVE_TRISAW: return t.combined[0][((v.phase ^ (fold & PHASE_MSB)) >> 20)];
	case WAVE_TRIRECT: return high ? t.combined[1][((v.phase ^ (fold & PHASE_MSB)) >> 20)] : 0;
	case WAVE_SAWRECT: return high ? t.combined[2][x] : 0;
	case WAVE_TRISAWRECT: return high ? t.combined[3][((v.phase ^ (fold & PHASE_MSB)) >> 20)] : 0;
	default: return 0;
	}
}

// The noise register runs on two cycles after each rise of accumulator bit 19
inline void clock_noise(DRVoice &v, uint32 old)
{
	uint32 rises = (((v.phase - (1u << 27)) >> 28) - ((old - (1u << 27)) >> 28)) & 15;
	while (rises--)
		v.lfsr = noise_shifted(v.lfsr);
}

// A step of the given height, past (in phase units, below add) before the current sample: its
// band-limited correction goes to this and the coming samples
inline void add_step(DRVoice &v, uint32 past, uint32 recip, int32 height)
{
	uint32 j = static_cast<uint32>((static_cast<uint64>(past) * recip) >> 32);
	if (j >= static_cast<uint32>(SID_BLEP_PHASES))
		j = SID_BLEP_PHASES - 1;
	const int16 *c = SIDStepCorrection[j];
	for (int k = 0; k < SID_BLEP_TAPS; k++)
		v.blep[(v.blep_pos + k) & (BLEP_RING - 1)] += (height * c[k]) >> 15;
	v.blep_pending = SID_BLEP_TAPS;
}

inline int32 take_correction(DRVoice &v)
{
	if (!v.blep_pending)
		return 0;
	v.blep_pending--;
	int32 c = v.blep[v.blep_pos];
	v.blep[v.blep_pos] = 0;
	v.blep_pos = (v.blep_pos + 1) & (BLEP_RING - 1);
	return c;
}

// The steps of the sawtooth since the last sample: its wrap, and where the 6581's DAC jumps
// at the halves and quarters of the ramp (its top bits weigh less than the bits below them)
inline void saw_steps(DRVoice &v, uint32 old, const SIDModelTables &t)
{
	if (v.phase < old) {
		add_step(v, v.phase, v.add_recip, t.wave_dac[0] - t.wave_dac[0xfff]);
		old = 0;
	}
	if (t.saw_steps && ((old ^ v.phase) & 0xc0000000)) {
		for (uint32 edge = 0x40000000; edge; edge += 0x40000000)
			if (old < edge && v.phase >= edge)
				add_step(v, v.phase - edge, v.add_recip, t.wave_dac[edge >> 20] - t.wave_dac[(edge >> 20) - 1] - 1);
	}
}

inline void pulse_steps(DRVoice &v, uint32 old, const SIDModelTables &t)
{
	uint32 edge = static_cast<uint32>(v.pw) << 20;
	if (edge == 0 || v.test)
		return;
	int32 height = t.wave_dac[0xfff] - t.wave_dac[0];
	if (v.phase >= old) {
		if (old < edge && v.phase >= edge)
			add_step(v, v.phase - edge, v.add_recip, height);
		return;
	}
	// Wrapped: the rise before the wrap, the fall at it, a rise after it
	if (old < edge)
		add_step(v, v.phase - edge, v.add_recip, height);
	add_step(v, v.phase, v.add_recip, -height);
	if (v.phase >= edge)
		add_step(v, v.phase - edge, v.add_recip, height);
}

// The waveform DAC's level this sample, with the voice already stepped from old
template <int Wave> inline int32 wave_level(DRVoice &v, uint32 old, uint32 fold, const VoiceContext &c)
{
	const SIDModelTables &t = *c.t;
	int32 level;
	if constexpr (Wave == WAVE_SAW) {
		saw_steps(v, old, t);
		level = t.wave_dac[v.phase >> 20];
	} else if constexpr (Wave == WAVE_RECT) {
		pulse_steps(v, old, t);
		level = t.wave_dac[v.test || (v.phase >> 20) >= v.pw ? 0xfff : 0];
	} else if constexpr (Wave == WAVE_TRI) {
		level = t.wave_dac[triangle_code(v.phase, fold)];
	} else if constexpr (Wave == WAVE_NOISE) {
		clock_noise(v, old);
		level = t.wave_dac[noise_code(v.lfsr)];
	} else {
		if (v.wave == WAVE_NONE) {
			// The DAC input floats: its last level holds for a while, then is gone
			if (v.float_samples > 0 && --v.float_samples == 0)
				v.dac_out = 0;
			return v.dac_out + take_correction(v);
		}
		uint32 code;
		if (v.wave & WAVE_NOISE) {
			clock_noise(v, old);
			code = noise_code(v.lfsr) & (v.wave == WAVE_NOISE ? 0xfff : tone_code(v, v.wave & 7, fold, t));
			if (v.wave != WAVE_NOISE)
				v.lfsr = noise_written_back(v.lfsr, code);
		} else {
			if (v.wave == WAVE_SAW)
				saw_steps(v, old, t);
			else if (v.wave == WAVE_RECT)
				pulse_steps(v, old, t);
			code = tone_code(v, v.wave, fold, t);
		}
		level = t.wave_dac[code];
	}
	v.dac_out = level;
	return level + take_correction(v);
}

void set_period(DRVoice &v)
{
	uint8 r = v.eg_state == EG_ATTACK ? v.attack : v.eg_state == EG_DECAY ? v.decay : v.release;
	v.rate_period = RATE_PERIOD[r] << 8;
	if (v.rate_counter >= v.rate_period)
		v.rate_counter -= RATE_COUNTER_WRAP;
}

// One period of the envelope's rate has passed
void envelope_clock(DRVoice &v)
{
	if (v.eg_state == EG_ATTACK) {
		// Attack counts at the full rate; from 255 it wraps to 0 and climbs again
		v.exp_counter = 0;
		if (++v.eg_level == 0xff) {
			v.eg_state = EG_DECAY;
			set_period(v);
		}
		return;
	}
	if (v.eg_state == EG_DECAY && v.eg_level == v.sustain * 17)
		return;
	if (v.zero_lock || ++v.exp_counter < EXP_PERIOD.v[v.eg_level])
		return;
	v.exp_counter = 0;
	if (--v.eg_level == 0)
		v.zero_lock = true;
}

inline void envelope_run(DRVoice &v, int32 cycles)
{
	v.rate_counter += cycles;
	while (v.rate_counter >= v.rate_period) {
		v.rate_counter -= v.rate_period;
		envelope_clock(v);
	}
}

// Adds n samples of a voice whose oscillator neither sees nor touches another voice to sums
// (level minus the DAC's zero, times the envelope), its state in a local copy
template <int Wave> void add_voice_of(DRVoice &voice, const VoiceContext &c, int32 *sums, long n)
{
	DRVoice v = voice;
	const uint32 add = v.test ? 0 : v.add;
	const uint32 fold = v.ring ? ~v.mod_by->phase : 0;
	const uint16 *env = c.t->env_dac;
	const int32 zero = c.t->wave_zero;
	for (long i = 0; i < n; i++) {
		envelope_run(v, c.cycles);
		uint32 old = v.phase;
		v.phase += add;
		sums[i] += (wave_level<Wave>(v, old, fold, c) - zero) * env[v.eg_level];
	}
	if (v.test)
		v.test_cycles += static_cast<uint32>(c.cycles >> 8) * static_cast<uint32>(n);
	if (v.test && v.test_cycles >= c.noise_fill)
		v.lfsr = 0x7fffff;
	voice = v;
}

void add_voice(DRVoice &v, const VoiceContext &c, int32 *sums, long n)
{
	switch (v.wave) {
	case WAVE_TRI: add_voice_of<WAVE_TRI>(v, c, sums, n); break;
	case WAVE_SAW: add_voice_of<WAVE_SAW>(v, c, sums, n); break;
	case WAVE_RECT: add_voice_of<WAVE_RECT>(v, c, sums, n); break;
	case WAVE_NOISE: add_voice_of<WAVE_NOISE>(v, c, sums, n); break;
	default: add_voice_of<WAVE_NONE>(v, c, sums, n); break;
	}
}

// Whether a voice's envelope stays at zero through the block whatever happens: decay or
// release locked at 0. It is left out of the loops unless its oscillator affects another
// voice (as the sync or ring modulation source).
bool silent_in_block(const DRVoice &v)
{
	if (v.eg_state == EG_ATTACK || v.eg_level != 0)
		return false;
	return !v.sync && !(v.mod_to->ring && (v.mod_to->wave & WAVE_TRI));
}

// Where a silent voice stands after n samples
void skip_samples(DRVoice &v, const VoiceContext &c, long n)
{
	if (!v.test)
		v.phase += v.add * static_cast<uint32>(n);
	int64 counter = v.rate_counter + static_cast<int64>(c.cycles) * n;
	if (counter >= v.rate_period)
		counter %= v.rate_period;
	v.rate_counter = static_cast<int32>(counter);
	if (v.blep_pending) {
		memset(v.blep, 0, sizeof(v.blep));
		v.blep_pending = 0;
	}
}

// Whether the stepped voices can be rendered one after the other: none syncs another and none
// ring-modulates a triangle
bool independent(DRVoice *const *stepped, int n)
{
	for (int j = 0; j < n; j++) {
		const DRVoice &v = *stepped[j];
		if (v.sync || (v.ring && (v.wave & WAVE_TRI)))
			return false;
	}
	return true;
}

// The stepped voices sample by sample, for voices that see each other: all oscillators step,
// then the hard syncs reset their targets, then each voice gives its level
void add_voices_by_sample(DRVoice *const *stepped, int n_stepped, const VoiceContext &c, int32 *direct,
                          int32 *filtered, int32 *discard, long n)
{
	const SIDModelTables &t = *c.t;
	for (long i = 0; i < n; i++) {
		uint32 old[3];
		bool rose[3], reset[3];
		for (int j = 0; j < n_stepped; j++) {
			DRVoice &v = *stepped[j];
			old[j] = v.phase;
			if (!v.test)
				v.phase += v.add;
			rose[j] = !(old[j] & PHASE_MSB) && (v.phase & PHASE_MSB);
		}
		auto index_of = [&](const DRVoice *v) {
			for (int j = 0; j < n_stepped; j++)
				if (stepped[j] == v)
					return j;
			return -1;
		};
		for (int j = 0; j < n_stepped; j++) {
			int s = index_of(stepped[j]->mod_by);
			reset[j] = s >= 0 && stepped[s]->sync && rose[s];
		}
		for (int j = 0; j < n_stepped; j++) {
			DRVoice &v = *stepped[j];
			int s = index_of(v.mod_by);
			// A source reset on the same cycle does not sync its target
			if (!reset[j] || reset[s])
				continue;
			DRVoice &src = *stepped[s];
			uint32 past = src.phase - PHASE_MSB;
			uint32 fraction = static_cast<uint32>((static_cast<uint64>(past) * src.add_recip) >> 7);
			uint32 fold = v.ring ? ~src.phase : 0;
			int32 before = t.wave_dac[v.wave & WAVE_NOISE ? noise_code(v.lfsr) : tone_code(v, v.wave & 7, fold, t)];
			v.phase = v.test ? 0 : static_cast<uint32>((static_cast<uint64>(fraction) * v.add) >> 32);
			old[j] = v.phase;
			int32 after = t.wave_dac[v.wave & WAVE_NOISE ? noise_code(v.lfsr) : tone_code(v, v.wave & 7, fold, t)];
			if (v.wave != WAVE_NONE && after != before)
				add_step(v, past, src.add_recip, after - before);
		}
		for (int j = 0; j < n_stepped; j++) {
			DRVoice &v = *stepped[j];
			envelope_run(v, c.cycles);
			uint32 fold = v.ring ? ~v.mod_by->phase : 0;
			int32 s = (wave_level<WAVE_NONE>(v, old[j], fold, c) - t.wave_zero) * t.env_dac[v.eg_level];
			(v.filter ? filtered : v.mute ? discard : direct)[i] += s;
			if (v.test) {
				v.test_cycles += static_cast<uint32>(c.cycles >> 8);
				if (v.test_cycles >= c.noise_fill)
					v.lfsr = 0x7fffff;
			}
		}
	}
}

// Walks the volume record at 15,638.9 raster lines per second: whole lines in line, the fraction
// (16 bits) in frac. A block goes on where the last one ended (resume, as Position gave it), so
// that no line is played twice or skipped, while all the lines it needs are written and still
// held; otherwise (the first block, after a stall) it starts one frame behind the line being
// emulated.
struct VolumeCursor {
	VolumeCursor(int written, uint32 step_in, uint32 resume, long samples) : step(step_in)
	{
		uint32 needs = static_cast<uint32>((static_cast<uint64>(step) * samples) >> 16) + 1;
		uint32 from = resume >> 16;
		uint32 behind = (static_cast<uint32>(written) + SAMPLE_BUF_SIZE - from) % SAMPLE_BUF_SIZE;
		if (from < SAMPLE_BUF_SIZE && behind >= needs) {
			line = from;
			frac = resume & 0xffff;
		} else {
			line = static_cast<uint32>(written + SAMPLE_BUF_SIZE / 2) % SAMPLE_BUF_SIZE;
		}
	}

	// The volume of this sample, then on to the next
	uint8 Next(const uint8 *record)
	{
		uint8 v = record[line];
		frac += step;
		line += frac >> 16;
		frac &= 0xffff;
		if (line >= SAMPLE_BUF_SIZE)
			line -= SAMPLE_BUF_SIZE;
		return v;
	}
	// On by samples without reading
	void Skip(long samples)
	{
		uint64 f = frac + static_cast<uint64>(step) * samples;
		line = static_cast<uint32>((line + (f >> 16)) % SAMPLE_BUF_SIZE);
		frac = f & 0xffff;
	}
	uint32 Position() const { return (line << 16) | frac; }

	uint32 line;
	uint32 step;
	uint32 frac = 0;
};

} // namespace

OutputCapacitor::OutputCapacitor(uint32 rate)
	: coefficient(static_cast<int32>(lround(65536 * (1 - exp(-2 * PI * CAPACITOR_HZ / rate)))))
{
}

// Digital renderer

DigitalRenderer::DigitalRenderer() : capacitor(SoundRate(ThePrefs.SIDRate)), tables(nullptr)
{
	voice[0].mod_by = &voice[2];
	voice[1].mod_by = &voice[0];
	voice[2].mod_by = &voice[1];
	voice[0].mod_to = &voice[1];
	voice[1].mod_to = &voice[2];
	voice[2].mod_to = &voice[0];
	for (DRVoice &v : voice)
		v.lfsr = 0x7fffff;

	filters_on = ThePrefs.SIDFilters;
	f_type = 0;
	f_fc = 0;
	f_res = 0;
	rate = 0;
	model = -1;
	set_model(ThePrefs.SIDModel);
	set_rate(SoundRate(ThePrefs.SIDRate));
	Reset();

	ready = false;
	init_sound();
}

DigitalRenderer::~DigitalRenderer()
{
	exit_sound();
}

void DigitalRenderer::set_model(int new_model)
{
	if (new_model == model)
		return;
	model = new_model;
	tables = &SIDModelTablesOf(model);
	if (rate)
		set_rate(rate);
}

// Everything that follows from the sample rate (and the model's cutoff curve)
void DigitalRenderer::set_rate(uint32 new_rate)
{
	rate = new_rate;
	played_rate = SoundPlayedRate(rate);
	double cycles = SID_FREQ / played_rate;
	cycles_per_sample = static_cast<uint32>(lround(cycles * 256));
	volume_step = static_cast<uint32>(lround(SID_FREQ / 63.0 * 65536 / played_rate));
	board_lp_coefficient = static_cast<int32>(lround(65536 * (1 - exp(-2 * PI * BOARD_LOW_PASS_HZ / played_rate))));
	capacitor = OutputCapacitor(rate);
	for (int fc = 0; fc < 2048; fc++) {
		double hz = SIDCutoffHz(model, fc);
		if (hz > 0.45 * played_rate)
			hz = 0.45 * played_rate;
		cutoff_g[fc] = static_cast<int32>(lround(tan(PI * hz / played_rate) * 65536));
	}
	cycles_q16 = static_cast<uint32>(lround(cycles * 65536));
	for (DRVoice &v : voice)
		set_phase_step(v);
	calc_filter();
}

void DigitalRenderer::Reset()
{
	volume = 0;
	for (DRVoice &v : voice) {
		v.wave = WAVE_NONE;
		v.eg_state = EG_RELEASE;
		v.phase = v.add = v.add_recip = 0;
		v.freq = v.pw = 0;
		v.attack = v.decay = v.sustain = v.release = 0;
		v.eg_level = 0;
		v.exp_counter = 0;
		v.zero_lock = true;
		v.rate_counter = 0;
		v.rate_period = RATE_PERIOD[0] << 8;
		v.test_cycles = 0;
		v.dac_out = 0;
		v.float_samples = 0;
		memset(v.blep, 0, sizeof(v.blep));
		v.blep_pos = v.blep_pending = 0;
		v.gate = v.ring = v.test = v.filter = v.sync = v.mute = false;
	}

	f_type = 0;
	f_fc = 0;
	f_res = 0;
	f_s1 = f_s2 = 0;
	calc_filter();
	board_lp = 0;

	sample_in_ptr = 0;
	memset(sample_buf, 0, sizeof(sample_buf));
	volume_read = NO_VOLUME_READ;

	// The machine starts (and restarts) silent at volume 0, without a click
	capacitor.Settle(0);
}

void DigitalRenderer::WriteRegister(uint16 adr, uint8 byte)
{
	if (!ready)
		return;

	// The voice registers by their offset within the voice, the others by their own
	int v = adr / SID_VOICE_REGS;
	DRVoice &vo = voice[v < 3 ? v : 0];
	switch (v < 3 ? adr % SID_VOICE_REGS : adr) {
	case SID_FREQ_LO:
	case SID_FREQ_HI:
		if (adr % SID_VOICE_REGS == SID_FREQ_LO)
			vo.freq = (vo.freq & 0xff00) | byte;
		else
			vo.freq = static_cast<uint16>((vo.freq & 0xff) | (byte << 8));
		set_phase_step(vo);
		break;

	case SID_PW_LO:
		vo.pw = (vo.pw & 0x0f00) | byte;
		break;

	case SID_PW_HI:
		vo.pw = static_cast<uint16>((vo.pw & 0xff) | ((byte & 0x0f) << 8));
		break;

	case SID_CTRL: {
		int wave = byte >> 4;
		if (wave == WAVE_NONE && vo.wave != WAVE_NONE)
			vo.float_samples = static_cast<int32>((model == SIDMODEL_6581 ? FLOAT_SECONDS_6581 : FLOAT_SECONDS_8580) * rate);
		vo.wave = wave;
		bool gate = byte & VOICE_GATE;
		if (gate != vo.gate) {
			if (gate) {
				vo.eg_state = EG_ATTACK;
				vo.zero_lock = false;
			} else {
				vo.eg_state = EG_RELEASE;
			}
			set_period(vo);
		}
		vo.gate = gate;
		vo.mod_by->sync = byte & VOICE_SYNC;
		vo.ring = byte & VOICE_RING;
		bool test = byte & VOICE_TEST;
		if (test && !vo.test) {
			vo.phase = 0;
			vo.test_cycles = 0;
		} else if (!test && vo.test) {
			// Released, the noise register shifts once with the inverted feedback
			vo.lfsr = ((vo.lfsr << 1) | (~(vo.lfsr >> 17) & 1)) & 0x7fffff;
		}
		vo.test = test;
		break;
	}

	case SID_AD:
		vo.attack = byte >> 4;
		vo.decay = byte & 0x0f;
		set_period(vo);
		break;

	case SID_SR:
		vo.sustain = byte >> 4;
		vo.release = byte & 0x0f;
		set_period(vo);
		break;

	case SID_FC_LO:
		f_fc = static_cast<uint16>((f_fc & 0x7f8) | (byte & 7));
		calc_filter();
		break;

	case SID_FC_HI:
		f_fc = static_cast<uint16>((f_fc & 7) | (byte << 3));
		calc_filter();
		break;

	case SID_RES_FILT:
		voice[0].filter = byte & 1;
		voice[1].filter = byte & 2;
		voice[2].filter = byte & 4;
		f_res = byte >> 4;
		calc_filter();
		break;

	case SID_MODE_VOL:
		volume = byte & MODE_VOLUME;
		voice[2].mute = byte & MODE_3OFF;
		f_type = (byte >> 4) & 7;
		break;
	}
}

void DigitalRenderer::NewPrefs(Prefs *prefs)
{
	filters_on = prefs->SIDFilters;
	set_model(prefs->SIDModel);
	uint32 new_rate = SoundRate(prefs->SIDRate);
	if (new_rate != rate) {
		set_rate(new_rate);
		restart_sound();
	}
}

// The voice's phase step per sample from its frequency register
void DigitalRenderer::set_phase_step(DRVoice &v)
{
	v.add = static_cast<uint32>((static_cast<uint64>(v.freq) * cycles_q16 + 0x80) >> 8);
	v.add_recip = v.add ? static_cast<uint32>((1ull << 39) / v.add) : 0;
}

// The zero-delay-feedback state-variable filter's coefficients for the cutoff and resonance:
// g = tan(pi f0 / rate), k + g and 1 / (1 + g (k + g))
void DigitalRenderer::calc_filter()
{
	int64 g = cutoff_g[f_fc & 0x7ff];
	int64 k = static_cast<int64>(tables->resonance_k[f_res]) << 4;
	int64 den = 65536 + ((g * (g + k)) >> 16);
	f_h = static_cast<int32>((1ll << 46) / den);
	f_g = static_cast<int32>(g << 11);
	f_kg = static_cast<int32>((k + g) << 11);
}

void DigitalRenderer::calc_buffer(int16 *buf, long count)
{
	long samples = count >> 1;
	if (samples <= 0)
		return;

	VoiceContext c = { tables, static_cast<int32>(cycles_per_sample), model == SIDMODEL_6581 ? NOISE_FILL_6581 : NOISE_FILL_8580 };

	// The voices the loops must step, in order, and the DC levels of the two paths: every
	// voice adds its DC, a muted voice 3 only through the filter
	DRVoice *stepped[3];
	int n_stepped = 0;
	int32 dc_direct = 0, dc_filter = 0;
	bool routed = false;
	for (DRVoice &v : voice) {
		if (v.filter) {
			dc_filter += tables->voice_dc;
			routed = true;
		} else if (!v.mute) {
			dc_direct += tables->voice_dc;
		}
		if (silent_in_block(v))
			skip_samples(v, c, samples);
		else
			stepped[n_stepped++] = &v;
	}
	bool run_filter = filters_on && (routed || (f_s1 | f_s2) != 0);
	if (!filters_on) {
		dc_direct += dc_filter;
		dc_filter = 0;
	}
	bool by_voice = independent(stepped, n_stepped);

	// Volume gain: one full-level sawtooth at volume 15 swings SAW_PEAK_TO_PEAK
	const double full = 4095.0 * 255.0 * 15.0;
	const uint32 gain_step = static_cast<uint32>(SAW_PEAK_TO_PEAK / full * 4294967296.0);

	VolumeCursor volume_cursor(sample_in_ptr, volume_step, volume_read, samples);
	const FilterCoefficients coefficients = { f_g, f_kg, f_h };
	int32 s1 = f_s1, s2 = f_s2;
	int32 lp = board_lp;
	const uint8 type = f_type;
	const int32 lp_a = board_lp_coefficient;
	const bool saturates = model == SIDMODEL_6581;

	// Nothing but the DC levels sounds: the output follows the volume register alone
	if (n_stepped == 0 && !run_filter) {
		// Whether the record holds one volume, four lines at a time
		const uint32 first = sample_buf[0] * 0x01010101u;
		bool one_volume = true;
		for (int i = 0; i < SAMPLE_BUF_SIZE && one_volume; i += 4) {
			uint32 lines;
			memcpy(&lines, sample_buf + i, sizeof(lines));
			one_volume = lines == first;
		}
		int32 level[16];
		for (int v = 0; v < 16; v++)
			level[v] = static_cast<int32>((static_cast<int64>(dc_direct) * (gain_step * v)) >> 32) * 256;
		for (long i = 0; i < samples; i++) {
			int32 lp_before = lp, charge_before = capacitor.Charge();
			lp += static_cast<int32>((static_cast<int64>(level[volume_cursor.Next(sample_buf)] - lp) * lp_a) >> 16);
			int16 out = capacitor.Step(lp >> 8);
			*buf++ = out;
			// A record of one volume, and both filters at rest: the rest of the block is the same
			if (one_volume && lp == lp_before && capacitor.Charge() == charge_before) {
				volume_cursor.Skip(samples - i - 1);
				for (i++; i < samples; i++)
					*buf++ = out;
			}
		}
		board_lp = lp;
		volume_read = volume_cursor.Position();
		return;
	}

	const long CHUNK = 64;
	uint8 volumes[CHUNK];
	int32 direct[CHUNK], filtered[CHUNK], discard[CHUNK];
	for (long done = 0; done < samples; done += CHUNK) {
		long n = samples - done < CHUNK ? samples - done : CHUNK;
		for (long i = 0; i < n; i++) {
			volumes[i] = volume_cursor.Next(sample_buf);
			direct[i] = dc_direct;
			filtered[i] = dc_filter;
		}
		if (voice[2].mute)
			memset(discard, 0, sizeof(discard));
		if (by_voice) {
			for (int j = 0; j < n_stepped; j++) {
				DRVoice &v = *stepped[j];
				add_voice(v, c, v.filter ? (filters_on ? filtered : direct) : v.mute ? discard : direct, n);
			}
		} else {
			add_voices_by_sample(stepped, n_stepped, c, direct, filters_on ? filtered : direct, discard, n);
		}
		if (run_filter) {
			if (saturates)
				filter_samples<true>(filtered, direct, n, coefficients, type, s1, s2);
			else
				filter_samples<false>(filtered, direct, n, coefficients, type, s1, s2);
		}
		for (long i = 0; i < n; i++) {
			int32 mix = direct[i];
			int32 out = static_cast<int32>((static_cast<int64>(mix) * (gain_step * volumes[i])) >> 32);
			lp += static_cast<int32>((static_cast<int64>(out * 256 - lp) * lp_a) >> 16);
			*buf++ = capacitor.Step(lp >> 8);
		}
	}
	f_s1 = s1;
	f_s2 = s2;
	board_lp = lp;
	volume_read = volume_cursor.Position();
}

// The snapshot record, field by field in the order of the file
template <typename Coder, typename State> static void sid_record(Coder &c, State &s)
{
	c.u8(s.freq_lo_1);
	c.u8(s.freq_hi_1);
	c.u8(s.pw_lo_1);
	c.u8(s.pw_hi_1);
	c.u8(s.ctrl_1);
	c.u8(s.AD_1);
	c.u8(s.SR_1);
	c.u8(s.freq_lo_2);
	c.u8(s.freq_hi_2);
	c.u8(s.pw_lo_2);
	c.u8(s.pw_hi_2);
	c.u8(s.ctrl_2);
	c.u8(s.AD_2);
	c.u8(s.SR_2);
	c.u8(s.freq_lo_3);
	c.u8(s.freq_hi_3);
	c.u8(s.pw_lo_3);
	c.u8(s.pw_hi_3);
	c.u8(s.ctrl_3);
	c.u8(s.AD_3);
	c.u8(s.SR_3);
	c.u8(s.fc_lo);
	c.u8(s.fc_hi);
	c.u8(s.res_filt);
	c.u8(s.mode_vol);
	c.u8(s.pot_x);
	c.u8(s.pot_y);
	c.u8(s.osc_3);
	c.u8(s.env_3);
}

void MOS6581State::Encode(uint8 *buf) const
{
	RecordWriter w(buf, RECORD_SIZE);
	sid_record(w, *this);
}

void MOS6581State::Decode(const uint8 *buf)
{
	RecordReader r(buf);
	sid_record(r, *this);
}
