// The SID register file and the digital renderer (voices, envelopes, filter, volume record).
#include "SID.h"

#include "Prefs.h"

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

static uint32 sid_seed = 1;

uint8 sid_random()
{
	sid_seed = sid_seed * 1103515245 + 12345;
	return (sid_seed >> 16) & 0xff;
}

// Renderer tables

static uint16 TriTable[0x2000];

struct WavePoint {
	uint8 index;
	uint16 value;
};

struct WaveTable {
	uint16 v[256];
};

template <size_t N>
static constexpr WaveTable make_wave_table(const WavePoint (&points)[N])
{
	WaveTable t{};
	for (size_t i = 0; i < N; i++)
		t.v[points[i].index] = points[i].value;
	return t;
}

// Combined waveforms, indexed by count >> 16
static constexpr WaveTable TriSawTable = make_wave_table<6>({
	{ 63, 0x0808 }, { 126, 0x1010 }, { 127, 0x3c3c }, { 191, 0x0808 }, { 254, 0x1010 }, { 255, 0x3c3c },
});

static constexpr WaveTable SawRectTable = make_wave_table<2>({ { 127, 0x7878 }, { 255, 0x7878 } });

static constexpr WaveTable TriSawRectTable = WaveTable{};

static constexpr WaveTable TriRectTable = make_wave_table<36>({
	{ 95, 0x8080 }, { 111, 0x8080 }, { 118, 0x8080 }, { 121, 0x8080 }, { 122, 0x8080 }, { 124, 0x8080 },
	{ 135, 0x8080 }, { 139, 0x8080 }, { 148, 0x8080 }, { 152, 0x8080 }, { 161, 0x8080 }, { 162, 0x8080 },
	{ 164, 0x8080 }, { 168, 0x8080 },
	{ 119, 0xc0c0 }, { 140, 0xc0c0 }, { 145, 0xc0c0 }, { 146, 0xc0c0 },
	{ 123, 0xe0e0 }, { 125, 0xe0e0 }, { 133, 0xe0e0 }, { 134, 0xe0e0 }, { 137, 0xe0e0 }, { 138, 0xe0e0 },
	{ 126, 0xf0f0 }, { 131, 0xf0f0 },
	{ 127, 0xfcfc }, { 129, 0xfcfc },
	{ 128, 0xffff }, { 130, 0xfafa }, { 132, 0xf6f6 }, { 136, 0xeeee }, { 144, 0xdede }, { 160, 0xbebe },
	{ 192, 0x7e7e }, { 193, 0x4040 },
});

// Envelope rate per 4-bit rate value: (80 * 65536) / rate period
static const uint32 EGTable[16] = {
	(SID_CYCLES << 16) / 9, (SID_CYCLES << 16) / 32,
	(SID_CYCLES << 16) / 63, (SID_CYCLES << 16) / 95,
	(SID_CYCLES << 16) / 149, (SID_CYCLES << 16) / 220,
	(SID_CYCLES << 16) / 267, (SID_CYCLES << 16) / 313,
	(SID_CYCLES << 16) / 392, (SID_CYCLES << 16) / 977,
	(SID_CYCLES << 16) / 1954, (SID_CYCLES << 16) / 3126,
	(SID_CYCLES << 16) / 3906, (SID_CYCLES << 16) / 11720,
	(SID_CYCLES << 16) / 19531, (SID_CYCLES << 16) / 31251
};

// Decay and release slow down as the level falls; indexed by eg_level >> 16
struct ShiftTable {
	uint8 v[256];
};

static constexpr ShiftTable make_shift_table()
{
	ShiftTable t{};
	for (int i = 0; i < 256; i++)
		t.v[i] = i < 8 ? 5 : i < 16 ? 4 : i < 28 ? 3 : i < 56 ? 2 : i < 96 ? 1 : 0;
	return t;
}

static constexpr ShiftTable EGDRShift = make_shift_table();

// Output of the master volume register alone (sample playback through $D418)
static const int16 SampleTab[16] = {
	-32768, -28399, -24030, -19661, -15292, -10923, -6554, -2185,
	2184, 6553, 10922, 15291, 19660, 24029, 28398, 32767
};

// Digital renderer

