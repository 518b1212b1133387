/*
 * Streams 16-bit stereo samples to a WAV file whose length is unknown until the end. Open writes a
 * 44-byte header with zero sizes, Samples appends little-endian frames in blocks, and Close seeks
 * back to put in the real sizes. The first failed write clears a flag that stops further writes
 * and makes Close return false.
 */
#include "host/wav_writer.h"

#include <string.h>

namespace host {

static void put16(u8 *p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

static void put32(u8 *p, u32 v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

static void header(u8 *h, u32 data_bytes)
{
    const u32 rate = SoundMixer::OUTPUT_RATE;
    memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);          // PCM
    put16(h + 22, 2);          // stereo
    put32(h + 24, rate);
    put32(h + 28, rate * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

bool WavWriter::Open(const std::string &path)
{
    Close();
    file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    u8 h[44];
    header(h, 0);
    frames_written = 0;
    ok = fwrite(h, 1, sizeof h, file) == sizeof h;
    return ok;
}

void WavWriter::Samples(const s16 *stereo, u32 frames)
{
    if (!file)
        return;
    u8 bytes[4 * 512];
    while (frames) {
        u32 n = frames < 512 ? frames : 512;
        for (u32 i = 0; i < 2 * n; i++)
            put16(bytes + 2 * i, (u16)stereo[i]);
        ok = ok && fwrite(bytes, 4, n, file) == n;
        frames_written += n;
        stereo += 2 * n;
        frames -= n;
    }
}

bool WavWriter::Close()
{
    if (!file)
        return ok;
    u64 data_bytes = frames_written * 4;
    u8 h[44];
    // Capped so that the header's 36 + data_bytes still fits 32 bits: 0xFFFFFFD0 + 36 is
    // 0xFFFFFFF4. The cap is a whole number of 4-byte frames.
    header(h, data_bytes > 0xFFFFFFD0u ? 0xFFFFFFD0u : (u32)data_bytes);
    ok = ok && fseek(file, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, file) == sizeof h;
    ok = fclose(file) == 0 && ok;
    file = nullptr;
    return ok;
}

}  // namespace host
