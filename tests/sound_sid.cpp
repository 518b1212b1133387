// The SID register file and the digital renderer: read-back, renderer selection, snapshots,
// oscillators, envelopes, waveforms, filter and sample playback through the volume register.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Prefs.h"
#include "SID.h"

namespace {

// Output of one voice at full envelope and volume 15 with no other source: the volume
// register's own level plus the voice
int16 expected_output(uint16 wave_value)
{
	const int32 amplitude = (0xffffff * 15) >> 20;
	int32 out = 32767 * 256 + static_cast<int16>(wave_value ^ 0x8000) * amplitude;
	return static_cast<int16>(out >> 10);
}

class RendererTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ThePrefs = Prefs();
		r = new DigitalRenderer;
		r->ready = true;
	}
	void TearDown() override { delete r; }

	std::vector<int16> render(int samples)
	{
		std::vector<int16> buf(samples);
		r->calc_buffer(buf.data(), samples * 2);
		return buf;
	}

	// Fills the whole volume record with one volume
	void record_volume(uint8 vol)
	{
		r->WriteRegister(24, vol);
		for (int i = 0; i < SAMPLE_BUF_SIZE; i++)
			r->EmulateLine();
	}

	// Voice v held at full level with a frozen oscillator at the given phase
	void hold_voice(int v, int wave, uint32 count)
	{
		DRVoice &vo = r->voice[v];
		vo.wave = wave;
		vo.eg_state = EG_DECAY;
		vo.eg_level = vo.s_level = 0xffffff;
		vo.add = 0;
		vo.count = count;
	}

	DigitalRenderer *r = nullptr;
};

TEST(SIDRegisterFileTest, ReadBackOfWriteOnlyAndConverterRegisters)
{
	ThePrefs = Prefs();
	MOS6581 sid(nullptr);
	sid.Reset();

	sid.WriteRegister(0x04, 0x41);
	EXPECT_EQ(sid.ReadRegister(0x04), 0x41);
	EXPECT_EQ(sid.ReadRegister(0x00), 0x41);
	EXPECT_EQ(sid.ReadRegister(0x1f), 0x41);

	EXPECT_EQ(sid.ReadRegister(0x19), 0xff);
	EXPECT_EQ(sid.ReadRegister(0x00), 0);

	sid.WriteRegister(0x04, 0x41);
	EXPECT_EQ(sid.ReadRegister(0x1a), 0xff);
	EXPECT_EQ(sid.ReadRegister(0x00), 0);

	// Voice 3 readouts vary and clear the latch
	sid.WriteRegister(0x10, 0x77);
	bool varied = false;
	uint8 first = sid.ReadRegister(0x1b);
	EXPECT_EQ(sid.ReadRegister(0x00), 0);
	for (int i = 0; i < 64; i++)
		varied |= sid.ReadRegister(i & 1 ? 0x1b : 0x1c) != first;
	EXPECT_TRUE(varied);
}

TEST(SIDRegisterFileTest, RendererOnlyForTheDigitalType)
{
	const int types[] = { SIDTYPE_NONE, SIDTYPE_DIGITAL, SIDTYPE_SIDCARD };
	for (int type : types) {
		ThePrefs = Prefs();
		ThePrefs.SIDType = type;
		MOS6581 sid(nullptr);
		sid.Reset();
		EXPECT_EQ(sid.the_renderer != nullptr, type == SIDTYPE_DIGITAL) << type;

		sid.WriteRegister(0x18, 0x3f);
		sid.EmulateLine();
		sid.PauseSound();
		sid.ResumeSound();
		EXPECT_EQ(sid.ReadRegister(0x05), 0x3f) << type;
		EXPECT_EQ(sid.regs[0x18], 0x3f) << type;
	}
}

