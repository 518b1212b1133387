// The second processor's program on the simulated console, step by step: its set-up, the
// idle transport, refill requests from the played-sample counter, the cursor after an
// answer, the pen reports, the platform's sound request record and the sleep while the lid
// is closed. The test plays the main processor.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include <nds.h>

#include "host/console.h"

#include "arm7main.h"
#include "sleep7.h"
#include "sound7.h"

using host::TheConsole;

namespace {

// One frame of the simulated console, which brings one vertical blank, so advancing by it lets the
// second processor do its per-frame work once.
const u64 DISPLAY_FRAME_NS = host::NanosecondsFromCycles(host::FRAME_CYCLES);
// Length of one ring sample: the timer period of 1365 that offer_ring sets, with two cycles to
// each timer tick.
const u64 SAMPLE_NS = host::NanosecondsFromCycles(2 * 1365);

// Runs f as the second processor
template <typename F>
auto as_arm7(F f)
{
	// Registers are seen from the selected processor, so the switch must come before f and be
	// undone after it; the test bodies rely on the main processor being selected.
	host::Console::SelectCpu(host::ARM7);
	if constexpr (std::is_void_v<decltype(f())>) {
		f();
		host::Console::SelectCpu(host::ARM9);
	} else {
		// The result is taken before switching back, so f has to return a plain value and not
		// something that reads the register later.
		auto v = f();
		host::Console::SelectCpu(host::ARM9);
		return v;
	}
}

class CompanionTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The reset comes first, since it would wipe out what InitCompanion sets up. Virtual time
		// lets the tests compare clock readings exactly.
		TheConsole.Reset(host::ClockMode::Virtual);
		as_arm7([] { InitCompanion(); });
		// The main processor's end of the FIFO
		REG_IPC_FIFO_CR = IPC_FIFO_ENABLE | IPC_FIFO_SEND_CLEAR;
	}

	// Words the second processor has sent to the main processor
	static std::vector<u32> received()
	{
		// Drains the FIFO, so each call returns only the words that arrived since the call before.
		std::vector<u32> words;
		while (!(REG_IPC_FIFO_CR & IPC_FIFO_RECV_EMPTY))
			words.push_back(REG_IPC_FIFO_RX);
		return words;
	}

	// A ring as the main processor would set it up
	void offer_ring()
	{
		// 1024 samples of 16 bits fill the 2048 bytes given below. The vector is a member so that
		// its storage stays put while the channel plays from it.
		ring.assign(1024, 0);
		volatile SoundBlock *b = SOUND_BLOCK;
		b->mixBuffer = consoleAddress(ring.data(), 2048);
		b->mixRate = 12288;
		b->mixBufferBytes = 2048;
		b->mixFormat = 16;
		// 16777216 / 1365 is about 12291 Hz, the nearest this period comes to the mixRate of
		// 12288. mixFlags is left to the test, which sets it last, once the block is complete.
		b->mixTimer = 1365;
		b->mixCursor = b->mixCount = b->mixLastTimer = 0;
	}

	std::vector<int16_t> ring;
};

TEST_F(CompanionTest, SetUpPowersSoundAndLeavesTheTransportIdle)
{
	EXPECT_EQ(as_arm7([] { return static_cast<u16>(REG_SOUNDCNT); }), 0x807f);
	EXPECT_TRUE(as_arm7([] { return static_cast<u16>(REG_POWERCNT); }) & POWER_SOUND);
	int pm = TheConsole.ReadPowerManagement(PM_CONTROL_REG);
	EXPECT_TRUE(pm & PM_SOUND_AMP);
	EXPECT_FALSE(pm & PM_SOUND_MUTE);
	EXPECT_EQ(as_arm7([] { return static_cast<u16>(REG_DISPSTAT); }) >> 8, 80);

	// Nothing happens for sound while the main processor has not set any flag
	TheConsole.Advance(5 * DISPLAY_FRAME_NS);
	EXPECT_TRUE(received().empty());
	EXPECT_EQ(as_arm7([] { return static_cast<u32>(SCHANNEL_CR(0)); }), 0u);
	EXPECT_EQ(as_arm7([] { return static_cast<u16>(TIMER_CR(0)); }), 0);
	EXPECT_EQ(as_arm7([] { return static_cast<u16>(TIMER_CR(1)); }), 0);
}

