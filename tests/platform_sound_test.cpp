// The ARM7's sound channels and the mixer: playback at the channel's rate,
// looping and one-shot, PCM8 and PCM16, volume, pan and the output gate,
// the cascaded sample counter keeping pace with what has been played, and the
// band-limited resampling to the output rate (no images of the channel rate).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/console.h"
#include "nds.h"

using host::ARM7;
using host::ARM9;
using host::Console;
using host::TheConsole;

namespace {

class Capture : public host::AudioSink {
public:
    void Samples(const s16 *stereo, u32 frames) override { data.insert(data.end(), stereo, stereo + 2 * frames); }
    std::vector<s16> data;
};

u64 output_time(size_t frame, u32 rate = host::SoundMixer::OUTPUT_RATE)
{
    return (u64)((unsigned __int128)frame * host::BUS_HZ / rate);
}

// Amplitude of the frequency f (Hz) in a stretch of one output channel.
double amplitude(const std::vector<s16> &stereo, int side, size_t from, size_t frames, double rate, double f)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < frames; i++) {
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / frames);   // Hann window
        double x = stereo[2 * (from + i) + side] * w, phase = 2 * M_PI * f * i / rate;
        re += x * std::cos(phase);
        im += x * std::sin(phase);
    }
    return 4 * std::sqrt(re * re + im * im) / frames;   // a sine of amplitude A gives A
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheConsole.Reset(host::ClockMode::Virtual);
        TheConsole.SetAudioSink(&capture);
        Console::SelectCpu(ARM7);
        REG_POWERCNT |= POWER_SOUND;
        writePowerManagement(PM_CONTROL_REG, (readPowerManagement(PM_CONTROL_REG) & ~PM_SOUND_MUTE) | PM_SOUND_AMP);
        REG_SOUNDCNT = 0x807F;
        for (int i = 0; i < 1024; i++)
            ring[i] = (s16)(i * 61 - 30000);
    }
    void TearDown() override
    {
        TheConsole.SetAudioSink(nullptr);
        Console::SelectCpu(ARM9);
    }
    void start(u32 control, u16 timer, const void *data, u32 bytes)
    {
        SCHANNEL_CR(3) = 0;
        SCHANNEL_TIMER(3) = timer;
        SCHANNEL_SOURCE(3) = consoleAddress(data, bytes);
        SCHANNEL_REPEAT_POINT(3) = 0;
        SCHANNEL_LENGTH(3) = bytes / 4;
        SCHANNEL_CR(3) = SOUND_ENABLE | control;
        start_cycle = TheConsole.Now();
    }
    // Sample index the channel plays at an output frame.
    u64 index_at(size_t frame, u64 period) { return (output_time(frame) - start_cycle) / period; }
    // The resampled output follows the samples to within about one step of them, except
    // for the ringing of the band limit around a jump
    static constexpr int RING_STEPS = 40;

    Capture capture;
    s16 ring[1024];
    u64 start_cycle = 0;
};

TEST_F(SoundTest, LoopingRingPlaysAtTheChannelRateAndTheCounterKeepsPace)
{
    start(SOUND_REPEAT | SOUND_FORMAT_16BIT | SOUND_PAN(64) | SOUND_VOL(127), (u16)-1365, ring, sizeof ring);
    TIMER_DATA(0) = (u16)(-2 * 1365);
    TIMER_CR(0) = 0x80;
    TIMER_DATA(1) = 0;
    TIMER_CR(1) = 0x84;
    u64 begin = TheConsole.Now();
    Console::SelectCpu(ARM9);
    for (int step = 0; step < 50; step++) {
        TheConsole.Advance(16713000);
        Console::SelectCpu(ARM7);
        u64 played = (TheConsole.Now() - begin) / 2730;   // one sample per 2 x 1365 cycles
        EXPECT_EQ((u16)TIMER_DATA(1), (u16)played) << step;
        Console::SelectCpu(ARM9);
    }
    size_t frames = capture.data.size() / 2;
    EXPECT_NEAR((double)frames, 50 * 0.016713 * 32768, 2);
    int compared = 0;
    for (size_t f = 0; f < frames; f += 97) {
        u64 n = index_at(f, 2730) % 1024;
        if (n < RING_STEPS || n >= 1024 - RING_STEPS)
            continue;   // the ramp's jump at the loop
        compared++;
        EXPECT_NEAR(capture.data[2 * f + 1], ring[n], 2 * 61 + 8) << f;                 // right at full scale
        EXPECT_NEAR(capture.data[2 * f], ring[n] * 63 / 64, 2 * 61 + 8) << f;           // left
    }
    EXPECT_GT(compared, 200);
}