TEST(SIDRegisterFileTest, SnapshotRecordsRegistersAndFixedReadouts)
{
	ThePrefs = Prefs();
	MOS6581 sid(nullptr);
	sid.Reset();
	for (int i = 0; i < 32; i++)
		sid.WriteRegister(i, static_cast<uint8>(0x80 + i));

	MOS6581State st;
	memset(&st, 0x55, sizeof(st));
	sid.GetState(&st);
	const uint8 *bytes = &st.freq_lo_1;
	for (int i = 0; i < 25; i++)
		EXPECT_EQ(bytes[i], 0x80 + i) << i;
	EXPECT_EQ(st.pot_x, 0xff);
	EXPECT_EQ(st.pot_y, 0xff);
	EXPECT_EQ(st.osc_3, 0);
	EXPECT_EQ(st.env_3, 0);

	// Restoring keeps $19-$1F and rebuilds the renderer from $00-$18
	MOS6581 other(nullptr);
	other.Reset();
	static_cast<DigitalRenderer *>(other.the_renderer)->ready = true;
	other.regs[0x1d] = 0x99;
	st.pot_x = 0x12;
	other.SetState(&st);
	for (int i = 0; i < 25; i++)
		EXPECT_EQ(other.regs[i], 0x80 + i) << i;
	EXPECT_EQ(other.regs[0x19], 0);
	EXPECT_EQ(other.regs[0x1d], 0x99);
	DigitalRenderer *dr = static_cast<DigitalRenderer *>(other.the_renderer);
	EXPECT_EQ(dr->voice[0].freq, 0x8180);
	EXPECT_EQ(dr->voice[2].pw, 0x0190);
	EXPECT_EQ(dr->volume, 0x98 & 0x0f);
}

TEST(SIDRegisterFileTest, TypeChangeReplacesTheRendererFromTheRegisters)
{
	ThePrefs = Prefs();
	MOS6581 sid(nullptr);
	sid.Reset();
	static_cast<DigitalRenderer *>(sid.the_renderer)->ready = true;
	sid.WriteRegister(0x01, 0x12);
	sid.WriteRegister(0x18, 0x0f);

	// Same type: the renderer stays
	SIDRenderer *before = sid.the_renderer;
	Prefs same = ThePrefs;
	same.SIDFilters = true;
	sid.NewPrefs(&same);
	EXPECT_EQ(sid.the_renderer, before);

	Prefs none = ThePrefs;
	none.SIDType = SIDTYPE_NONE;
	sid.NewPrefs(&none);
	ThePrefs = none;
	EXPECT_EQ(sid.the_renderer, nullptr);
	sid.WriteRegister(0x00, 0x34);

	Prefs digital = ThePrefs;
	digital.SIDType = SIDTYPE_DIGITAL;
	sid.NewPrefs(&digital);
	ThePrefs = digital;
	ASSERT_NE(sid.the_renderer, nullptr);
	DigitalRenderer *dr = static_cast<DigitalRenderer *>(sid.the_renderer);
	EXPECT_EQ(dr->voice[0].freq, 0x1234);
	EXPECT_EQ(dr->volume, 15);
}

TEST(SIDRandomTest, LinearCongruentialSequenceFromSeedOne)
{
	// Runs before any noise is rendered in this program
	uint32 seed = 1;
	for (int i = 0; i < 16; i++) {
		seed = seed * 1103515245u + 12345u;
		EXPECT_EQ(sid_random(), (seed >> 16) & 0xff) << i;
	}
}

TEST_F(RendererTest, RegisterWritesIgnoredUntilReady)
{
	r->ready = false;
	r->WriteRegister(1, 0x10);
	r->WriteRegister(24, 0x0f);
	r->EmulateLine();
	EXPECT_EQ(r->voice[0].freq, 0);
	EXPECT_EQ(r->volume, 0);
	EXPECT_EQ(r->sample_in_ptr, 0);
}

TEST_F(RendererTest, AccumulatorAdvancesBySidClocksPerSample)
{
	r->WriteRegister(1, 0x10);
	EXPECT_EQ(r->voice[0].add, 328416u);
	render(10);
	EXPECT_EQ(r->voice[0].count, 3284160u);

	// Test bit holds the oscillator at 0
	r->WriteRegister(4, 0x08);
	render(10);
	EXPECT_EQ(r->voice[0].count, 0u);
}

TEST_F(RendererTest, AttackZeroReachesFullLevelAfter29Samples)
{
	r->WriteRegister(5, 0x00);
	r->WriteRegister(6, 0xf0);
	r->WriteRegister(4, 0x01);
	render(28);
	EXPECT_EQ(r->voice[0].eg_state, EG_ATTACK);
	EXPECT_LT(r->voice[0].eg_level, 0xffffffu);
	render(1);
	EXPECT_EQ(r->voice[0].eg_state, EG_DECAY);
	EXPECT_EQ(r->voice[0].eg_level, 0xffffffu);
}

