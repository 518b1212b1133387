// Sound end to end: the whole machine with the real ROMs on the simulated console in
// virtual time, both processors' programs, the console's mixer and a WAV file of its
// output. BASIC sets up voice 1; machine code plays samples through the volume register.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nds.h>

#include "host/console.h"
#include "host/wav_writer.h"

#include "Prefs.h"
#include "arm7main.h"
#include "harness.h"
#include "sound_spectrum.h"

using host::TheConsole;

namespace {

struct Wav {
	u32 rate = 0;
	std::vector<s16> left;
};

u32 le32(const unsigned char *p)
{
	return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24;
}

// The first channel of a 16-bit stereo PCM file
bool read_wav(const std::string &path, Wav *wav)
{
	FILE *f = ::fopen(path.c_str(), "rb");
	if (!f)
		return false;
	std::vector<unsigned char> data;
	unsigned char buf[4096];
	size_t n;
	while ((n = ::fread(buf, 1, sizeof(buf), f)) > 0)
		data.insert(data.end(), buf, buf + n);
	::fclose(f);
	if (data.size() < 44 || memcmp(data.data(), "RIFF", 4) != 0 || memcmp(data.data() + 8, "WAVE", 4) != 0)
		return false;
	size_t pos = 12;
	u16 channels = 0, bits = 0;
	while (pos + 8 <= data.size()) {
		u32 size = le32(&data[pos + 4]);
		const unsigned char *body = &data[pos + 8];
		if (memcmp(&data[pos], "fmt ", 4) == 0 && size >= 16) {
			channels = body[2] | body[3] << 8;
			wav->rate = le32(body + 4);
			bits = body[14] | body[15] << 8;
		} else if (memcmp(&data[pos], "data", 4) == 0) {
			if (channels != 2 || bits != 16 || pos + 8 + size > data.size())
				return false;
			for (u32 i = 0; i + 4 <= size; i += 4)
				wav->left.push_back(static_cast<s16>(body[i] | body[i + 1] << 8));
			return true;
		}
		pos += 8 + size + (size & 1);
	}
	return false;
}

// Strongest frequency between lo and hi Hz in 1 Hz steps
double strongest_frequency(const std::vector<s16> &s, double rate, int lo, int hi)
{
	double best = 0, best_power = -1;
	for (int f = lo; f <= hi; f++) {
		double c = 2 * std::cos(2 * M_PI * f / rate), s1 = 0, s2 = 0;
		for (s16 x : s) {
			double s0 = x + c * s1 - s2;
			s2 = s1;
			s1 = s0;
		}
		double power = s1 * s1 + s2 * s2 - c * s1 * s2;
		if (power > best_power) {
			best_power = power;
			best = f;
		}
	}
	return best;
}

int peak_to_peak(const std::vector<s16> &s)
{
	int lo = 32767, hi = -32768;
	for (s16 x : s) {
		lo = std::min<int>(lo, x);
		hi = std::max<int>(hi, x);
	}
	return hi - lo;
}

// Level of each frequency bin of a stretch (its length a power of two), in dB relative to a
// full-scale sine
std::vector<double> spectrum_db(const std::vector<s16> &s)
{
	const size_t n = s.size();
	std::vector<std::complex<double>> a = windowed_spectrum(s.data(), n);
	std::vector<double> db(n / 2);
	for (size_t k = 0; k < n / 2; k++)
		db[k] = 20 * std::log10(std::abs(a[k]) / (32768 * WINDOW_GAIN * n / 2) + 1e-12);
	return db;
}

// Largest distance from 0, in percent of full scale
double largest_offset(const std::vector<s16> &s, size_t from, size_t to)
{
	int most = 0;
	for (size_t i = from; i < to && i < s.size(); i++)
		most = std::max(most, std::abs(static_cast<int>(s[i])));
	return 100.0 * most / 32768;
}

class SoundEndToEndTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		wav_path = std::string(TEVRO_BINARY_DIR) + "/sound_e2e_"
			+ ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
		ThePrefs.LimitSpeed = false;
	}

	// A machine on a freshly reset console, booted to READY, with the second processor's
	// program running and the sound output going to the WAV file
	void boot(RunningC64 &machine)
	{
		// The machine was built on the reset console: enable what the front end's set-up
		// would have enabled, then start the second processor's program
		REG_IME = 1;
		irqEnable(IRQ_VBLANK);
		host::Console::SelectCpu(host::ARM7);
		InitCompanion();
		host::Console::SelectCpu(host::ARM9);
		ASSERT_TRUE(wav.Open(wav_path)) << wav_path;
		TheConsole.SetAudioSink(&wav);

		ASSERT_TRUE(machine.roms_loaded());
		ASSERT_TRUE(machine.WaitForText("READY.", 3 * SCREEN_FREQ)) << machine.ScreenText();
	}

	void TearDown() override
	{
		TheConsole.SetAudioSink(nullptr);
		wav.Close();
		std::remove(wav_path.c_str());
	}

	// The last second of what the console played
	std::vector<s16> last_second()
	{
		TheConsole.SetAudioSink(nullptr);
		EXPECT_TRUE(wav.Close());
		Wav w;
		EXPECT_TRUE(read_wav(wav_path, &w)) << wav_path;
		EXPECT_GE(w.left.size(), w.rate);
		if (w.rate == 0 || w.left.size() < w.rate)
			return {};
		rate = w.rate;
		return std::vector<s16>(w.left.end() - w.rate, w.left.end());
	}

	// Boots BASIC, types a command line and lets it run for two seconds
	void run_basic(const std::string &line)
	{
		RunningC64 machine;
		boot(machine);
		if (HasFatalFailure())
			return;
		machine.Type(line + "\r");
		machine.RunFrames(2 * SCREEN_FREQ);
	}

	std::string wav_path;
	host::WavWriter wav;
	double rate = 0;
};

