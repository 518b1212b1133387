#include "host/sound_mixer.h"

#include <string.h>

#include "host/address_map.h"
#include "host/clock.h"
#include "nds/sound.h"

namespace host {

void SoundMixer::Reset(const AddressMap *m)
{
    memory = m;
    sink = nullptr;
    for (Channel &c : channel)
        c = Channel();
    control = 0;
    powered = false;
    next_output = 0;
    buffered = 0;
}

static u32 bytes_per_sample(const u32 control)
{
    return (control & SOUND_FORMAT_16BIT) ? 2 : 1;
}

s64 SoundMixer::position(const Channel &c, u64 t) const
{
    if (!(c.control & SOUND_ENABLE) || t < c.start)
        return -1;
    u64 period = 2 * (65536 - (u64)c.timer);
    u64 n = (t - c.start) / period;
    u32 bps = bytes_per_sample(c.control);
    u64 loop_start = (u64)c.repeat * 4 / bps;
    u64 total = loop_start + (u64)c.length * 4 / bps;
    if (n < total)
        return (s64)n;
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
    if (!p || offset + bps > available)
        return 0;
    if (bps == 2)
        return (s16)(p[offset] | (p[offset + 1] << 8));
    return (s8)p[offset] * 256;
}

// One-shot channels clear their busy bit once their samples are played.
void SoundMixer::stop_finished(Channel &c, u64 now)
{
    if ((c.control & SOUND_ENABLE) && now >= c.start && position(c, now) < 0)
        c.control &= ~SOUND_ENABLE;
}

u32 SoundMixer::ReadChannel(int ch, u32 offset, u64 now)
{
    Channel &c = channel[ch];
    switch (offset) {
    case 0:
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

void SoundMixer::WriteChannel(int ch, u32 offset, u32 value, unsigned bytes, u64 now)
{
    RenderTo(now);
    Channel &c = channel[ch];
    stop_finished(c, now);
    switch (offset) {
    case 0: {
        bool starting = !(c.control & SOUND_ENABLE) && (value & SOUND_ENABLE);
        c.control = value;
        if (starting)
            c.start = now;
        break;
    }
    case 4:
        c.source = value & 0x07FFFFFC;
        break;
    case 8:
        c.timer = (u16)value;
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
    if (!sink) {
        next_output = (u64)(((unsigned __int128)t * OUTPUT_RATE + BUS_HZ - 1) / BUS_HZ);
        return;
    }
    bool audible = powered && (control & 0x8000);
    s64 master = control & 0x7F;
    for (;;) {
        u64 at = (u64)((unsigned __int128)next_output * BUS_HZ / OUTPUT_RATE);
        if (at >= t)
            break;
        s64 left = 0, right = 0;
        if (audible) {
            for (const Channel &c : channel) {
                s64 n = position(c, at);
                if (n < 0)
                    continue;
                s64 s = sample(c, n) * (s64)(c.control & 0x7F);
                // Balance: both sides at full level in the centre, one side fading out towards the other.
                s64 pan = (c.control >> 16) & 0x7F;
                left += s * (127 - pan < 64 ? 127 - pan : 64);
                right += s * (pan < 64 ? pan : 64);
            }
            // Volume 127 and master 127 give back the sample at full scale.
            left = left * master / (127 * 64 * 127);
            right = right * master / (127 * 64 * 127);
        }
        buffer[2 * buffered] = (s16)(left < -32768 ? -32768 : left > 32767 ? 32767 : left);
        buffer[2 * buffered + 1] = (s16)(right < -32768 ? -32768 : right > 32767 ? 32767 : right);
        buffered++;
        next_output++;
        if (buffered == 512)
            flush();
    }
    flush();
}

}  // namespace host