TEST_F(CompanionTest, StartsTheRingAndRequestsWhatWasPlayed)
{
	offer_ring();
	SOUND_BLOCK->mixFlags = MIXFLAG_SET_TIMER | MIXFLAG_START;
	TheConsole.Advance(DISPLAY_FRAME_NS);
	EXPECT_EQ(SOUND_BLOCK->mixFlags, MIXFLAG_RUNNING);
	// Timer 1 cascades from timer 0 and so counts its overflows, one for each sample played.
	EXPECT_EQ(as_arm7([] { return static_cast<u16>(TIMER_CR(1)); }), TIMER_ENABLE | TIMER_CASCADE);
	EXPECT_TRUE(as_arm7([] { return static_cast<u32>(SCHANNEL_CR(0)); }) & SOUND_ENABLE);
	// The first vertical blank only starts the ring; nothing has been played yet that could be
	// asked for.
	EXPECT_TRUE(received().empty());

	// Each later vertical blank asks for the samples played since the one before
	u32 total = 0;
	// A frame lasts a little over 205 samples, so the whole count varies by one from frame to
	// frame. The running total must equal mixLastTimer, which shows that no sample is lost or
	// counted twice.
	for (int frame = 0; frame < 10; frame++) {
		TheConsole.Advance(DISPLAY_FRAME_NS);
		EXPECT_EQ(received(), std::vector<u32>{ FIFO_MIX_REQUEST });
		u32 count = SOUND_BLOCK->mixCount;
		EXPECT_GE(count, 204u);
		EXPECT_LE(count, 206u);
		total += count;
		EXPECT_EQ(SOUND_BLOCK->mixLastTimer, total);
	}
}

TEST_F(CompanionTest, PlayedSampleCounterWrapsModulo65536)
{
	offer_ring();
	SOUND_BLOCK->mixFlags = MIXFLAG_SET_TIMER;
	// Small steps stop the loop soon after the timer starts, while the counter is still at 0 or 1.
	while (SOUND_BLOCK->mixFlags & MIXFLAG_SET_TIMER)
		TheConsole.Advance(SAMPLE_NS / 8);
	auto counter = [] { return as_arm7([] { return static_cast<u16>(TIMER_DATA(1)); }); };
	ASSERT_LE(counter(), 1);
	// Quarter-sample steps cannot jump over a value, so the loop ends at exactly 170. That is less
	// than a frame's 205 samples.
	while (counter() < 170)
		TheConsole.Advance(SAMPLE_NS / 4);
	ASSERT_EQ(counter(), 170);

	// Pretends the last reading was just below the wrap: 6 samples up to 65536 and 170 after it
	// make 176. The direct call below avoids waiting for a vertical blank, which would move the
	// counter on.
	SOUND_BLOCK->mixLastTimer = 65530;
	as_arm7([] { SoundSwapAndMix(); });
	EXPECT_EQ(SOUND_BLOCK->mixCount, 176u);
	EXPECT_EQ(SOUND_BLOCK->mixLastTimer, 170u);
	EXPECT_EQ(received(), std::vector<u32>{ FIFO_MIX_REQUEST });
}

TEST_F(CompanionTest, AnswerAdvancesTheCursorWithinTheRing)
{
	// The ring size in samples is bytes / 2 for 16-bit and bytes for 8-bit. 1000 + 205 wraps to
	// 181 and 500 + 3000 goes round three times to 428, but a sum of exactly 1024 stays 1024.
	// Other FIFO words leave the cursor alone, and a ring of 0 bytes does not wrap it.
	struct Case {
		u8 format;
		u32 bytes, cursor, count, fifo_word, cursor_after;
	} cases[] = {
		{ .format = 16, .bytes = 2048, .cursor = 1000, .count = 205, .fifo_word = FIFO_MIX_DONE, .cursor_after = 181 },
		{ .format = 16, .bytes = 2048, .cursor = 819, .count = 205, .fifo_word = FIFO_MIX_DONE, .cursor_after = 1024 },
		{ .format = 16, .bytes = 2048, .cursor = 1024, .count = 205, .fifo_word = FIFO_MIX_DONE, .cursor_after = 205 },
		{ .format = 16, .bytes = 2048, .cursor = 0, .count = 176, .fifo_word = FIFO_MIX_DONE, .cursor_after = 176 },
		{ .format = 16, .bytes = 2048, .cursor = 500, .count = 3000, .fifo_word = FIFO_MIX_DONE, .cursor_after = 428 },
		{ .format = 8, .bytes = 2048, .cursor = 2000, .count = 100, .fifo_word = FIFO_MIX_DONE, .cursor_after = 52 },
		{ .format = 16, .bytes = 2048, .cursor = 1000, .count = 205, .fifo_word = 3, .cursor_after = 1000 },
		{ .format = 16, .bytes = 0, .cursor = 10, .count = 5, .fifo_word = FIFO_MIX_DONE, .cursor_after = 15 },
	};
	for (const Case &c : cases) {
		volatile SoundBlock *b = SOUND_BLOCK;
		b->mixFormat = c.format;
		b->mixBufferBytes = c.bytes;
		b->mixCursor = c.cursor;
		b->mixCount = c.count;
		// Sending the word triggers the handler at once, without advancing time, so the block must
		// be filled in before it.
		REG_IPC_FIFO_TX = c.fifo_word;
		EXPECT_EQ(b->mixCursor, c.cursor_after) << c.cursor << " + " << c.count;
	}
}