// Voice 1: sawtooth, frequency register $1D45 (440 Hz), attack 0, sustain 15, full volume
const char SAWTOOTH_440[] = "S=54272:POKES+24,15:POKES+5,0:POKES+6,240:POKES,69:POKES+1,29:POKES+4,33";

TEST_F(SoundEndToEndTest, BasicSawtoothOf440HzIsHeard)
{
	run_basic(SAWTOOTH_440);
	std::vector<s16> s = last_second();
	ASSERT_FALSE(s.empty());
	EXPECT_GT(peak_to_peak(s), 10000);
	EXPECT_NEAR(strongest_frequency(s, rate, 50, 3000), 440.0, 4.4);
}

TEST_F(SoundEndToEndTest, NoSoundWithoutRenderer)
{
	ThePrefs.SIDType = SIDTYPE_NONE;
	run_basic(SAWTOOTH_440);
	std::vector<s16> s = last_second();
	ASSERT_FALSE(s.empty());
	EXPECT_EQ(peak_to_peak(s), 0);
}

TEST_F(SoundEndToEndTest, VolumeRegisterWrittenEveryLinePlaysATone)
{
	// With the screen blanked (no bad lines), waits for each new raster line and writes
	// volume 15 or 0 to $D418, switching every 16 lines: a square wave of 15600 / 32 = 487.5 Hz
	const uint8 code[] = {
		0x78,                   // SEI
		0xa9, 0x0b,             // LDA #$0B
		0x8d, 0x11, 0xd0,       // STA $D011
		0xad, 0x12, 0xd0,       // loop: LDA $D012
		0xcd, 0x12, 0xd0,       // wait: CMP $D012
		0xf0, 0xfb,             //       BEQ wait
		0xe8,                   // INX
		0x8a,                   // TXA
		0x29, 0x10,             // AND #$10
		0xf0, 0x02,             // BEQ store
		0xa9, 0x0f,             // LDA #$0F
		0x8d, 0x18, 0xd4,       // store: STA $D418
		0x4c, 0x06, 0xc0,       // JMP loop
	};
	RunningC64 machine;
	boot(machine);
	if (HasFatalFailure())
		return;
	memcpy(machine.c64->RAM + 0xc000, code, sizeof(code));
	machine.Type("SYS49152\r");
	machine.RunFrames(2 * SCREEN_FREQ);

	// Every block of samples starts one frame behind the line being emulated, and here the
	// mix requests are taken at frame ends, so the tone carries sidebands of the request
	// rate (about 60 Hz); its energy stays around 487.5 Hz
	std::vector<s16> s = last_second();
	ASSERT_FALSE(s.empty());
	EXPECT_GT(peak_to_peak(s), 10000);
	EXPECT_NEAR(strongest_frequency(s, rate, 50, 3000), 487.5, 48.75);
}

