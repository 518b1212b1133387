/*
 * Builds a PNG in memory and can write it to a file. The pixels are unpacked into rows of bytes,
 * deflated by zlib in one go and wrapped in chunks after the signature. A failed compression
 * travels as an empty vector, which WritePng turns into false before it creates a file.
 */
#include "host/png_writer.h"

#include <stdio.h>

#include <zlib.h>

namespace host {

static void put32(std::vector<u8> &out, u32 v)
{
    out.push_back((u8)(v >> 24));
    out.push_back((u8)(v >> 16));
    out.push_back((u8)(v >> 8));
    out.push_back((u8)v);
}

static void chunk(std::vector<u8> &out, const char *type, const std::vector<u8> &data)
{
    put32(out, (u32)data.size());
    // Taken after the length is written, because the CRC covers the type and the data but not the
    // length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, (u32)crc32(0, out.data() + start, (uInt)(out.size() - start)));
}

std::vector<u8> EncodePng(const u32 *rgb, int width, int height)
{
    std::vector<u8> raw;
    // One filter byte and three colour bytes per pixel in each row: 256 by 192 pixels take 192 *
    // 769 = 147648 bytes.
    raw.reserve((size_t)height * (1 + 3 * (size_t)width));
    for (int y = 0; y < height; y++) {
        raw.push_back(0);   // filter: none
        for (int x = 0; x < width; x++) {
            u32 p = rgb[(size_t)y * width + x];
            raw.push_back((u8)(p >> 16));
            raw.push_back((u8)(p >> 8));
            raw.push_back((u8)p);
        }
    }
    uLongf packed_size = compressBound((uLong)raw.size());
    std::vector<u8> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), (uLong)raw.size(), 6) != Z_OK)
        return {};
    packed.resize(packed_size);

    static const u8 SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<u8> out(SIGNATURE, SIGNATURE + 8);
    std::vector<u8> header;
    put32(header, (u32)width);
    put32(header, (u32)height);
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8 bits, RGB, deflate, no filter set, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

bool WritePng(const std::string &path, const u32 *rgb, int width, int height)
{
    std::vector<u8> data = EncodePng(rgb, width, height);
    if (data.empty())
        return false;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // Closing comes first so that it happens after a short write too; buffered bytes may also fail
    // only then.
    return fclose(f) == 0 && ok;
}

}  // namespace host