TEST_F(CompanionTest, PenChangeShowsOneFrameWithThePenUpFirst)
{
	struct Frame {
		bool down;
		int x, y;
		bool reported_down;
	} frames[] = {
		{ .down = false, .x = 0, .y = 0, .reported_down = false },
		{ .down = true, .x = 100, .y = 60, .reported_down = false },
		{ .down = true, .x = 100, .y = 60, .reported_down = true },
		{ .down = true, .x = 120, .y = 70, .reported_down = true },
		{ .down = false, .x = 0, .y = 0, .reported_down = false },
		{ .down = false, .x = 0, .y = 0, .reported_down = false },
		{ .down = true, .x = 30, .y = 150, .reported_down = false },
		{ .down = true, .x = 30, .y = 150, .reported_down = true },
	};
	// The steps share state: each expected report depends on the pen in the frame before. Moving
	// from 100 to 120 while down gives no pen-up frame, and a release is reported immediately.
	for (size_t i = 0; i < sizeof(frames) / sizeof(frames[0]); i++) {
		const Frame &f = frames[i];
		TheConsole.SetPen(f.down, f.x, f.y);
		TheConsole.Advance(DISPLAY_FRAME_NS);
		volatile TransferRegion *t = IPC;
		// The bit is active low: 0 means the pen is down.
		EXPECT_EQ((t->buttons & BIT(6)) == 0, f.reported_down) << "frame " << i;
		if (f.reported_down) {
			EXPECT_EQ(t->touchXpx, f.x) << "frame " << i;
			EXPECT_EQ(t->touchYpx, f.y) << "frame " << i;
			EXPECT_NE(t->touchX, 0) << "frame " << i;
			EXPECT_NE(t->touchY, 0) << "frame " << i;
		} else {
			EXPECT_EQ(t->touchX | t->touchY | t->touchXpx | t->touchYpx | t->touchZ1 | t->touchZ2, 0) << "frame " << i;
		}
	}
}

TEST_F(CompanionTest, SoundRequestRecordUsesOnlyFreeChannels)
{
	static int16_t samples[4][2048];
	const u32 busy_source = consoleAddress(samples[0], sizeof(samples[0]));
	as_arm7([busy_source] {
		// Channels 0-13 busy with looping sounds
		for (int ch = 0; ch < 14; ch++) {
			SCHANNEL_SOURCE(ch) = busy_source;
			// The length register counts 32-bit words, hence the division by 4.
			SCHANNEL_LENGTH(ch) = sizeof(samples[0]) / 4;
			SCHANNEL_TIMER(ch) = static_cast<u16>(-1000);
			// The control register is written last because its enable bit starts the channel with
			// the source, length and timer set above.
			SCHANNEL_CR(ch) = SOUND_ENABLE | SOUND_REPEAT | SOUND_FORMAT_16BIT | SOUND_VOL(64);
		}
	});

	static TransferSound request;
	memset(&request, 0, sizeof(request));
	// Three sounds for two free channels: the first two go to 14 and 15, and the third must be
	// dropped without taking over a busy channel.
	request.count = 3;
	for (int i = 0; i < 3; i++) {
		request.data[i].data = consoleAddress(samples[i + 1], sizeof(samples[i + 1]));
		request.data[i].len = sizeof(samples[i + 1]);
		request.data[i].rate = 8000 + 1000 * i;
		request.data[i].vol = 100;
		request.data[i].pan = 64;
		request.data[i].format = 0;
	}
	// Setting the pointer hands over the record, so it comes after all fields are filled. The
	// second processor clears it once the request is taken.
	IPC->soundData = consoleAddress(&request, sizeof(request));
	TheConsole.Advance(DISPLAY_FRAME_NS);

	EXPECT_EQ(IPC->soundData, 0u);
	EXPECT_EQ(as_arm7([] { return static_cast<u32>(SCHANNEL_SOURCE(14)); }), request.data[0].data);
	EXPECT_EQ(as_arm7([] { return static_cast<u32>(SCHANNEL_SOURCE(15)); }), request.data[1].data);
	// The timer counts up to its overflow, so it holds the negated period: 16777216 / 9000 = 1864
	// for the second sound's rate.
	EXPECT_EQ(as_arm7([] { return static_cast<u16>(SCHANNEL_TIMER(15)); }), static_cast<u16>(-(16777216 / 9000)));
	u32 control = as_arm7([] { return static_cast<u32>(SCHANNEL_CR(14)); });
	EXPECT_EQ(control, SOUND_VOL(100) | SOUND_PAN(64) | SOUND_ENABLE | SOUND_ONE_SHOT | SOUND_FORMAT_16BIT);
	for (int ch = 0; ch < 14; ch++)
		EXPECT_EQ(as_arm7([ch] { return static_cast<u32>(SCHANNEL_SOURCE(ch)); }), busy_source);
}