// The console executable as a user starts it, headless with a WAV file: the built-in program
// (button X) with its tune, and a BASIC line typed on the touch keyboard
class ConsoleRunTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		char templ[] = "/tmp/tevro-sound-XXXXXX";
		ASSERT_NE(mkdtemp(templ), nullptr);
		dir = templ;
		std::filesystem::create_directory(dir + "/rd");
		ASSERT_TRUE(CopySharedRoms(dir + "/rd"));
	}
	void TearDown() override { std::filesystem::remove_all(dir); }

	// Runs the console for the given frames with a SIDType and a script; the sound output
	Wav run(const char *sid_type, const std::string &script, int frames)
	{
		std::ofstream(dir + "/rd/Tevro.fpr") << "SIDType = " << sid_type << "\nFastReset = TRUE\n";
		std::ofstream(dir + "/script") << script;
		std::string command = "cd '" + dir + "' && '" TEVRO_EXECUTABLE "' --headless --rd rd --frames "
			+ std::to_string(frames) + " --script script --wav out.wav > out.txt 2>&1";
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
		Wav w;
		EXPECT_TRUE(read_wav(dir + "/out.wav", &w));
		return w;
	}

	static std::vector<s16> last_second(const Wav &w)
	{
		if (w.rate == 0 || w.left.size() < 2 * w.rate)
			return {};
		return std::vector<s16>(w.left.end() - w.rate, w.left.end());
	}

	std::string dir;
};

const std::string TYPED_SAWTOOTH = std::string("100 type ") + SAWTOOTH_440 + "\\n\n";
const std::string BUILT_IN_PROGRAM = "150 press X\n153 release X\n";

TEST_F(ConsoleRunTest, BuiltInTuneIsHeardWithTheDigitalRenderer)
{
	std::vector<s16> s = last_second(run("DIGITAL", BUILT_IN_PROGRAM, 500));
	ASSERT_FALSE(s.empty());
	EXPECT_GT(peak_to_peak(s), 5000);
}

TEST_F(ConsoleRunTest, TypedBasicSawtoothOf440HzInTheWav)
{
	Wav w = run("DIGITAL", TYPED_SAWTOOTH, 800);
	std::vector<s16> s = last_second(w);
	ASSERT_FALSE(s.empty());
	EXPECT_GT(peak_to_peak(s), 10000);
	EXPECT_NEAR(strongest_frequency(s, w.rate, 50, 3000), 440.0, 4.4);
}

// The C64's output capacitor: no DC at rest, from the first sample on; a change of volume is
// a click that has died away within 50 ms (the volume register alone: volume 0, then 15)
TEST_F(ConsoleRunTest, NoOffsetAtRestAndVolumeStepsDieAway)
{
	Wav w = run("DIGITAL", "100 type POKE54296,15\\n\n", 400);
	ASSERT_GE(w.left.size(), 8u * w.rate);
	EXPECT_LE(largest_offset(w.left, 0, 2 * w.rate), 1.0) << "start-up and idle at volume 0";

	size_t step = 2 * w.rate;
	while (step < w.left.size() && std::abs(w.left[step]) < 1000)
		step++;
	ASSERT_LT(step, w.left.size()) << "the volume step is heard";
	EXPECT_LE(largest_offset(w.left, step + w.rate / 20, w.left.size()), 1.0) << "idle at volume 15";
}

// A held note through the band-limited resampling: its partials reach far up (the 30th, at
// 13.2 kHz, is there), and between them the floor is low
TEST_F(ConsoleRunTest, HeldNoteIsFullBandWithALowFloorBetweenItsPartials)
{
	Wav w = run("DIGITAL", TYPED_SAWTOOTH, 800);
	ASSERT_EQ(w.rate, 32768u);
	std::vector<s16> s = last_second(w);
	ASSERT_EQ(s.size(), 32768u);
	std::vector<double> db = spectrum_db(s);
	std::vector<double> band(db.begin() + 3000, db.begin() + 16000);
	std::nth_element(band.begin(), band.begin() + band.size() / 2, band.end());
	EXPECT_LT(band[band.size() / 2], -75.0) << "median level 3-16 kHz";
	EXPECT_GT(*std::max_element(db.begin() + 430, db.begin() + 450), -20.0) << "the note itself";
	EXPECT_GT(*std::max_element(db.begin() + 13180, db.begin() + 13220), -60.0) << "its 30th partial";
}

TEST_F(ConsoleRunTest, SilenceWithoutRenderer)
{
	for (const std::string &script : { TYPED_SAWTOOTH, BUILT_IN_PROGRAM }) {
		Wav w = run("NONE", script, 800);
		ASSERT_GE(w.left.size(), 2 * w.rate);
		EXPECT_EQ(peak_to_peak(w.left), 0) << script;
	}
}

} // namespace