TEST_F(RendererTest, DecayStopsAtSustainLevelWhileGateIsOn)
{
	r->WriteRegister(5, 0x00);
	r->WriteRegister(6, 0x80);
	r->WriteRegister(4, 0x01);
	render(29);
	ASSERT_EQ(r->voice[0].eg_level, 0xffffffu);

	render(12288);
	EXPECT_EQ(r->voice[0].eg_state, EG_DECAY);
	EXPECT_EQ(r->voice[0].eg_level, 0x888888u);
	render(1000);
	EXPECT_EQ(r->voice[0].eg_level, 0x888888u);

	// Release runs down to idle
	r->WriteRegister(4, 0x00);
	EXPECT_EQ(r->voice[0].eg_state, EG_RELEASE);
	render(12288);
	EXPECT_EQ(r->voice[0].eg_state, EG_IDLE);
	EXPECT_EQ(r->voice[0].eg_level, 0u);
}

TEST_F(RendererTest, GateEdges)
{
	// Falling gate while idle stays idle
	r->WriteRegister(4, 0x01);
	r->voice[0].eg_state = EG_IDLE;
	r->WriteRegister(4, 0x00);
	EXPECT_EQ(r->voice[0].eg_state, EG_IDLE);

	// Rising gate restarts attack from the current level
	r->WriteRegister(5, 0xf0);
	r->voice[0].eg_state = EG_RELEASE;
	r->voice[0].eg_level = 0x400000;
	r->WriteRegister(4, 0x01);
	EXPECT_EQ(r->voice[0].eg_state, EG_ATTACK);
	render(1);
	EXPECT_EQ(r->voice[0].eg_level, 0x400000u + 167u);
}

TEST_F(RendererTest, WaveformsAtFullLevel)
{
	record_volume(0x0f);

	struct Point {
		uint8 index;
		uint16 value;
	};
	struct Table {
		int wave;
		std::vector<Point> points;
	} tables[] = {
		{ WAVE_TRISAW, { { 63, 0x0808 }, { 126, 0x1010 }, { 127, 0x3c3c }, { 191, 0x0808 }, { 254, 0x1010 }, { 255, 0x3c3c } } },
		{ WAVE_SAWRECT, { { 127, 0x7878 }, { 255, 0x7878 } } },
		{ WAVE_TRISAWRECT, {} },
		{ WAVE_TRIRECT,
		  { { 95, 0x8080 }, { 111, 0x8080 }, { 118, 0x8080 }, { 121, 0x8080 }, { 122, 0x8080 }, { 124, 0x8080 },
		    { 135, 0x8080 }, { 139, 0x8080 }, { 148, 0x8080 }, { 152, 0x8080 }, { 161, 0x8080 }, { 162, 0x8080 },
		    { 164, 0x8080 }, { 168, 0x8080 }, { 119, 0xc0c0 }, { 140, 0xc0c0 }, { 145, 0xc0c0 }, { 146, 0xc0c0 },
		    { 123, 0xe0e0 }, { 125, 0xe0e0 }, { 133, 0xe0e0 }, { 134, 0xe0e0 }, { 137, 0xe0e0 }, { 138, 0xe0e0 },
		    { 126, 0xf0f0 }, { 131, 0xf0f0 }, { 127, 0xfcfc }, { 129, 0xfcfc }, { 128, 0xffff }, { 130, 0xfafa },
		    { 132, 0xf6f6 }, { 136, 0xeeee }, { 144, 0xdede }, { 160, 0xbebe }, { 192, 0x7e7e }, { 193, 0x4040 } } },
	};
	for (const Table &t : tables) {
		uint16 expect[256] = {};
		for (const Point &pt : t.points)
			expect[pt.index] = pt.value;
		for (int i = 0; i < 256; i++) {
			hold_voice(0, t.wave, (static_cast<uint32>(i) << 16) | 0x8000);
			EXPECT_EQ(render(1)[0], expected_output(expect[i])) << "wave " << t.wave << " index " << i;
		}
	}

	// The basic waveforms and the pulse comparison at pw $800
	struct Case {
		int wave;
		uint32 count;
		uint16 value;
	} cases[] = {
		{ WAVE_TRI, 0x000000, 0x0000 }, { WAVE_TRI, 0x400000, 0x8008 }, { WAVE_TRI, 0x7ff800, 0xffff },
		{ WAVE_TRI, 0x800000, 0xffff }, { WAVE_TRI, 0xfff800, 0x0000 },
		{ WAVE_SAW, 0x123456, 0x1234 }, { WAVE_SAW, 0xffffff, 0xffff },
		{ WAVE_RECT, 0x800000, 0x0000 }, { WAVE_RECT, 0x800001, 0xffff }, { WAVE_RECT, 0x100000, 0x0000 },
		{ 9, 0x800000, 0x8000 }, { 15, 0x800000, 0x8000 }, { WAVE_NONE, 0x800000, 0x8000 },
	};
	r->voice[0].pw = 0x800;
	for (const Case &c : cases) {
		hold_voice(0, c.wave, c.count);
		EXPECT_EQ(render(1)[0], expected_output(c.value)) << "wave " << c.wave << " count " << c.count;
	}
}

