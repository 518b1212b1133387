// The sound transport between the processors, run on the simulated console step by step:
// start-up, mix requests around the ring end, pause and not-ready answers, the hand-over
// to a new renderer, and a tone reaching the console's sound output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <nds.h>

#include "host/console.h"

#include "Prefs.h"
#include "SID.h"
#include "arm7main.h"
#include "sound9.h"

using host::TheConsole;

namespace {

// What the console's sound output played
class Recorder : public host::AudioSink {
public:
	void Samples(const s16 *stereo, u32 frames) override
	{
		for (u32 i = 0; i < frames; i++)
			left.push_back(stereo[2 * i]);
	}
	std::vector<s16> left;
};

// Observations of the start-up sequence, made once per program
struct StartUp {
	u32 flags_after_init;
	SoundBlock block;
	bool ready_before_vblank;
	bool ready_after_vblank;
	s32 bg3x_first, bg3y_first, bg3x_second, bg3y_second;
	u32 flags_after_vblank;
	u32 ch0_control, ch0_source, ch0_length;
	u16 ch0_timer;
};

StartUp start_up;
DigitalRenderer *renderer = nullptr;
Recorder recorder;

void advance_to_vblank()
{
	// Just past the next vertical blank of both screens (line 192)
	u64 frame = host::FRAME_CYCLES;
	u64 now = TheConsole.Now();
	u64 target = now - now % frame + host::VISIBLE_LINES * host::LINE_CYCLES + 1;
	if (target <= now)
		target += frame;
	TheConsole.Advance(host::NanosecondsFromCycles(target - now) + 1);
}

u32 read_arm7(u32 address)
{
	host::Console::SelectCpu(host::ARM7);
	u32 v = platformRegisterRead(address, 4);
	host::Console::SelectCpu(host::ARM9);
	return v;
}

class TransportTest : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		TheConsole.Reset(host::ClockMode::Virtual);
		TheConsole.SetAudioSink(&recorder);
		ThePrefs = Prefs();
		ThePrefs.SIDRate = RATE;

		host::Console::SelectCpu(host::ARM7);
		InitCompanion();
		host::Console::SelectCpu(host::ARM9);

		// The front end's set-up before the machine exists
		irqInit();
		irqEnable(IRQ_VBLANK);

		renderer = new DigitalRenderer;
		start_up.flags_after_init = SOUND_BLOCK->mixFlags;
		memcpy(&start_up.block, const_cast<SoundBlock *>(SOUND_BLOCK), sizeof(SoundBlock));
		start_up.ready_before_vblank = renderer->ready;

		advance_to_vblank();
		start_up.ready_after_vblank = renderer->ready;
		start_up.bg3x_first = REG_BG3X;
		start_up.bg3y_first = REG_BG3Y;
		start_up.flags_after_vblank = SOUND_BLOCK->mixFlags;
		start_up.ch0_control = read_arm7(0x04000400);
		start_up.ch0_source = read_arm7(0x04000404);
		start_up.ch0_timer = static_cast<u16>(read_arm7(0x04000408));
		start_up.ch0_length = read_arm7(0x0400040c);

		advance_to_vblank();
		start_up.bg3x_second = REG_BG3X;
		start_up.bg3y_second = REG_BG3Y;
	}

	void SetUp() override
	{
		paused = false;
		renderer->ready = true;
		// Voices and filter as a new renderer has them, whatever the test before played; the
		// transport stays as it is
		renderer->Reset();
		// A constant level: volume 15, no voice
		renderer->WriteRegister(24, 0x0f);
		for (int i = 0; i < SAMPLE_BUF_SIZE; i++)
			renderer->EmulateLine();
	}

	// The ring protocol at a rate of 12288 Hz: a ring of 1024 samples, about 205 per request
	static constexpr int RATE = 12288;
	static constexpr u32 MIX_SAMPLES = 1024;

	// What the renderer's mixing writes here: its constant level through an output
	// capacitor that starts uncharged, so a positive level dying away
	static bool mixed(int16 v) { return v > 0 && v <= LEVEL; }

	static int16 *ring() { return static_cast<int16 *>(hostPointer(SOUND_BLOCK->mixBuffer)); }

	static void fill_ring(int16 v)
	{
		for (u32 i = 0; i < MIX_SAMPLES; i++)
			ring()[i] = v;
	}

	// The second processor asks for count samples at cursor; the answer arrives before
	// this returns
	static void request(u32 cursor, u32 count)
	{
		SOUND_BLOCK->mixCursor = cursor;
		SOUND_BLOCK->mixCount = count;
		host::Console::SelectCpu(host::ARM7);
		REG_IPC_FIFO_TX = FIFO_MIX_REQUEST;
		host::Console::SelectCpu(host::ARM9);
		TheConsole.Deliver(host::ARM9);
	}

	static constexpr int16 SENTINEL = 0x5555;
	// Volume 15 with silent voices: the 6581's DC step, about as loud as one voice
	static constexpr int16 LEVEL = 11400;
};

