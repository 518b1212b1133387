// The ARM7's 16 sound channels and the mixer that plays them. Each channel
// steps through its samples at its own rate (one sample per
// 2 x (65536 - timer) bus cycles); the mixer converts every playing channel
// to the output rate with a band-limited resampler (so a channel adds nothing
// above half its own rate), mixes them and hands 16-bit stereo frames to a sink.
#pragma once

#include "nds/types.h"

typedef struct SRC_STATE_tag SRC_STATE;   // a resampler of the sample rate library

namespace host {

class AddressMap;

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // frames pairs of (left, right) samples
    virtual void Samples(const s16 *stereo, u32 frames) = 0;
};

class SoundMixer {
public:
    static constexpr int CHANNELS = 16;
    // The console's own mixing rate: the output rate unless a front end sets another
    static constexpr u32 OUTPUT_RATE = 32768;

    ~SoundMixer();
    void Reset(const AddressMap *memory);
    // Frames go to the sink at the given rate (Hz).
    void SetSink(AudioSink *s, u32 rate);
    u32 Rate() const { return rate; }

    // Channel registers: offset 0 control, 4 source, 8 timer, 10 repeat point, 12 length.
    u32 ReadChannel(int channel, u32 offset, u64 now);
    void WriteChannel(int channel, u32 offset, u32 value, unsigned bytes, u64 now);
    u16 ReadControl() const { return control; }
    void WriteControl(u16 value, u64 now);
    // Output gate: ARM7 sound power and the amplifier of power management.
    void SetPowered(bool on, u64 now);

    // Renders the output up to (not including) bus cycle t.
    void RenderTo(u64 t);

private:
    static constexpr int BLOCK = 64;   // samples the resampler takes or gives at a time

    struct Channel {
        u32 control = 0;
        u32 source = 0;
        u16 timer = 0;
        u16 repeat = 0;    // words
        u32 length = 0;    // words
        u64 start = 0;     // bus cycle of the start

        // The resampler reads the channel's samples in the order they are played
        SoundMixer *mixer = nullptr;
        SRC_STATE *resampler = nullptr;
        bool restart = true;         // started since the resampler last ran
        u64 next_frame = 0;          // output frame the resampler gives next
        u64 fed = 0;                 // samples since the start handed to the resampler
        float input[BLOCK];
        float output[BLOCK];
        int output_used = BLOCK;     // frames of output already mixed
        u64 zeros_fed = 0;           // silent samples handed to the resampler in a row
        bool resting = false;        // silence given without the resampler
    };

    // Sample index being played at cycle t, or -1 when silent.
    s64 position(const Channel &c, u64 t) const;
    // Sample index of the n-th sample played since the start, or -1 past the end.
    s64 index_of(const Channel &c, u64 n) const;
    s32 sample(const Channel &c, s64 index) const;
    void stop_finished(Channel &c, u64 now);
    // The channel's output frame next_output (played at cycle at), full scale 32768.
    double resampled(Channel &c, u64 at);
    static long feed_resampler(void *channel, float **data);
    // Whether the samples from the n-th played one on are silent for count samples.
    bool silent_from(const Channel &c, u64 n, u64 count) const;
    void flush();

    const AddressMap *memory = nullptr;
    AudioSink *sink = nullptr;
    u32 rate = OUTPUT_RATE;
    Channel channel[CHANNELS];
    u16 control = 0;
    bool powered = false;
    u64 next_output = 0;     // index of the next output frame
    u64 rendered_to = 0;     // bus cycle the output has reached
    s16 buffer[2 * 512];
    u32 buffered = 0;
};

}  // namespace host