DigitalRenderer::DigitalRenderer()
{
	for (int i = 0; i < 3; i++)
		voice[i].noise = 0;
	Reset();

	voice[0].mod_by = &voice[2];
	voice[1].mod_by = &voice[0];
	voice[2].mod_by = &voice[1];
	voice[0].mod_to = &voice[1];
	voice[1].mod_to = &voice[2];
	voice[2].mod_to = &voice[0];

	// Cutoff frequency in Hz for each value of $D416
	for (int i = 0; i < 256; i++) {
		double x = i;
		resonanceLP[i] = FixPoint(227.755 - 1.7635 * x - 0.0176385 * x * x + 0.00333484 * x * x * x
		                          - 0.00000905683 * x * x * x * x);
		resonanceHP[i] = FixPoint(366.374 - 14.0052 * x + 0.603212 * x * x - 0.000880196 * x * x * x);
	}
	sidquot = FixPoint(static_cast<double>(SID_FREQ) / SAMPLE_FREQ);

	for (int i = 0; i < 0x1000; i++) {
		uint16 v = static_cast<uint16>((i << 4) | (i >> 8));
		TriTable[i] = v;
		TriTable[0x1fff - i] = v;
	}
	InitFixSinTab();

	ready = false;
	init_sound();
}

DigitalRenderer::~DigitalRenderer()
{
	exit_sound();
}

void DigitalRenderer::Reset()
{
	volume = 0;
	for (int v = 0; v < 3; v++) {
		DRVoice &vo = voice[v];
		vo.wave = WAVE_NONE;
		vo.eg_state = EG_IDLE;
		vo.count = vo.add = 0;
		vo.freq = vo.pw = 0;
		vo.eg_level = vo.s_level = 0;
		vo.a_add = vo.d_sub = vo.r_sub = EGTable[0];
		vo.gate = vo.ring = vo.test = vo.filter = vo.sync = vo.mute = false;
	}

	f_type = f_freq = f_res = 0;
	f_ampl = FixPoint::Int(1);
	d1 = d2 = g1 = g2 = FixPoint();
	xn1 = xn2 = yn1 = yn2 = 0;

	sample_in_ptr = 0;
	memset(sample_buf, 0, sizeof(sample_buf));

	// The machine starts (and restarts) silent at volume 0, without a click
	capacitor.Settle(static_cast<int16>((SampleTab[0] * 256) >> 10));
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
		vo.freq = (vo.freq & 0xff00) | byte;
		vo.add = sidquot.imul(vo.freq);
		break;

	case SID_FREQ_HI:
		vo.freq = static_cast<uint16>((vo.freq & 0xff) | (byte << 8));
		vo.add = sidquot.imul(vo.freq);
		break;

	case SID_PW_LO:
		vo.pw = (vo.pw & 0x0f00) | byte;
		break;

	case SID_PW_HI:
		vo.pw = static_cast<uint16>((vo.pw & 0xff) | ((byte & 0x0f) << 8));
		break;

	case SID_CTRL: {
		vo.wave = byte >> 4;
		bool gate = byte & VOICE_GATE;
		if (gate != vo.gate) {
			if (gate)
				vo.eg_state = EG_ATTACK;
			else if (vo.eg_state != EG_IDLE)
				vo.eg_state = EG_RELEASE;
		}
		vo.gate = gate;
		vo.mod_by->sync = byte & VOICE_SYNC;
		vo.ring = byte & VOICE_RING;
		vo.test = byte & VOICE_TEST;
		if (vo.test)
			vo.count = 0;
		break;
	}

	case SID_AD:
		vo.a_add = EGTable[byte >> 4];
		vo.d_sub = EGTable[byte & 0x0f];
		break;

	case SID_SR:
		vo.s_level = (byte >> 4) * 0x111111;
		vo.r_sub = EGTable[byte & 0x0f];
		break;

	case SID_FC_HI:
		if (byte != f_freq) {
			f_freq = byte;
			if (ThePrefs.SIDFilters)
				calc_filter();
		}
		break;

	case SID_RES_FILT:
		voice[0].filter = byte & 1;
		voice[1].filter = byte & 2;
		voice[2].filter = byte & 4;
		if ((byte >> 4) != f_res) {
			f_res = byte >> 4;
			if (ThePrefs.SIDFilters)
				calc_filter();
		}
		break;

	case SID_MODE_VOL: {
		volume = byte & MODE_VOLUME;
		voice[2].mute = byte & MODE_3OFF;
		uint8 type = (byte >> 4) & 7;
		if (type != f_type) {
			f_type = type;
			xn1 = xn2 = yn1 = yn2 = 0;
			if (ThePrefs.SIDFilters)
				calc_filter();
		}
		break;
	}
	}
}