TEST_F(RendererTest, RingModulationAndSync)
{
	record_volume(0x0f);

	// Ring modulation inverts the triangle while the modulator's top bit is set
	hold_voice(0, WAVE_TRI, 0x400000);
	r->voice[0].ring = true;
	r->voice[2].count = 0x800000;
	EXPECT_EQ(render(1)[0], expected_output(0x7ff7));

	// Voice 1 overflowing resets voice 2 when voice 2 is synced to it
	r->WriteRegister(11, 0x02);
	EXPECT_TRUE(r->voice[0].sync);
	hold_voice(0, WAVE_NONE, 0xffffff);
	r->voice[0].add = 0x10;
	r->voice[1].count = 0x345678;
	render(1);
	EXPECT_EQ(r->voice[0].count, 0x0000fu);
	EXPECT_EQ(r->voice[1].count, 0u);

	// A muted voice 3 stops its oscillator and with it the sync of voice 1
	r->WriteRegister(24, 0x8f);
	EXPECT_EQ(r->volume, 15);
	EXPECT_TRUE(r->voice[2].mute);
	r->WriteRegister(4, 0x02);
	hold_voice(0, WAVE_NONE, 0x123456);
	hold_voice(2, WAVE_SAW, 0xfffff0);
	r->voice[2].add = 0x100;
	render(4);
	EXPECT_EQ(r->voice[2].count, 0xfffff0u);
	EXPECT_EQ(r->voice[0].count, 0x123456u);
}

TEST_F(RendererTest, NoiseChangesWhenTheAccumulatorPassesBit20)
{
	record_volume(0x0f);
	hold_voice(0, WAVE_NOISE, 0x100001);
	r->voice[0].noise = 0x1200;
	int16 first = render(1)[0];
	EXPECT_EQ(r->voice[0].count, 0x00001u);
	EXPECT_EQ(r->voice[0].noise & 0xff, 0u);
	EXPECT_EQ(first, expected_output(static_cast<uint16>(r->voice[0].noise)));

	// Below the threshold the value is held
	uint32 held = r->voice[0].noise;
	EXPECT_EQ(render(1)[0], expected_output(static_cast<uint16>(held)));
}

TEST_F(RendererTest, VolumeRecordIsPlayedOneFrameBehindAtTheLineRate)
{
	// A C64 program writing $D418 every line: the volume steps every 39 lines
	for (int line = 0; line < SAMPLE_BUF_SIZE; line++) {
		r->WriteRegister(24, static_cast<uint8>((line / 39) % 16));
		r->EmulateLine();
	}
	EXPECT_EQ(r->sample_in_ptr, 0);

	std::vector<int16> out = render(200);
	auto level = [](int16 s) { return (s * 4 + 32768 + 2184) / 4369; };
	// The block starts at line 312 (one frame behind the next line written)
	EXPECT_EQ(level(out[0]), 8);

	// Each line lasts 12288 / 15600 samples: 39 lines give runs of 30 or 31 samples
	std::vector<int> runs;
	int run = 1;
	for (size_t i = 1; i < out.size(); i++) {
		if (out[i] == out[i - 1]) {
			run++;
		} else {
			EXPECT_EQ(level(out[i]), (level(out[i - 1]) + 1) % 16) << i;
			runs.push_back(run);
			run = 1;
		}
	}
	ASSERT_GE(runs.size(), 5u);
	for (int len : runs)
		EXPECT_TRUE(len == 30 || len == 31) << len;
}