TEST_F(TransportTest, StartUpFillsTheBlockAndStartsChannelZero)
{
	EXPECT_EQ(start_up.flags_after_init, MIXFLAG_SET_TIMER | MIXFLAG_START);
	EXPECT_NE(start_up.block.mixBuffer, 0u);
	EXPECT_EQ(start_up.block.mixRate, 12288u);
	EXPECT_EQ(start_up.block.mixBufferBytes, 2048u);
	EXPECT_EQ(start_up.block.mixFormat, 16);
	EXPECT_EQ(start_up.block.mixChannel, 0);
	EXPECT_EQ(start_up.block.mixTimer, 1365);
	EXPECT_EQ(start_up.block.mixCursor, 0u);
	EXPECT_EQ(start_up.block.mixCount, 0u);

	EXPECT_FALSE(start_up.ready_before_vblank);
	EXPECT_TRUE(start_up.ready_after_vblank);
	EXPECT_EQ(start_up.bg3x_first, 5547);
	EXPECT_EQ(start_up.bg3y_first, 2987);
	EXPECT_EQ(start_up.bg3x_second, 5632);
	EXPECT_EQ(start_up.bg3y_second, 3072);

	EXPECT_EQ(start_up.flags_after_vblank, MIXFLAG_RUNNING);
	EXPECT_EQ(start_up.ch0_control, SOUND_ENABLE | SOUND_REPEAT | SOUND_FORMAT_16BIT | SOUND_PAN(64) | SOUND_VOL(127));
	EXPECT_EQ(start_up.ch0_source, start_up.block.mixBuffer);
	EXPECT_EQ(start_up.ch0_timer, static_cast<u16>(-1365));
	EXPECT_EQ(start_up.ch0_length, 512u);
}

TEST_F(TransportTest, RequestsFillExactlyTheirStretchOfTheRing)
{
	// The part past the ring end goes to its start
	struct Case {
		u32 cursor, count;
		u32 start_fill;
		u32 cursor_after;
	} cases[] = {
		{ .cursor = 1000, .count = 205, .start_fill = 181, .cursor_after = 181 },
		{ .cursor = 1024, .count = 205, .start_fill = 205, .cursor_after = 205 },
		{ .cursor = 100, .count = 205, .start_fill = 0, .cursor_after = 305 },
		{ .cursor = 819, .count = 205, .start_fill = 0, .cursor_after = 1024 },
	};
	for (const Case &c : cases) {
		fill_ring(SENTINEL);
		renderer->capacitor.Settle(0);
		request(c.cursor, c.count);
		for (u32 i = 0; i < MIX_SAMPLES; i++) {
			bool filled = (i >= c.cursor && i < c.cursor + c.count) || i < c.start_fill;
			if (filled)
				ASSERT_TRUE(mixed(ring()[i])) << "cursor " << c.cursor << " sample " << i << ": " << ring()[i];
			else
				ASSERT_EQ(ring()[i], SENTINEL) << "cursor " << c.cursor << " sample " << i;
		}
		EXPECT_EQ(SOUND_BLOCK->mixCursor, c.cursor_after) << c.cursor;
	}
}

TEST_F(TransportTest, PausedOrNotReadyRequestsAreStillAnswered)
{
	// Paused: silence
	fill_ring(SENTINEL);
	renderer->Pause();
	request(10, 205);
	for (u32 i = 10; i < 215; i++)
		ASSERT_EQ(ring()[i], 0) << i;
	EXPECT_EQ(ring()[215], SENTINEL);
	EXPECT_EQ(SOUND_BLOCK->mixCursor, 215u);
	renderer->Resume();
	renderer->capacitor.Settle(0);
	request(10, 205);
	EXPECT_NEAR(ring()[10], LEVEL, 50);

	// Not ready: the ring keeps its contents
	fill_ring(SENTINEL);
	renderer->ready = false;
	request(300, 205);
	for (u32 i = 0; i < MIX_SAMPLES; i++)
		ASSERT_EQ(ring()[i], SENTINEL) << i;
	EXPECT_EQ(SOUND_BLOCK->mixCursor, 505u);
}

TEST_F(TransportTest, CursorFollowsTheHardwarePlayback)
{
	SOUND_BLOCK->mixCursor = SOUND_BLOCK->mixLastTimer % 1024;
	for (int frame = 0; frame < 60; frame++) {
		TheConsole.Advance(20000000);
		u32 cursor = SOUND_BLOCK->mixCursor;
		u32 last = SOUND_BLOCK->mixLastTimer;
		ASSERT_LE(cursor, 1024u);
		// Everything the counter has seen played has been refilled
		ASSERT_EQ(cursor % 1024, last % 1024) << frame;
		ASSERT_GE(SOUND_BLOCK->mixCount, 200u);
		ASSERT_LE(SOUND_BLOCK->mixCount, 210u);
	}
}