void DigitalRenderer::NewPrefs(Prefs *)
{
	calc_filter();
}

void DigitalRenderer::calc_filter()
{
	if (f_type == 7) {
		f_ampl = FixPoint::Int(1);
		d1 = d2 = g1 = g2 = FixPoint();
		return;
	}
	if (f_type == 0) {
		f_ampl = d1 = d2 = g1 = g2 = FixPoint();
		return;
	}

	FixPoint fr = (f_type == 1 || f_type == 3) ? resonanceLP[f_freq] : resonanceHP[f_freq];

	// Normalised to half the sample rate
	FixPoint arg = fr / (SAMPLE_FREQ / 2);
	if (arg > FixPoint(0.99))
		arg = FixPoint(0.99);
	if (arg < FixPoint(0.01))
		arg = FixPoint(0.01);

	// Pole positions
	g2 = FixPoint(0.55) + FixPoint(1.2) * arg * (arg - FixPoint::Int(1)) + FixPoint(0.0133333) * FixPoint::Int(f_res);
	g1 = FixPoint(-2.0) * fixsqrt(g2) * fixcos(arg);

	if (f_type == 3 || f_type == 6)
		g2 += FixPoint(0.1);

	// Keep the poles inside the unit circle
	FixPoint g1_abs = g1 < FixPoint() ? -g1 : g1;
	if (g1_abs >= g2 + FixPoint::Int(1)) {
		if (g1 > FixPoint())
			g1 = g2 + FixPoint(0.99);
		else
			g1 = -(g2 + FixPoint(0.99));
	}

	// Zeros and input gain
	switch (f_type) {
	case 1:
	case 3:
		d1 = FixPoint::Int(2);
		d2 = FixPoint::Int(1);
		f_ampl = FixPoint(0.25) * (FixPoint::Int(1) + g1 + g2);
		break;
	case 4:
	case 6:
		d1 = FixPoint::Int(-2);
		d2 = FixPoint::Int(1);
		f_ampl = FixPoint(0.25) * (FixPoint::Int(1) - g1 + g2);
		break;
	case 2:
		d1 = FixPoint();
		d2 = FixPoint::Int(-1);
		f_ampl = fixdiv(FixPoint(0.25) * (FixPoint::Int(1) + g1 + g2) * (FixPoint::Int(1) + fixcos(arg)), fixsin(arg));
		break;
	case 5:
		d1 = FixPoint(-2.0) * fixcos(arg);
		d2 = FixPoint::Int(1);
		f_ampl = fixdiv(FixPoint(0.25) * (FixPoint::Int(1) + g1 + g2) * (FixPoint::Int(1) + fixcos(arg)), fixsin(arg));
		break;
	}
}

// One envelope step of a voice
static inline void envelope_step(DRVoice &v)
{
	switch (v.eg_state) {
	case EG_IDLE:
		v.eg_level = 0;
		break;
	case EG_ATTACK:
		v.eg_level += v.a_add;
		if (v.eg_level > 0xffffff) {
			v.eg_level = 0xffffff;
			v.eg_state = EG_DECAY;
		}
		break;
	case EG_DECAY:
		if (v.eg_level <= v.s_level || v.eg_level > 0xffffff) {
			v.eg_level = v.s_level;
		} else {
			v.eg_level -= v.d_sub >> EGDRShift.v[v.eg_level >> 16];
			if (v.eg_level <= v.s_level || v.eg_level > 0xffffff)
				v.eg_level = v.s_level;
		}
		break;
	case EG_RELEASE:
		v.eg_level -= v.r_sub >> EGDRShift.v[(v.eg_level >> 16) & 0xff];
		if (v.eg_level > 0xffffff) {
			v.eg_level = 0;
			v.eg_state = EG_IDLE;
		}
		break;
	}
}

