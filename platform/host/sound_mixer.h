// The ARM7's 16 sound channels and the mixer that plays them. Each channel
// steps through its samples at its own rate (one sample per
// 2 x (65536 - timer) bus cycles); the mixer samples all channels at the
// output rate and hands 16-bit stereo frames to a sink.
#pragma once

#include "nds/types.h"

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
    static constexpr u32 OUTPUT_RATE = 32768;

    void Reset(const AddressMap *memory);
    void SetSink(AudioSink *s) { sink = s; }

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
    struct Channel {
        u32 control = 0;
        u32 source = 0;
        u16 timer = 0;
        u16 repeat = 0;    // words
        u32 length = 0;    // words
        u64 start = 0;     // bus cycle of the start
    };

    // Sample index being played at cycle t, or -1 when silent.
    s64 position(const Channel &c, u64 t) const;
    s32 sample(const Channel &c, s64 index) const;
    void stop_finished(Channel &c, u64 now);
    void flush();

    const AddressMap *memory = nullptr;
    AudioSink *sink = nullptr;
    Channel channel[CHANNELS];
    u16 control = 0;
    bool powered = false;
    u64 next_output = 0;     // index of the next output frame
    s16 buffer[2 * 512];
    u32 buffered = 0;
};

}  // namespace host