// Notes the second processor's sound and power while it sleeps, and opens the lid at a frame
class LidOpener : public host::FrameListener {
public:
	explicit LidOpener(u64 open_at) : open_at(open_at) {}
	void Frame(u64 frame) override
	{
		if (frame != open_at)
			return;
		host::Console::SelectCpu(host::ARM7);
		asleep_sound = REG_SOUNDCNT;
		asleep_enabled = REG_IE;
		host::Console::SelectCpu(host::ARM9);
		asleep_power = TheConsole.ReadPowerManagement(PM_CONTROL_REG);
		// Releasing KEY_LID ends the sleep, so the readings above have to be taken first.
		TheConsole.SetButtons(0);
	}
	const u64 open_at;
	// The starting values differ from those expected during sleep, so the test fails if the
	// listener never got to its frame.
	u16 asleep_sound = 0xFFFF;
	u32 asleep_enabled = 0;
	int asleep_power = -1;
};

TEST_F(CompanionTest, LidSleepFollowsTheMainProcessorAndEndsWhenTheHingeOpens)
{
	const int lit = PM_SOUND_AMP | PM_BACKLIGHT_BOTTOM | PM_BACKLIGHT_TOP;
	as_arm7([lit] { writePowerManagement(PM_CONTROL_REG, lit); });
	const u16 sound = as_arm7([] { return static_cast<u16>(REG_SOUNDCNT); });
	const u32 enabled = as_arm7([] { return static_cast<u32>(REG_IE); });

	// The lid closed while the main processor still runs, or a mark of its sleep with the lid
	// open: no sleep
	const struct { u32 buttons; u16 arm9_sleeping; } awake[] = {
		{ .buttons = KEY_LID, .arm9_sleeping = 0 },
		{ .buttons = 0, .arm9_sleeping = 1 },
	};
	for (const auto &c : awake) {
		TheConsole.SetButtons(c.buttons);
		IPC->arm9Sleeping = c.arm9_sleeping;
		u64 before = TheConsole.NowNanoseconds();
		as_arm7([] { SleepWhileLidClosed(); });
		// An unchanged clock proves that the call returned without waiting.
		EXPECT_EQ(TheConsole.NowNanoseconds(), before) << c.buttons;
	}

	// Both: silent and dark, woken only by the hinge, until the lid opens ten frames on
	LidOpener opener(TheConsole.NowNanoseconds() / host::Console::FRAME_NS + 10);
	// The listener must be in place before the call below, which returns only after Frame has
	// opened the lid. It is removed afterwards because opener is a local object.
	TheConsole.SetFrameListener(&opener);
	TheConsole.SetButtons(KEY_LID);
	IPC->arm9Sleeping = 1;
	as_arm7([] { SleepWhileLidClosed(); });
	TheConsole.SetFrameListener(nullptr);
	EXPECT_GE(TheConsole.NowNanoseconds(), opener.open_at * host::Console::FRAME_NS);
	EXPECT_EQ(opener.asleep_sound, 0);
	EXPECT_EQ(opener.asleep_enabled, IRQ_LID);
	EXPECT_EQ(opener.asleep_power, 0);
	EXPECT_EQ(as_arm7([] { return static_cast<u16>(REG_SOUNDCNT); }), sound);
	EXPECT_EQ(as_arm7([] { return static_cast<u32>(REG_IE); }), enabled);
	EXPECT_EQ(TheConsole.ReadPowerManagement(PM_CONTROL_REG), lit);
}

} // namespace