// Waveform value of a voice after its oscillator step, as a signed sample (Ring: the voice's
// ring modulation bit, which only the triangle uses)
template <int Wave, bool Ring = false> static inline int32 wave_output_of(DRVoice &v)
{
	uint32 w;
	if constexpr (Wave == WAVE_TRI) {
		if constexpr (Ring)
			w = TriTable[(v.count ^ (v.mod_by->count & 0x800000)) >> 11];
		else
			w = TriTable[v.count >> 11];
	} else if constexpr (Wave == WAVE_SAW) {
		w = v.count >> 8;
	} else if constexpr (Wave == WAVE_RECT) {
		w = v.count > (uint32(v.pw) << 12) ? 0xffff : 0;
	} else if constexpr (Wave == WAVE_TRISAW) {
		w = TriSawTable.v[v.count >> 16];
	} else if constexpr (Wave == WAVE_TRIRECT) {
		w = v.count > (uint32(v.pw) << 12) ? TriRectTable.v[v.count >> 16] : 0;
	} else if constexpr (Wave == WAVE_SAWRECT) {
		w = v.count > (uint32(v.pw) << 12) ? SawRectTable.v[v.count >> 16] : 0;
	} else if constexpr (Wave == WAVE_TRISAWRECT) {
		w = v.count > (uint32(v.pw) << 12) ? TriSawRectTable.v[v.count >> 16] : 0;
	} else if constexpr (Wave == WAVE_NOISE) {
		if (v.count > 0x100000) {
			v.noise = static_cast<uint32>(sid_random()) << 8;
			v.count &= 0xfffff;
		}
		w = v.noise;
	} else {
		return 0;
	}
	return static_cast<int16>(w ^ 0x8000);
}

static inline int32 wave_output(DRVoice &v)
{
	switch (v.wave) {
	case WAVE_TRI: return v.ring ? wave_output_of<WAVE_TRI, true>(v) : wave_output_of<WAVE_TRI, false>(v);
	case WAVE_SAW: return wave_output_of<WAVE_SAW>(v);
	case WAVE_RECT: return wave_output_of<WAVE_RECT>(v);
	case WAVE_TRISAW: return wave_output_of<WAVE_TRISAW>(v);
	case WAVE_TRIRECT: return wave_output_of<WAVE_TRIRECT>(v);
	case WAVE_SAWRECT: return wave_output_of<WAVE_SAWRECT>(v);
	case WAVE_TRISAWRECT: return wave_output_of<WAVE_TRISAWRECT>(v);
	case WAVE_NOISE: return wave_output_of<WAVE_NOISE>(v);
	default: return 0;
	}
}

// Adds n samples of an unmuted voice that neither sees nor touches another stepped voice
// to sums, with its state in a local copy: the steps of the sample loop, voice by voice
template <int Wave, bool Ring = false>
static void add_voice_of(DRVoice &voice, const uint8 *volumes, int32 *sums, long n)
{
	DRVoice v = voice;
	uint32 add = v.test ? 0 : v.add;
	// At the sustain level a decay step changes nothing
	bool sustained = v.eg_state == EG_DECAY && v.eg_level == v.s_level;
	for (long i = 0; i < n; i++) {
		if (!sustained)
			envelope_step(v);
		uint32 envelope = (v.eg_level * volumes[i]) >> 20;
		v.count = (v.count + add) & 0xffffff;
		sums[i] += wave_output_of<Wave, Ring>(v) * static_cast<int32>(envelope);
	}
	voice = v;
}