// Strongest frequency of a signal between lo and hi Hz, in 1 Hz steps
double strongest_frequency(const std::vector<s16> &s, double rate, int lo, int hi)
{
	double best = 0, best_power = -1;
	for (int f = lo; f <= hi; f++) {
		double w = 2 * M_PI * f / rate;
		double c = 2 * std::cos(w), s1 = 0, s2 = 0;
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

// Plays voice 1 for 100 frames and checks that the last second of the console's sound
// output is its 440 Hz at a good level
void expect_sawtooth_in_the_output()
{
	// Voice 1: sawtooth of 440 Hz ($1D45), attack 0, sustain 15, gate on
	const struct {
		uint8 reg, value;
	} writes[] = {
		{ .reg = 0, .value = 0x45 }, { .reg = 1, .value = 0x1d }, { .reg = 5, .value = 0x00 },
		{ .reg = 6, .value = 0xf0 }, { .reg = 4, .value = 0x21 },
	};
	for (const auto &w : writes)
		renderer->WriteRegister(w.reg, w.value);
	for (int frame = 0; frame < 100; frame++) {
		for (int line = 0; line < 312; line++)
			renderer->EmulateLine();
		TheConsole.Advance(20000000);
	}
	renderer->WriteRegister(4, 0x20);

	ASSERT_GE(recorder.left.size(), 32768u);
	std::vector<s16> last_second(recorder.left.end() - 32768, recorder.left.end());
	double f = strongest_frequency(last_second, host::SoundMixer::OUTPUT_RATE, 50, 3000);
	EXPECT_NEAR(f, 440.0, 4.4);
	int lo = 32767, hi = -32768;
	for (s16 x : last_second) {
		lo = std::min<int>(lo, x);
		hi = std::max<int>(hi, x);
	}
	EXPECT_GT(hi - lo, 10000);
}

TEST_F(TransportTest, SawtoothReachesTheSoundOutput)
{
	expect_sawtooth_in_the_output();
}

TEST_F(TransportTest, RendererReplacementHandsOverTheTransport)
{
	u32 ring_address = SOUND_BLOCK->mixBuffer;

	// No renderer: requests are answered with silence
	delete renderer;
	renderer = nullptr;
	EXPECT_EQ(p, nullptr);
	fill_ring(SENTINEL);
	request(0, 205);
	for (u32 i = 0; i < 205; i++)
		ASSERT_EQ(ring()[i], 0) << i;
	EXPECT_EQ(SOUND_BLOCK->mixCursor, 205u);
	advance_to_vblank();

	// A new renderer takes over the same ring, ready at once
	renderer = new DigitalRenderer;
	EXPECT_EQ(p, renderer);
	EXPECT_TRUE(renderer->ready);
	EXPECT_EQ(SOUND_BLOCK->mixBuffer, ring_address);
	EXPECT_EQ(SOUND_BLOCK->mixFlags, MIXFLAG_RUNNING);
	renderer->WriteRegister(24, 0x0f);
	for (int i = 0; i < SAMPLE_BUF_SIZE; i++)
		renderer->EmulateLine();
	// It starts settled at the silent level of volume 0, so volume 15 comes out as a step up
	request(500, 10);
	EXPECT_GT(ring()[500], LEVEL * 9 / 10);
	EXPECT_GT(ring()[500], ring()[505]);
}

// A new rate setting moves the running transport: the block, the timer and a ring of 1/12 s
// for the second processor to take up at its next vertical blank, in the same memory (which the
// second processor may still be playing)
TEST_F(TransportTest, RateSettingMovesTheTransport)
{
	Prefs faster = ThePrefs;
	faster.SIDRate = 24576;
	renderer->NewPrefs(&faster);
	EXPECT_EQ(SOUND_BLOCK->mixRate, 24576u);
	EXPECT_EQ(SOUND_BLOCK->mixTimer, 682);
	EXPECT_EQ(SOUND_BLOCK->mixBufferBytes, 4096u);
	u32 ring_address = SOUND_BLOCK->mixBuffer;
	advance_to_vblank();
	advance_to_vblank();
	EXPECT_EQ(static_cast<u16>(read_arm7(0x04000408)), static_cast<u16>(-682));
	EXPECT_EQ(read_arm7(0x0400040c), 1024u);
	EXPECT_EQ(SOUND_BLOCK->mixFlags, MIXFLAG_RUNNING);

	Prefs back = ThePrefs;
	renderer->NewPrefs(&back);
	EXPECT_EQ(SOUND_BLOCK->mixRate, 12288u);
	EXPECT_EQ(SOUND_BLOCK->mixBufferBytes, 2048u);
	EXPECT_EQ(SOUND_BLOCK->mixBuffer, ring_address);
	advance_to_vblank();
	advance_to_vblank();
	EXPECT_EQ(read_arm7(0x0400040c), 512u);
}

// After a rate change and back, the second processor's count of played samples starts again
// with the channel, so the refills land on the stretch just played and the tone comes out clean
TEST_F(TransportTest, ToneIsCleanAfterTheRateChangesTwice)
{
	for (int rate : { 24576, RATE }) {
		Prefs changed = ThePrefs;
		changed.SIDRate = rate;
		renderer->NewPrefs(&changed);
		advance_to_vblank();
		advance_to_vblank();
	}
	expect_sawtooth_in_the_output();
}

} // namespace