TEST_F(SoundTest, OneShotStopsAndFreesTheChannel)
{
    static s8 clip[64];
    for (int i = 0; i < 64; i++)
        clip[i] = (s8)(i * 4 - 128);
    start(SOUND_ONE_SHOT | SOUND_FORMAT_8BIT | SOUND_PAN(127) | SOUND_VOL(127), (u16)(65536 - 512), clip,
          sizeof clip);
    EXPECT_TRUE(SCHANNEL_CR(3) & SOUND_ENABLE);
    TheConsole.Advance(1000000);   // 33514 cycles: 32 of the 64 samples
    EXPECT_TRUE(SCHANNEL_CR(3) & SOUND_ENABLE);
    TheConsole.Advance(2000000);
    EXPECT_FALSE(SCHANNEL_CR(3) & SOUND_ENABLE);
    size_t frames = capture.data.size() / 2;
    for (size_t f = 0; f < frames; f++) {
        u64 n = index_at(f, 1024);
        if (n >= 64) {
            EXPECT_EQ(capture.data[2 * f + 1], 0) << f;   // played out
        } else if (n >= 8 && n < 56) {
            EXPECT_NEAR(capture.data[2 * f + 1], clip[n] * 256, 2 * 4 * 256 + 64) << f;   // panned right
        }
        EXPECT_EQ(capture.data[2 * f], 0) << f;
    }
}

TEST_F(SoundTest, VolumeMasterAndPowerGateTheOutput)
{
    start(SOUND_REPEAT | SOUND_FORMAT_16BIT | SOUND_PAN(64) | SOUND_VOL(64), (u16)-1365, ring, sizeof ring);
    TheConsole.Advance(1000000);
    size_t f = capture.data.size() / 2 - 1;
    ASSERT_LT(index_at(f, 2730) % 1024, 1024u - RING_STEPS);
    EXPECT_NEAR(capture.data[2 * f + 1], (s64)ring[index_at(f, 2730) % 1024] * 64 / 127, 2 * 31 + 8);

    struct Gate {
        u16 soundcnt;
        int pm;
        u16 power;
        bool audible;
    };
    static const Gate GATES[] = {
        {.soundcnt = 0x807F, .pm = PM_SOUND_AMP, .power = POWER_SOUND, .audible = true},
        {.soundcnt = 0x007F, .pm = PM_SOUND_AMP, .power = POWER_SOUND, .audible = false}, // master disabled
        {.soundcnt = 0x8000, .pm = PM_SOUND_AMP, .power = POWER_SOUND, .audible = false}, // master volume 0
        {.soundcnt = 0x807F, .pm = PM_SOUND_AMP | PM_SOUND_MUTE, .power = POWER_SOUND, .audible = false}, // muted
        {.soundcnt = 0x807F, .pm = 0, .power = POWER_SOUND, .audible = false}, // amplifier off
        {.soundcnt = 0x807F, .pm = PM_SOUND_AMP, .power = 0, .audible = false}, // sound power off
    };
    for (const Gate &g : GATES) {
        REG_SOUNDCNT = g.soundcnt;
        writePowerManagement(PM_CONTROL_REG, g.pm);
        REG_POWERCNT = g.power;
        size_t from = capture.data.size();
        TheConsole.Advance(1000000);
        bool any = false;
        for (size_t i = from; i < capture.data.size(); i++)
            any |= capture.data[i] != 0;
        EXPECT_EQ(any, g.audible) << g.soundcnt << " " << g.pm << " " << g.power;
    }
}

// A tone at the ring's rate, as the emulator plays it: at any output rate the tone comes out
// at its own frequency and level, and nothing of it returns mirrored about the channel rate.
TEST_F(SoundTest, ChannelIsResampledWithoutImages)
{
    const double channel_rate = (double)host::BUS_HZ / 2730;
    const double tone = channel_rate * 85 / 1024;   // 85 periods in the ring: about 1019 Hz
    for (int i = 0; i < 1024; i++)
        ring[i] = (s16)std::lround(16000 * std::sin(2 * M_PI * 85 * i / 1024));
    for (u32 rate : {32768u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        capture.data.clear();
        TheConsole.SetAudioSink(&capture, rate);
        start(SOUND_REPEAT | SOUND_FORMAT_16BIT | SOUND_PAN(127) | SOUND_VOL(127), (u16)-1365, ring, sizeof ring);
        TheConsole.Advance(500000000);
        size_t frames = capture.data.size() / 2;
        EXPECT_NEAR((double)frames, 0.5 * rate, 2);
        size_t window = rate / 4, from = frames - window;
        EXPECT_NEAR(amplitude(capture.data, 1, from, window, rate, tone), 16000, 160);
        // The first images of a stepped playback: channel rate minus and plus the tone
        for (double image : {channel_rate - tone, channel_rate + tone, 2 * channel_rate - tone}) {
            if (image < rate / 2.0) {
                EXPECT_LT(amplitude(capture.data, 1, from, window, rate, image), 16000 * 1e-4) << image;
            }
        }
    }
}

TEST_F(SoundTest, SourceOutsideAnyRegisteredBlockIsSilent)
{
    SCHANNEL_TIMER(3) = (u16)-1365;
    SCHANNEL_SOURCE(3) = 0x02300000;
    SCHANNEL_LENGTH(3) = 256;
    SCHANNEL_CR(3) = SOUND_ENABLE | SOUND_REPEAT | SOUND_FORMAT_16BIT | SOUND_VOL(127);
    TheConsole.Advance(1000000);
    for (s16 s : capture.data)
        ASSERT_EQ(s, 0);
}

}  // namespace