// The renderer takes shortcuts per block (silent voices, voices that do not interact, the
// filter without input): a stretch cut into blocks of any lengths must sound and end the same
TEST_F(RendererTest, BlockLengthsDoNotChangeTheSound)
{
	struct Setup {
		const char *name;
		std::vector<std::pair<int, int>> writes;   // register, value
	};
	const Setup setups[] = {
		{ "idle voices", { { 24, 0x0f }, { 1, 0x11 }, { 8, 0x23 }, { 15, 0x35 } } },
		{ "triangle decaying to zero", { { 24, 0x0f }, { 1, 0x40 }, { 5, 0x03 }, { 6, 0x00 }, { 4, 0x11 } } },
		{ "three voices, one through the low pass",
		  { { 24, 0x1f }, { 23, 0x31 }, { 22, 0x40 }, { 1, 0x20 }, { 3, 0x08 }, { 5, 0x00 }, { 6, 0xf0 },
		    { 4, 0x21 }, { 8, 0x31 }, { 10, 0x06 }, { 12, 0x00 }, { 13, 0xa0 }, { 11, 0x41 }, { 15, 0x13 },
		    { 17, 0x04 }, { 19, 0x00 }, { 20, 0xc0 }, { 18, 0x51 } } },
		{ "ring and sync",
		  { { 24, 0x0f }, { 1, 0x30 }, { 5, 0x00 }, { 6, 0xf0 }, { 4, 0x15 }, { 8, 0x12 }, { 12, 0x00 },
		    { 13, 0xf0 }, { 11, 0x23 }, { 15, 0x07 }, { 19, 0x00 }, { 20, 0xf0 }, { 18, 0x21 } } },
		{ "voice 3 muted, ringing voice 1",
		  { { 24, 0x8f }, { 1, 0x30 }, { 5, 0x00 }, { 6, 0xf0 }, { 4, 0x15 }, { 15, 0x07 }, { 19, 0x22 },
		    { 20, 0x80 }, { 18, 0x21 } } },
	};
	const long lengths[] = { 1, 3, 64, 65, 200 };
	ThePrefs.SIDFilters = true;
	for (const Setup &setup : setups) {
		DigitalRenderer whole, cut;
		for (DigitalRenderer *d : { &whole, &cut }) {
			d->ready = true;
			for (auto [reg, value] : setup.writes)
				d->WriteRegister(reg, value);
			for (int i = 0; i < SAMPLE_BUF_SIZE; i++)
				d->EmulateLine();
		}
		const long SAMPLES = 700;
		std::vector<int16> a(SAMPLES), b(SAMPLES);
		whole.calc_buffer(a.data(), SAMPLES * 2);
		for (long done = 0, i = 0; done < SAMPLES; i++) {
			long n = std::min(lengths[i % 5], SAMPLES - done);
			cut.calc_buffer(b.data() + done, n * 2);
			done += n;
		}
		EXPECT_EQ(a, b) << setup.name;
		for (int v = 0; v < 3; v++) {
			EXPECT_EQ(whole.voice[v].count, cut.voice[v].count) << setup.name << " voice " << v;
			EXPECT_EQ(whole.voice[v].eg_level, cut.voice[v].eg_level) << setup.name << " voice " << v;
			EXPECT_EQ(whole.voice[v].eg_state, cut.voice[v].eg_state) << setup.name << " voice " << v;
		}
		EXPECT_EQ(whole.yn1, cut.yn1) << setup.name;
		EXPECT_EQ(whole.yn2, cut.yn2) << setup.name;
	}
}

TEST_F(RendererTest, ThreeVoicesAtFullAmplitudeStayWithin16Bits)
{
	record_volume(0x0f);
	for (int v = 0; v < 3; v++)
		hold_voice(v, WAVE_SAW, 0xffffff);
	int16 top = render(1)[0];
	EXPECT_GT(top, 30000);
	for (int v = 0; v < 3; v++)
		hold_voice(v, WAVE_SAW, 0);
	int16 bottom = render(1)[0];
	EXPECT_LT(bottom, -10000);
}

TEST_F(RendererTest, FilterTypesAllAndNone)
{
	ThePrefs.SIDFilters = true;
	record_volume(0x0f);
	hold_voice(0, WAVE_SAW, 0x123456);
	int16 unrouted = render(1)[0];

	// Type 7 passes the routed voice unchanged
	r->WriteRegister(23, 0x01);
	r->WriteRegister(24, 0x7f);
	record_volume(0x7f);
	hold_voice(0, WAVE_SAW, 0x123456);
	EXPECT_EQ(r->f_ampl.Value(), 0x10000);
	EXPECT_EQ(render(1)[0], unrouted);

	// Type 0 removes it: only the volume level is left
	r->WriteRegister(24, 0x0f);
	record_volume(0x0f);
	hold_voice(0, WAVE_SAW, 0x123456);
	EXPECT_EQ(r->f_ampl.Value(), 0);
	EXPECT_EQ(render(1)[0], expected_output(0x8000));

	// Without filter emulation the routed voice is always added as it is
	ThePrefs.SIDFilters = false;
	hold_voice(0, WAVE_SAW, 0x123456);
	EXPECT_EQ(render(1)[0], unrouted);
}

