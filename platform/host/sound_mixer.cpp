// The ARM7's sound channels: registers, playback positions, band-limited resampling and mixing.
#include "host/sound_mixer.h"

#include <samplerate.h>
#include <string.h>

#include <cmath>

#include "host/address_map.h"
#include "host/clock.h"
#include "nds/sound.h"

namespace host {

SoundMixer::~SoundMixer()
{
    for (Channel &c : channel)
        if (c.resampler)
            src_delete(c.resampler);
}

void SoundMixer::Reset(const AddressMap *m)
{
    memory = m;
    sink = nullptr;
    rate = OUTPUT_RATE;
    for (Channel &c : channel) {
        // The library's resampler outlives the reset: its handle is taken out before the fields
        // are overwritten and put back after. The fresh channel's restart flag then has it cleared
        // before its next use.
        SRC_STATE *resampler = c.resampler;
        c = Channel();
        c.mixer = this;
        c.resampler = resampler;
    }
    control = 0;
    powered = false;
    next_output = 0;
    rendered_to = 0;
    buffered = 0;
}

void SoundMixer::SetSink(AudioSink *s, u32 r)
{
    sink = s;
    rate = r;
    // Rounded up to the first frame that does not lie before rendered_to, so a change of rate
    // repeats no time already rendered. The 128-bit product cannot overflow.
    next_output = (u64)(((unsigned __int128)rendered_to * rate + BUS_HZ - 1) / BUS_HZ);
}

static u32 bytes_per_sample(const u32 control)
{
    return (control & SOUND_FORMAT_16BIT) ? 2 : 1;
}

s64 SoundMixer::position(const Channel &c, u64 t) const
{
    if (!(c.control & SOUND_ENABLE) || t < c.start)
        return -1;
    // Timer 65024, for example, gives 2 x 512 = 1024 bus cycles for each sample.
    u64 period = 2 * (65536 - (u64)c.timer);
    return index_of(c, (t - c.start) / period);
}

s64 SoundMixer::index_of(const Channel &c, u64 n) const
{
    u32 bps = bytes_per_sample(c.control);
    // Repeat and length count 4-byte words. With 16-bit samples, repeat 2 and length 6 give a loop
    // start of 4 and a total of 16, so n = 17 plays sample 4 + 1 % 12 = 5.
    u64 loop_start = (u64)c.repeat * 4 / bps;
    u64 total = loop_start + (u64)c.length * 4 / bps;
    if (n < total)
        return (s64)n;
    // A loop of length 0 would divide by zero; it counts as ended instead.
    if ((c.control & SOUND_REPEAT) && total > loop_start)
        return (s64)(loop_start + (n - total) % (total - loop_start));
    return -1;
}

s32 SoundMixer::sample(const Channel &c, s64 index) const
{
    u32 bps = bytes_per_sample(c.control);
    u32 available = 0;
    const u8 *p = (const u8 *)memory->HostRange(c.source, &available);
    u64 offset = (u64)index * bps;
    // A sample outside the memory found for the source plays as silence.
    if (!p || offset + bps > available)
        return 0;
    if (bps == 2)
        return (s16)(p[offset] | (p[offset + 1] << 8));
    // Scaled up to the 16-bit range, so that -128 becomes -32768 and both formats mix alike.
    return (s8)p[offset] * 256;
}

// One-shot channels clear their busy bit once their samples are played.
void SoundMixer::stop_finished(Channel &c, u64 now)
{
    // position also gives -1 before the start, so the time is checked first to keep a channel from
    // being stopped too early.
    if ((c.control & SOUND_ENABLE) && now >= c.start && position(c, now) < 0)
        c.control &= ~SOUND_ENABLE;
}

u32 SoundMixer::ReadChannel(int ch, u32 offset, u64 now)
{
    Channel &c = channel[ch];
    switch (offset) {
    case 0:
        // The end of the sound must be rendered before the busy bit goes, because position reports
        // a channel without that bit as silent.
        RenderTo(now);
        stop_finished(c, now);
        return c.control;
    case 4:
        return c.source;
    case 8:
        return c.timer;
    case 10:
        return c.repeat;
    case 12:
        return c.length;
    }
    return 0;
}

// Callback through which the resampler pulls its input. It hands over a full block even past the
// end of a one-shot sound, filled up with zeros, and counts the trailing run of zeros that lets
// resampled rest.
long SoundMixer::feed_resampler(void *channel, float **data)
{
    Channel &c = *(Channel *)channel;
    for (int i = 0; i < BLOCK; i++) {
        s64 index = c.mixer->index_of(c, c.fed + i);
        c.input[i] = index < 0 ? 0.0f : c.mixer->sample(c, index) / 32768.0f;
        c.zeros_fed = c.input[i] == 0.0f ? c.zeros_fed + 1 : 0;
    }
    c.fed += BLOCK;
    *data = c.input;
    return BLOCK;
}

bool SoundMixer::silent_from(const Channel &c, u64 n, u64 count) const
{
    for (u64 i = 0; i < count; i++) {
        s64 index = index_of(c, n + i);
        if (index >= 0 && sample(c, index) != 0)
            return false;
    }
    return true;
}

// Each call uses up one frame of the output block, so it may be called only once per channel and
// output frame.
double SoundMixer::resampled(Channel &c, u64 at)
{
    u64 period = 2 * (65536 - (u64)c.timer);
    // After a start, or a stretch without output, the resampler starts afresh at the
    // sample being played, with no history
    if (c.restart || next_output != c.next_frame) {
        if (c.resampler) {
            src_reset(c.resampler);
        } else {
            int error = 0;
            c.resampler = src_callback_new(feed_resampler, SRC_SINC_MEDIUM_QUALITY, 1, &error, &c);
            if (!c.resampler)
                return 0;
        }
        // Input goes on from the sample due at this cycle; marking the output block as used up
        // drops frames left from before the restart.
        c.fed = (at - c.start) / period;
        c.output_used = BLOCK;
        c.restart = false;
        c.resting = false;
        c.zeros_fed = 0;
    }
    c.next_frame = next_output + 1;
    if (c.output_used == BLOCK) {
        // Output rate divided by the channel's rate: a channel at half the output rate has ratio
        // 2, and a block of 64 frames takes about 32 samples.
        double ratio = (double)rate * period / BUS_HZ;
        // Long silent, the resampler holds nothing but silence: silence goes on without it (a
        // silent channel then costs next to nothing), and it starts afresh at the next sound
        constexpr u64 SETTLED = 16 * BLOCK;
        u64 playing = (at - c.start) / period;
        // The look-ahead covers the samples this block spans and two more, so a sound that begins
        // within the block wakes the resampler in time.
        if (c.zeros_fed >= SETTLED && silent_from(c, playing, (u64)(BLOCK / ratio) + 2)) {
            memset(c.output, 0, sizeof c.output);
            c.resting = true;
        } else {
            if (c.resting) {
                src_reset(c.resampler);
                // Nothing was fed during the rest, so the read position has to catch up with the
                // playback position.
                c.fed = playing;
                c.resting = false;
            }
            if (src_callback_read(c.resampler, ratio, BLOCK, c.output) != BLOCK)
                memset(c.output, 0, sizeof c.output);
        }
        c.output_used = 0;
    }
    return c.output[c.output_used++] * 32768.0;
}

void SoundMixer::WriteChannel(int ch, u32 offset, u32 value, unsigned bytes, u64 now)
{
    // Output up to now is rendered with the old register values before any of them changes.
    RenderTo(now);
    Channel &c = channel[ch];
    // A one-shot sound that has run out must lose its busy bit here, or writing the enable bit
    // again would not count as a start.
    stop_finished(c, now);
    switch (offset) {
    case 0: {
        // Only the change from stopped to enabled starts the sound; a new volume or pan written to
        // a playing channel keeps its position.
        bool starting = !(c.control & SOUND_ENABLE) && (value & SOUND_ENABLE);
        c.control = value;
        if (starting) {
            c.start = now;
            c.restart = true;
        }
        break;
    }
    case 4:
        c.source = value & 0x07FFFFFC;
        break;
    case 8:
        c.timer = (u16)value;
        // A 32-bit write covers the repeat register at offset 10 as well.
        if (bytes == 4)
            c.repeat = (u16)(value >> 16);
        break;
    case 10:
        c.repeat = (u16)value;
        break;
    case 12:
        c.length = value & 0x3FFFFF;
        break;
    }
}

void SoundMixer::WriteControl(u16 value, u64 now)
{
    RenderTo(now);
    control = value;
}

void SoundMixer::SetPowered(bool on, u64 now)
{
    RenderTo(now);
    powered = on;
}

void SoundMixer::flush()
{
    if (buffered && sink)
        sink->Samples(buffer, buffered);
    buffered = 0;
}

void SoundMixer::RenderTo(u64 t)
{
    if (t > rendered_to)
        rendered_to = t;
    if (!sink) {
        // Without a sink the frames are skipped, not queued. The jump in next_output makes each
        // resampler start afresh later.
        next_output = (u64)(((unsigned __int128)t * rate + BUS_HZ - 1) / BUS_HZ);
        return;
    }
    bool audible = powered && (control & 0x8000);
    s64 master = control & 0x7F;
    for (;;) {
        u64 at = (u64)((unsigned __int128)next_output * BUS_HZ / rate);
        if (at >= t)
            break;
        s64 left = 0, right = 0;
        for (Channel &c : channel) {
            if (position(c, at) < 0)
                continue;
            // A playing channel's resampler runs on whether or not the output is audible
            s64 s = std::llround(resampled(c, at) * (c.control & 0x7F));
            if (audible) {
                // Balance: both sides at full level in the centre, one side fading out towards the other.
                s64 pan = (c.control >> 16) & 0x7F;
                // Pan 0 gives weights 64 and 0, pan 32 gives 64 and 32, and pan 127 gives 0 and
                // 64.
                left += s * (127 - pan < 64 ? 127 - pan : 64);
                right += s * (pan < 64 ? pan : 64);
            }
        }
        // Volume 127 and master 127 give back the sample at full scale.
        left = left * master / (127 * 64 * 127);
        right = right * master / (127 * 64 * 127);
        // Several loud channels can add up beyond 16 bits, so the sum is clamped instead of
        // wrapping round.
        buffer[2 * buffered] = (s16)(left < -32768 ? -32768 : left > 32767 ? 32767 : left);
        buffer[2 * buffered + 1] = (s16)(right < -32768 ? -32768 : right > 32767 ? 32767 : right);
        buffered++;
        next_output++;
        // The buffer holds 512 frames and must be emptied before the next one is stored.
        if (buffered == 512)
            flush();
    }
    flush();
}

}  // namespace host
