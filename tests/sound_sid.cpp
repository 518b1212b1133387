// The SID register file and the digital renderer: read-back, renderer selection, snapshots,
// and the renderer against the chip's figures: pitch, band-limited spectra, envelope timing,
// filter cutoff and resonance, combined waveforms and noise, output levels and digis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "Prefs.h"
#include "SID.h"
#include "harness.h"
#include "sound_spectrum.h"

namespace {

const double SID_CLOCK = 985248;

// Frequency register value of a tone in Hz
uint16 freq_of(double hz)
{
	return static_cast<uint16>(std::lround(hz * 16777216 / SID_CLOCK));
}

double rms(const std::vector<int16> &s)
{
	double sum = 0;
	for (int16 x : s)
		sum += double(x) * x;
	return std::sqrt(sum / s.size());
}

double peak_to_peak(const std::vector<int16> &s)
{
	auto [lo, hi] = std::minmax_element(s.begin(), s.end());
	return double(*hi) - *lo;
}

double db(double ratio)
{
	return 20 * std::log10(ratio);
}

// Power spectrum of the first 2^bits samples, bins 0 ... N/2
std::vector<double> power_spectrum(const std::vector<int16> &s, int bits)
{
	std::vector<std::complex<double>> a = windowed_spectrum(s.data(), size_t(1) << bits);
	std::vector<double> p(a.size());
	for (size_t k = 0; k < a.size(); k++)
		p[k] = std::norm(a[k]);
	return p;
}

// Amplitude of the component at hz (Goertzel over whole periods' worth of samples)
double amplitude_at(const std::vector<int16> &s, double rate, double hz)
{
	double w = 2 * M_PI * hz / rate;
	std::complex<double> sum = 0;
	for (size_t i = 0; i < s.size(); i++)
		sum += double(s[i]) * std::polar(1.0, -w * i);
	return 2 * std::abs(sum) / s.size();
}

class RendererTest : public ::testing::Test {
protected:
	void SetUp() override { make(SIDMODEL_6581, 0); }
	void TearDown() override { delete r; }

	// A renderer of the given model at the given rate setting (0: the platform's, 48 kHz here)
	void make(int model, int rate)
	{
		delete r;
		ThePrefs = Prefs();
		ThePrefs.SIDFilters = true;
		ThePrefs.SIDModel = model;
		ThePrefs.SIDRate = rate;
		r = new DigitalRenderer;
		r->ready = true;
	}

	std::vector<int16> render(long samples)
	{
		std::vector<int16> buf(samples);
		r->calc_buffer(buf.data(), samples * 2);
		return buf;
	}

	// Register writes, then the volume record filled with the volume they leave
	void write(std::initializer_list<std::pair<int, int>> writes)
	{
		for (auto [reg, value] : writes)
			r->WriteRegister(reg, value);
		for (int i = 0; i < SAMPLE_BUF_SIZE; i++)
			r->EmulateLine();
	}

	// Voice 1 at full level (attack 0, sustain 15) with the given control waveform bits, after
	// the attack and the output capacitor have settled
	std::vector<int16> steady_tone(double hz, uint8 wave, long samples, uint8 mode_vol = 0x0f)
	{
		uint16 f = freq_of(hz);
		write({ { 0, f & 0xff }, { 1, f >> 8 }, { 2, 0x00 }, { 3, 0x08 }, { 5, 0x00 }, { 6, 0xf0 },
		        { 4, wave | 0x01 }, { 24, mode_vol } });
		render(long(r->PlayedRate() / 2));
		return render(samples);
	}

	double rate() const { return r->PlayedRate(); }