TEST_F(RendererTest, FilterHistoryClearedOnlyByAModeChange)
{
	ThePrefs.SIDFilters = true;
	r->WriteRegister(24, 0x1f);
	r->xn1 = r->xn2 = r->yn1 = r->yn2 = 1234;
	r->WriteRegister(24, 0x1a);
	EXPECT_EQ(r->yn1, 1234);
	r->WriteRegister(24, 0x2a);
	EXPECT_EQ(r->xn1, 0);
	EXPECT_EQ(r->xn2, 0);
	EXPECT_EQ(r->yn1, 0);
	EXPECT_EQ(r->yn2, 0);
}

TEST_F(RendererTest, LowPassCoefficientsAreStableAndAttenuateHighTones)
{
	ThePrefs.SIDFilters = true;
	r->WriteRegister(22, 0x00);
	r->WriteRegister(23, 0x01);
	r->WriteRegister(24, 0x1f);
	EXPECT_EQ(r->d1.Value(), 0x20000);
	EXPECT_EQ(r->d2.Value(), 0x10000);
	EXPECT_LT(r->g2.Value(), 0x10000);
	FixPoint g1_abs = r->g1 < FixPoint() ? -r->g1 : r->g1;
	EXPECT_LT(g1_abs, r->g2 + FixPoint::Int(1));

	// A pulse of about 2.9 kHz loses most of its amplitude through a cutoff of about 230 Hz,
	// one of about 50 Hz keeps most of it
	record_volume(0x1f);
	auto swing = [this](uint8 freq_hi, bool routed) {
		r->WriteRegister(23, routed ? 0x01 : 0x00);
		hold_voice(0, WAVE_RECT, 0);
		r->voice[0].pw = 0x800;
		r->WriteRegister(0, 0x00);
		r->WriteRegister(1, freq_hi);
		std::vector<int16> out = render(4096);
		int lo = 32767, hi = -32768;
		for (size_t i = 2048; i < out.size(); i++) {
			lo = std::min<int>(lo, out[i]);
			hi = std::max<int>(hi, out[i]);
		}
		return hi - lo;
	};
	int full = swing(0xc0, false);
	EXPECT_GT(full, 15000);
	EXPECT_LT(swing(0xc0, true), full / 4);
	EXPECT_GT(swing(0x04, true), full / 2);
}

// The output capacitor after the renderer: a step comes out whole and dies away with a time
// constant of 128 samples (a corner near 15 Hz), tones pass, and overshoot is clipped, not wrapped
TEST(OutputCapacitorTest, PassesStepsAndTonesAndRemovesTheirDC)
{
	OutputCapacitor c;
	c.Settle(-8192);
	std::vector<int16> buf(3000, 8191);
	c.Filter(buf.data(), static_cast<long>(buf.size()));
	EXPECT_EQ(buf[0], 16383);
	EXPECT_NEAR(buf[128], 16383 / M_E, 16383 * 0.02);
	EXPECT_LT(std::abs(buf[614]), 328) << "below 1 % of full scale after 50 ms";
	EXPECT_EQ(buf[2999], 0) << "settled";

	// A square wave of 384 Hz (16 samples per half period) between the levels of volume 0 and
	// 15, as $D418 sample playback makes it
	c.Settle(-8192);
	std::vector<int16> square(4096);
	for (size_t i = 0; i < square.size(); i++)
		square[i] = (i / 16) % 2 ? -8192 : 8191;
	c.Filter(square.data(), static_cast<long>(square.size()));
	int lo = 32767, hi = -32768;
	for (size_t i = 2048; i < square.size(); i++) {
		lo = std::min<int>(lo, square[i]);
		hi = std::max<int>(hi, square[i]);
	}
	EXPECT_GT(hi - lo, 16383 * 95 / 100);
	EXPECT_LT(std::abs(hi + lo), 16383 / 10) << "centred on zero";

	c.Settle(-32768);
	int16 top = 32767;
	c.Filter(&top, 1);
	EXPECT_EQ(top, 32767);
}

} // namespace