static void add_voice(DRVoice &v, const uint8 *volumes, int32 *sums, long n)
{
	switch (v.wave) {
	case WAVE_TRI:
		if (v.ring)
			add_voice_of<WAVE_TRI, true>(v, volumes, sums, n);
		else
			add_voice_of<WAVE_TRI, false>(v, volumes, sums, n);
		break;
	case WAVE_SAW: add_voice_of<WAVE_SAW>(v, volumes, sums, n); break;
	case WAVE_RECT: add_voice_of<WAVE_RECT>(v, volumes, sums, n); break;
	case WAVE_TRISAW: add_voice_of<WAVE_TRISAW>(v, volumes, sums, n); break;
	case WAVE_TRIRECT: add_voice_of<WAVE_TRIRECT>(v, volumes, sums, n); break;
	case WAVE_SAWRECT: add_voice_of<WAVE_SAWRECT>(v, volumes, sums, n); break;
	case WAVE_TRISAWRECT: add_voice_of<WAVE_TRISAWRECT>(v, volumes, sums, n); break;
	case WAVE_NOISE: add_voice_of<WAVE_NOISE>(v, volumes, sums, n); break;
	default: add_voice_of<WAVE_NONE>(v, volumes, sums, n); break;
	}
}

// A voice whose envelope stays at zero through a block (idle, or decayed to a zero sustain
// level) contributes nothing to it. Unless it is muted (its oscillator then stands still), it
// is left out of the sample loop only where its oscillator affects nothing else there: no
// noise (which draws random numbers), no hard sync either way and no ring modulation of the
// voice after it.
static bool silent_in_block(const DRVoice &v)
{
	bool zero = v.eg_state == EG_IDLE || (v.eg_state == EG_DECAY && v.eg_level == 0 && v.s_level == 0);
	if (!zero)
		return false;
	if (v.mute)
		return true;
	return v.wave != WAVE_NOISE && !v.sync && !v.mod_by->sync && !(v.mod_to->ring && v.mod_to->wave == WAVE_TRI);
}

// Where a silent voice stands after n samples: as n steps of the sample loop leave it
static void skip_samples(DRVoice &v, long n)
{
	v.eg_level = 0;
	if (!v.mute && !v.test)
		v.count += v.add * static_cast<uint32>(n);
	if (!v.mute)
		v.count &= 0xffffff;
}

// Walks the volume record one frame behind the line being emulated, at 15600 raster lines per
// second over SAMPLE_FREQ samples: whole lines in line, the fraction (16 bits) in frac
struct VolumeCursor {
	explicit VolumeCursor(int line_in)
		: line(static_cast<uint32>(line_in + SAMPLE_BUF_SIZE / 2) % SAMPLE_BUF_SIZE)
	{
	}

	// The volume of this sample, then on to the next
	uint8 Next(const uint8 *record)
	{
		const uint32 STEP = (15600u << 16) / SAMPLE_FREQ;
		uint8 v = record[line];
		frac += STEP;
		line += frac >> 16;
		frac &= 0xffff;
		if (line >= SAMPLE_BUF_SIZE)
			line -= SAMPLE_BUF_SIZE;
		return v;
	}

	uint32 line;
	uint32 frac = 0;
};

// Whether the stepped voices can be rendered one after the other: none syncs another, none
// ring-modulates with a voice whose oscillator runs, and at most one draws noise
static bool independent(DRVoice *const *stepped, int n)
{
	int noise = 0;
	for (int j = 0; j < n; j++) {
		const DRVoice &v = *stepped[j];
		if (v.mute)
			continue;
		if (v.sync)
			return false;
		if (v.ring && v.wave == WAVE_TRI && !v.mod_by->mute)
			for (int k = 0; k < n; k++)
				if (stepped[k] == v.mod_by)
					return false;
		noise += v.wave == WAVE_NOISE;
	}
	return noise <= 1;
}

// The filter through one block: its coefficients as at the start of the block, its history
// in locals until the end
struct BlockFilter {
	FixPoint ampl, d1, d2, g1, g2;
	int32 xn1, xn2, yn1, yn2;

	// A sample from its direct and filter sums, the filter sum through the filter if it runs
	int16 Output(int32 sum_output, int32 sum_output_filter, bool run)
	{
		if (run) {
			int32 xn = ampl.imul(sum_output_filter);
			int32 yn = xn + d1.imul(xn1) + d2.imul(xn2) - g1.imul(yn1) - g2.imul(yn2);
			yn2 = yn1;
			yn1 = yn;
			xn2 = xn1;
			xn1 = xn;
			sum_output_filter = yn;
		}
		return static_cast<int16>((sum_output + sum_output_filter) >> 10);
	}
};