	DigitalRenderer *r = nullptr;
};

TEST(SIDRegisterFileTest, ReadBackOfWriteOnlyAndConverterRegisters)
{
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

// The fundamental of a sawtooth, found to 0.01 Hz, against FREQ x clock / 2^24
TEST_F(RendererTest, PitchIsExactAtEveryRate)
{
	for (int setting : { 0, 32768, 24576, 16384, 12288 }) {
		make(SIDMODEL_8580, setting);
		uint16 f = freq_of(440);
		double expected = f * SID_CLOCK / 16777216;
		std::vector<int16> s = steady_tone(440, 0x20, long(rate() * 2));
		double best = 0, best_amplitude = 0;
		for (double hz = expected - 0.5; hz <= expected + 0.5; hz += 0.01) {
			double a = amplitude_at(s, rate(), hz);
			if (a > best_amplitude) {
				best_amplitude = a;
				best = hz;
			}
		}
		EXPECT_NEAR(best, expected, expected * 0.0005) << "rate " << rate();
	}
}

// A 440 Hz sawtooth at 48 kHz: harmonics as 1/k (through the board's 16 kHz low-pass) up to
// 13 kHz, its share of energy above 8 kHz, and what lies between the harmonics (aliases)
TEST_F(RendererTest, SawtoothIsFullBandAndFreeOfAliases)
{
	for (int model : { SIDMODEL_6581, SIDMODEL_8580 }) {
		make(model, 0);
		const int BITS = 16;
		std::vector<int16> s = steady_tone(440, 0x20, 1 << BITS);
		std::vector<double> p = power_spectrum(s, BITS);
		double bin_hz = rate() / (1 << BITS);
		double f0 = freq_of(440) * SID_CLOCK / 16777216;
		auto band = [&](double hz) {
			long centre = std::lround(hz / bin_hz);
			double sum = 0;
			for (long k = centre - 4; k <= centre + 4; k++)
				sum += p[k];
			return sum;
		};
		double h1 = band(f0);
		for (int k = 2; k * f0 < 13000; k++) {
			double board = 1 / std::sqrt(1 + std::pow(k * f0 / 15915, 2));
			double level = 10 * std::log10(band(k * f0) / h1);
			// The 6581's uneven DAC moves the harmonics a little
			EXPECT_NEAR(level, db(board / k), model == SIDMODEL_6581 ? 2.0 : 1.0) << "model " << model << " harmonic " << k;
		}
		double total = 0, above_8k = 0, between = 0;
		for (size_t k = size_t(20 / bin_hz); k < p.size() && k * bin_hz < 20000; k++) {
			total += p[k];
			if (k * bin_hz > 8000)
				above_8k += p[k];
			double harmonic = k * bin_hz / f0;
			if (std::abs(harmonic - std::round(harmonic)) * f0 > 8 * bin_hz)
				between += p[k];
		}
		double share = 10 * std::log10(above_8k / total);
		EXPECT_GT(share, -22) << "model " << model;
		EXPECT_LT(share, -14) << "model " << model;
		EXPECT_LT(10 * std::log10(between / total), -50) << "model " << model;
	}
}

// Attack to 255 takes 255 rate periods, a decay or release to 0 takes 756 (the exponential
// divider), at the chip's rate periods
TEST_F(RendererTest, EnvelopeTimesFollowTheRatePeriods)
{
	const int PERIOD[16] = { 9, 32, 63, 95, 149, 220, 267, 313, 392, 977, 1954, 3126, 3907, 11720, 19532, 31251 };
	struct Case {
		int rate;
		bool attack;
	} cases[] = {
		{ .rate = 0, .attack = true }, { .rate = 4, .attack = true }, { .rate = 9, .attack = true },
		{ .rate = 1, .attack = false }, { .rate = 6, .attack = false }, { .rate = 8, .attack = false },
	};
	for (const Case &c : cases) {
		make(SIDMODEL_6581, 0);
		double samples_per_period = PERIOD[c.rate] * rate() / SID_CLOCK;
		long expected;
		if (c.attack) {
			write({ { 5, c.rate << 4 }, { 6, 0xf0 }, { 4, 0x01 } });
			expected = std::lround(255 * samples_per_period);
		} else {
			write({ { 5, 0x00 }, { 6, 0xf0 | c.rate }, { 4, 0x01 } });
			while (r->voice[0].eg_level != 255)
				render(1);
			write({ { 4, 0x00 } });
			expected = std::lround(756 * samples_per_period);
		}
		long n = 0;
		uint8 target = c.attack ? 255 : 0;
		while (r->voice[0].eg_level != target && n < 10 * expected + 1000) {
			render(1);
			n++;
		}
		EXPECT_NEAR(n, expected, 2 + expected / 200) << "rate " << c.rate << (c.attack ? " attack" : " release");
	}
}

// Sustain compares for equality, zero locks until an attack, and a new period below the rate
// counter's count delays the next step until the 15-bit counter has wrapped
TEST_F(RendererTest, EnvelopeSustainZeroLockAndDelayBug)
{
	DRVoice &v = r->voice[0];
	write({ { 5, 0x00 }, { 6, 0x80 }, { 4, 0x01 } });
	render(4800);
	EXPECT_EQ(v.eg_level, 0x88);
	// Lowering the sustain lets decay go on; raising it again does not raise the level
	write({ { 6, 0x40 } });
	render(4800);
	EXPECT_EQ(v.eg_level, 0x44);
	// Below the new level the equality never holds: decay runs on to 0 and locks there
	write({ { 6, 0xc0 } });
	render(4800);
	EXPECT_EQ(v.eg_level, 0);
	EXPECT_TRUE(v.zero_lock);
	write({ { 4, 0x00 } });
	render(4800);
	EXPECT_EQ(v.eg_level, 0);

	// Release 15 runs the counter up to some 25,000 cycles, then attack 0 (period 9) must wait
	// for the wrap at 32768: its first step comes about 8,000 cycles (8 ms) late
	write({ { 6, 0x0f } });
	while (v.rate_counter < (25000 << 8))
		render(1);
	write({ { 5, 0x00 }, { 4, 0x01 } });
	render(long(0.006 * rate()));
	EXPECT_EQ(v.eg_level, 0) << "the first attack step is delayed";
	render(long(0.006 * rate()));
	EXPECT_EQ(v.eg_state, EG_DECAY) << "then attack 0 runs at its own rate, up to 255";
}

// Cutoff and resonance: the low-pass gain at the natural frequency is Q, at twice that it has
// fallen to about 1/sqrt(9 + 4/Q^2); measured on a sawtooth harmonic placed on the frequency
TEST_F(RendererTest, FilterCutoffCurveAndResonance)
{
	struct Case {
		int model, fc, res;
		double f0, q;
	} cases[] = {
		{ .model = SIDMODEL_6581, .fc = 512, .res = 0, .f0 = 2250, .q = 0.83 },
		{ .model = SIDMODEL_6581, .fc = 1024, .res = 0, .f0 = 9280, .q = 0.83 },
		{ .model = SIDMODEL_6581, .fc = 1024, .res = 15, .f0 = 9280, .q = 1.82 },
		{ .model = SIDMODEL_6581, .fc = 768, .res = 8, .f0 = 6050, .q = 1.10 },
		{ .model = SIDMODEL_8580, .fc = 256, .res = 0, .f0 = 1568, .q = 0.71 },
		{ .model = SIDMODEL_8580, .fc = 1024, .res = 15, .f0 = 6256, .q = 2.59 },
	};
	for (const Case &c : cases) {
		// Twice f0 only well below half the sample rate, where the digital filter has its zero
		for (int twice = 0; twice < (c.f0 < 5000 ? 2 : 1); twice++) {
			double hz = c.f0 * (twice + 1);
			int k = int(std::ceil(hz / 2500));
			make(c.model, 0);
			write({ { 21, c.fc & 7 }, { 22, c.fc >> 3 }, { 23, (c.res << 4) | 0x00 } });
			std::vector<int16> direct = steady_tone(hz / k, 0x20, 24000, 0x1f);
			make(c.model, 0);
			write({ { 21, c.fc & 7 }, { 22, c.fc >> 3 }, { 23, (c.res << 4) | 0x01 } });
			std::vector<int16> filtered = steady_tone(hz / k, 0x20, 24000, 0x1f);
			double f = k * freq_of(hz / k) * SID_CLOCK / 16777216;
			double gain = amplitude_at(filtered, rate(), f) / amplitude_at(direct, rate(), f);
			double expected = twice ? 1 / std::sqrt(9 + 4 / (c.q * c.q)) : c.q;
			EXPECT_NEAR(db(gain), db(expected), 1.0) << "model " << c.model << " fc " << c.fc << " res " << c.res
			                                          << (twice ? " at 2 f0" : " at f0");
		}
	}
}

// Three voices through the 6581's filter at full resonance come out some dB below three times
// one voice; the 8580's filter is linear
TEST_F(RendererTest, LoudSignalsSaturateThe6581Filter)
{
	uint16 f = freq_of(220);
	auto filtered = [&](int model, int voices) {
		make(model, 0);
		for (int v = 0; v < voices; v++)
			write({ { 7 * v, f & 0xff }, { 7 * v + 1, f >> 8 }, { 7 * v + 5, 0x00 }, { 7 * v + 6, 0xf0 },
			        { 7 * v + 4, 0x21 } });
		write({ { 22, 0x80 }, { 23, 0xf0 | ((1 << voices) - 1) }, { 24, 0x1f } });
		render(24000);
		return rms(render(24000));
	};
	EXPECT_NEAR(db(filtered(SIDMODEL_8580, 3) / filtered(SIDMODEL_8580, 1)), db(3), 0.3);
	double compression = db(3) - db(filtered(SIDMODEL_6581, 3) / filtered(SIDMODEL_6581, 1));
	EXPECT_GT(compression, 1.0);
	EXPECT_LT(compression, 8.0);
}

// Levels after the board's filters: one voice at the reference level, three never clip, and
// volume register digis at the 6581's level (silent voices' DC) and nearly silent on the 8580
TEST_F(RendererTest, OutputLevelsAndDigis)
{
	EXPECT_NEAR(db(rms(steady_tone(440, 0x20, 48000)) / 3580), 0, 1.5) << "one sawtooth";

	for (uint8 wave : { 0x20, 0x40, 0x10 }) {
		make(SIDMODEL_6581, 0);
		uint16 f = freq_of(440);
		for (int v = 0; v < 3; v++)
			write({ { 7 * v, f & 0xff }, { 7 * v + 1, f >> 8 }, { 7 * v + 3, 0x08 }, { 7 * v + 5, 0x00 }, { 7 * v + 6, 0xf0 },
			        { 7 * v + 4, wave | 0x01 } });
		write({ { 24, 0x0f } });
		render(24000);
		std::vector<int16> s = render(48000);
		auto [lo, hi] = std::minmax_element(s.begin(), s.end());
		EXPECT_LT(*hi, 32000) << "three voices, wave " << int(wave);
		EXPECT_GT(*lo, -32000) << "three voices, wave " << int(wave);
	}

	double level[2];
	for (int model : { SIDMODEL_6581, SIDMODEL_8580 }) {
		make(model, 0);
		render(4800);
		// Volume 0 and 15 every four lines: a square wave of 1.95 kHz
		for (int line = 0; line < SAMPLE_BUF_SIZE; line++) {
			r->WriteRegister(24, (line / 4) % 2 ? 0x0f : 0x00);
			r->EmulateLine();
		}
		std::vector<int16> s = render(24000);
		level[model] = peak_to_peak(std::vector<int16>(s.begin() + 20000, s.end()));
	}
	EXPECT_NEAR(db(level[SIDMODEL_6581] / 11400), 0, 1.5);
	EXPECT_LT(db(level[SIDMODEL_8580] / level[SIDMODEL_6581]), -30);
}

// Combined waveforms as the chip gives them (faint on the 6581), and noise combined with pulse
// locking the noise register until the test bit refills it
TEST_F(RendererTest, CombinedWaveformsAndNoiseLock)
{
	// Entries that are not 0, out of 4096, of the chips' sampled tables
	struct Case {
		int model;
		int table;   // triangle+saw, triangle+pulse, saw+pulse, all three
		int nonzero;
	} cases[] = {
		{ .model = SIDMODEL_6581, .table = 0, .nonzero = 216 }, { .model = SIDMODEL_6581, .table = 1, .nonzero = 884 },
		{ .model = SIDMODEL_6581, .table = 2, .nonzero = 1437 }, { .model = SIDMODEL_6581, .table = 3, .nonzero = 16 },
		{ .model = SIDMODEL_8580, .table = 0, .nonzero = 543 }, { .model = SIDMODEL_8580, .table = 3, .nonzero = 437 },
	};
	for (const Case &c : cases) {
		const SIDModelTables &t = SIDModelTablesOf(c.model);
		int nonzero = int(std::count_if(t.combined[c.table], t.combined[c.table] + 4096, [](uint16 x) { return x != 0; }));
		EXPECT_GT(nonzero, c.nonzero / 2) << "model " << c.model << " table " << c.table;
		EXPECT_LT(nonzero, c.nonzero * 3 + 10) << "model " << c.model << " table " << c.table;
	}

	make(SIDMODEL_6581, 0);
	std::vector<int16> noise = steady_tone(3000, 0x80, 4800);
	EXPECT_GT(rms(noise), 1000);
	write({ { 4, 0xc1 } });
	render(4800);
	EXPECT_EQ(r->voice[0].lfsr & 0x7fffff & ((1 << 20) | (1 << 18) | (1 << 14) | (1 << 11) | (1 << 9) | (1 << 5) | (1 << 2) | 1), 0u)
	    << "noise and pulse write zeros into the register";
	write({ { 4, 0x81 } });
	EXPECT_LT(rms(render(4800)), 100) << "locked noise stays silent";
	write({ { 4, 0x89 } });
	render(4800);
	write({ { 4, 0x81 } });
	EXPECT_GT(rms(render(4800)), 1000) << "a test pulse refills the register";
}

// Voice 3 off takes voice 3 out of the direct path only; routed through the filter it sounds
TEST_F(RendererTest, VoiceThreeOffOnlyOnTheDirectPath)
{
	uint16 f = freq_of(440);
	auto voice3 = [&](uint8 res_filt, uint8 mode_vol) {
		make(SIDMODEL_6581, 0);
		write({ { 14, f & 0xff }, { 15, f >> 8 }, { 19, 0x00 }, { 20, 0xf0 }, { 18, 0x21 }, { 22, 0xff },
		        { 23, res_filt }, { 24, mode_vol } });
		render(24000);
		return rms(render(24000));
	};
	double direct = voice3(0x00, 0x0f);
	EXPECT_GT(direct, 2000);
	EXPECT_LT(voice3(0x00, 0x8f), 20);
	EXPECT_GT(voice3(0x04, 0x9f), direct / 2);
}

// The renderer takes shortcuts per block (silent voices, voices that do not interact, the
// filter without input): a stretch cut into blocks of any lengths must sound and end the same,
// and the same writes render the same bytes every time
TEST_F(RendererTest, BlockLengthsDoNotChangeTheSound)
{
	struct Setup {
		const char *name;
		std::vector<std::pair<int, int>> writes;   // register, value
	};
	const Setup setups[] = {
		{ .name = "idle voices", .writes = { { 24, 0x0f }, { 1, 0x11 }, { 8, 0x23 }, { 15, 0x35 } } },
		{ .name = "triangle decaying to zero", .writes = { { 24, 0x0f }, { 1, 0x40 }, { 5, 0x03 }, { 6, 0x00 }, { 4, 0x11 } } },
		{ .name = "three voices, one through the low pass",
		  .writes = { { 24, 0x1f }, { 23, 0x31 }, { 22, 0x40 }, { 1, 0x20 }, { 3, 0x08 }, { 5, 0x00 }, { 6, 0xf0 },
		    { 4, 0x21 }, { 8, 0x31 }, { 10, 0x06 }, { 12, 0x00 }, { 13, 0xa0 }, { 11, 0x41 }, { 15, 0x13 },
		    { 17, 0x04 }, { 19, 0x00 }, { 20, 0xc0 }, { 18, 0x51 } } },
		{ .name = "ring and sync",
		  .writes = { { 24, 0x0f }, { 1, 0x30 }, { 5, 0x00 }, { 6, 0xf0 }, { 4, 0x15 }, { 8, 0x12 }, { 12, 0x00 },
		    { 13, 0xf0 }, { 11, 0x23 }, { 15, 0x07 }, { 19, 0x00 }, { 20, 0xf0 }, { 18, 0x21 } } },
		{ .name = "voice 3 muted, ringing voice 1",
		  .writes = { { 24, 0x8f }, { 1, 0x30 }, { 5, 0x00 }, { 6, 0xf0 }, { 4, 0x15 }, { 15, 0x07 }, { 19, 0x22 },
		    { 20, 0x80 }, { 18, 0x21 } } },
		{ .name = "noise and combined waveforms",
		  .writes = { { 24, 0x2f }, { 23, 0x72 }, { 1, 0x30 }, { 5, 0x00 }, { 6, 0xf0 }, { 4, 0x81 }, { 8, 0x12 },
		    { 12, 0x00 }, { 13, 0xf0 }, { 11, 0x61 }, { 10, 0x08 } } },
	};
	const long lengths[] = { 1, 3, 64, 65, 200 };
	for (const Setup &setup : setups) {
		DigitalRenderer whole, cut, again;
		for (DigitalRenderer *d : { &whole, &cut, &again }) {
			d->ready = true;
			for (auto [reg, value] : setup.writes)
				d->WriteRegister(reg, value);
			for (int i = 0; i < SAMPLE_BUF_SIZE; i++)
				d->EmulateLine();
		}
		const long SAMPLES = 3000;
		std::vector<int16> a(SAMPLES), b(SAMPLES), c(SAMPLES);
		whole.calc_buffer(a.data(), SAMPLES * 2);
		again.calc_buffer(c.data(), SAMPLES * 2);
		for (long done = 0, i = 0; done < SAMPLES; i++) {
			long n = std::min(lengths[i % 5], SAMPLES - done);
			cut.calc_buffer(b.data() + done, n * 2);
			done += n;
		}
		EXPECT_EQ(a, b) << setup.name;
		EXPECT_EQ(a, c) << setup.name;
		for (int v = 0; v < 3; v++) {
			EXPECT_EQ(whole.voice[v].phase, cut.voice[v].phase) << setup.name << " voice " << v;
			EXPECT_EQ(whole.voice[v].eg_level, cut.voice[v].eg_level) << setup.name << " voice " << v;
			EXPECT_EQ(whole.voice[v].eg_state, cut.voice[v].eg_state) << setup.name << " voice " << v;
			EXPECT_EQ(whole.voice[v].lfsr, cut.voice[v].lfsr) << setup.name << " voice " << v;
		}
		EXPECT_EQ(whole.f_s1, cut.f_s1) << setup.name;
		EXPECT_EQ(whole.f_s2, cut.f_s2) << setup.name;
	}
}

TEST_F(RendererTest, VolumeRecordIsPlayedOneFrameBehindAtTheLineRate)
{
	// A C64 program writing $D418 every line: the volume steps every 39 lines, and each step of
	// the 6581's DC comes out as a jump
	for (int line = 0; line < SAMPLE_BUF_SIZE; line++) {
		r->WriteRegister(24, static_cast<uint8>((line / 39) % 16));
		r->EmulateLine();
	}
	std::vector<int16> out = render(1000);
	std::vector<long> jumps;
	for (size_t i = 5; i < out.size(); i++)
		if (std::abs(out[i] - out[i - 1]) > 300 && (jumps.empty() || long(i) - jumps.back() > 4))
			jumps.push_back(long(i));
	ASSERT_GE(jumps.size(), 6u);
	double per_step = 39 * rate() / 15600;
	for (size_t j = 1; j < jumps.size(); j++)
		EXPECT_NEAR(jumps[j] - jumps[j - 1], per_step, 1.5) << j;
	// The block starts at line 312, in the middle of a step of 39 lines: 312 = 8 x 39
	EXPECT_NEAR(jumps[0], per_step, 2);
}

TEST_F(RendererTest, NewPrefsChangesModelAndRateAndKeepsTheVoices)
{
	write({ { 1, 0x1d }, { 24, 0x0f } });
	Prefs prefs = ThePrefs;
	prefs.SIDModel = SIDMODEL_8580;
	prefs.SIDRate = 24576;
	prefs.SIDFilters = false;
	r->NewPrefs(&prefs);
	EXPECT_EQ(r->model, SIDMODEL_8580);
	EXPECT_EQ(r->Rate(), 24576u);
	EXPECT_FALSE(r->filters_on);
	EXPECT_EQ(r->voice[0].freq, 0x1d00);
	EXPECT_EQ(r->volume, 15);
	EXPECT_NEAR(r->voice[0].add, 0x1d00 * SID_CLOCK / r->PlayedRate() * 256, 100);
}

// The model and rate settings in the preferences file: names and numbers read, kept within
// their ranges, written back as read
TEST(SIDPrefsTest, ModelAndRateKeys)
{
	ResetConsole();
	TestCard card;
	char path[] = "/rd/sid.fpr";
	struct Case {
		const char *text;
		int model, rate;
	} cases[] = {
		{ .text = "SIDModel = 8580\nSIDRate = 32768\n", .model = SIDMODEL_8580, .rate = 32768 },
		{ .text = "SIDModel = 6581\nSIDRate = 0\n", .model = SIDMODEL_6581, .rate = 0 },
		{ .text = "SIDModel = 6502\nSIDRate = 96000\n", .model = SIDMODEL_6581, .rate = SID_RATE_MAX },
		{ .text = "SIDRate = 100\n", .model = SIDMODEL_6581, .rate = SID_RATE_MIN },
	};
	for (const Case &c : cases) {
		card.WriteFile("sid.fpr", c.text);
		Prefs prefs;
		prefs.Load(path);
		EXPECT_EQ(prefs.SIDModel, c.model) << c.text;
		EXPECT_EQ(prefs.SIDRate, c.rate) << c.text;
		ASSERT_TRUE(prefs.Save(path));
		Prefs again;
		again.Load(path);
		EXPECT_TRUE(again == prefs) << c.text;
	}
}

// The output capacitor at the end of the renderer: a step comes out whole and dies away with a
// time constant of 128 samples at 12288 Hz (a corner near 15 Hz), tones pass, and overshoot is
// clipped, not wrapped
TEST(OutputCapacitorTest, PassesStepsAndTonesAndRemovesTheirDC)
{
	OutputCapacitor c(12288);
	auto filter = [&c](std::vector<int16> &buf) {
		for (int16 &x : buf)
			x = c.Step(x);
	};
	c.Settle(-8192);
	std::vector<int16> buf(3000, 8191);
	filter(buf);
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
	filter(square);
	int lo = 32767, hi = -32768;
	for (size_t i = 2048; i < square.size(); i++) {
		lo = std::min<int>(lo, square[i]);
		hi = std::max<int>(hi, square[i]);
	}
	EXPECT_GT(hi - lo, 16383 * 95 / 100);
	EXPECT_LT(std::abs(hi + lo), 16383 / 10) << "centred on zero";

	c.Settle(-32768);
	EXPECT_EQ(c.Step(32767), 32767);
}

} // namespace