// The stepped voices of a block one after the other, in stretches of CHUNK samples. The
// filter comes back with its new history.
static void render_by_voice(DRVoice *const *stepped, int n_stepped, const uint8 *record, VolumeCursor volume,
                            BlockFilter &filter_state, bool run_filter, int16 *buf, long samples)
{
	BlockFilter filter = filter_state;
	const long CHUNK = 64;
	uint8 volumes[CHUNK];
	int32 direct[CHUNK], filtered[CHUNK];
	for (long done = 0; done < samples; done += CHUNK) {
		long n = samples - done < CHUNK ? samples - done : CHUNK;
		for (long i = 0; i < n; i++) {
			volumes[i] = volume.Next(record);
			direct[i] = SampleTab[volumes[i]] * 256;
			filtered[i] = 0;
		}
		for (int j = 0; j < n_stepped; j++) {
			DRVoice &v = *stepped[j];
			if (v.mute) {
				for (long i = 0; i < n; i++)
					envelope_step(v);
			} else {
				add_voice(v, volumes, v.filter ? filtered : direct, n);
			}
		}
		if (run_filter) {
			for (long i = 0; i < n; i++)
				*buf++ = filter.Output(direct[i], filtered[i], true);
		} else {
			for (long i = 0; i < n; i++)
				*buf++ = filter.Output(direct[i], filtered[i], false);
		}
	}
	filter_state = filter;
}

// The stepped voices of a block sample by sample, for voices that see each other. The filter
// comes back with its new history.
static void render_by_sample(DRVoice *const *stepped, int n_stepped, const uint8 *record, VolumeCursor volume,
                             BlockFilter &filter_state, bool run_filter, int16 *buf, long samples)
{
	BlockFilter filter = filter_state;
	for (long n = samples; n > 0; n--) {
		uint8 master_volume = volume.Next(record);
		int32 sum_output = SampleTab[master_volume] * 256;
		int32 sum_output_filter = 0;

		for (int j = 0; j < n_stepped; j++) {
			DRVoice &v = *stepped[j];
			envelope_step(v);
			uint32 envelope = (v.eg_level * master_volume) >> 20;

			if (v.mute)
				continue;

			if (!v.test)
				v.count += v.add;
			if (v.sync && v.count > 0x1000000)
				v.mod_to->count = 0;
			v.count &= 0xffffff;

			int32 s = wave_output(v) * static_cast<int32>(envelope);
			if (v.filter)
				sum_output_filter += s;
			else
				sum_output += s;
		}

		*buf++ = filter.Output(sum_output, sum_output_filter, run_filter);
	}
	filter_state = filter;
}

void DigitalRenderer::calc_buffer(int16 *buf, long count)
{
	long samples = count >> 1;
	if (samples <= 0)
		return;

	// The voices the sample loops must step, in order
	DRVoice *stepped[3];
	int n_stepped = 0;
	bool filtered_input = false;
	for (int j = 0; j < 3; j++) {
		DRVoice &v = voice[j];
		if (silent_in_block(v)) {
			skip_samples(v, samples);
			continue;
		}
		stepped[n_stepped++] = &v;
		filtered_input |= v.filter && !v.mute;
	}
	// With no input and no history the filter's output stays zero
	bool run_filter = ThePrefs.SIDFilters && (filtered_input || (xn1 | xn2 | yn1 | yn2) != 0);

	VolumeCursor volume(sample_in_ptr);

	// Nothing but the volume register sounds (its level times 256, over 1024)
	if (n_stepped == 0 && !run_filter) {
		for (long n = samples; n > 0; n--)
			*buf++ = static_cast<int16>(SampleTab[volume.Next(sample_buf)] >> 2);
		return;
	}

	BlockFilter filter = { f_ampl, d1, d2, g1, g2, xn1, xn2, yn1, yn2 };
	if (independent(stepped, n_stepped))
		render_by_voice(stepped, n_stepped, sample_buf, volume, filter, run_filter, buf, samples);
	else
		render_by_sample(stepped, n_stepped, sample_buf, volume, filter, run_filter, buf, samples);
	xn1 = filter.xn1;
	xn2 = filter.xn2;
	yn1 = filter.yn1;
	yn2 = filter.yn2;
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
