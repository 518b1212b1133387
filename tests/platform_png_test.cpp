// PNG encoding: valid chunks and checksums, the pixels come back out, and
// the same picture always gives the same bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "host/png_writer.h"

namespace {

// Encodes one generated picture and takes the result apart again independently: the chunks are
// walked with this big-endian reader, their checksums recomputed with zlib, and the collected
// image data inflated and compared with the source pixel by pixel.
u32 be32(const std::vector<u8> &d, size_t at)
{
    return (u32)d[at] << 24 | (u32)d[at + 1] << 16 | (u32)d[at + 2] << 8 | d[at + 3];
}

TEST(PngTest, EncodesDecodablePicturesDeterministically)
{
    const int w = 37, h = 11;
    std::vector<u32> rgb(w * h);
    for (int i = 0; i < w * h; i++)
        rgb[i] = (u32)(i * 2654435761u) & 0xFFFFFF;
    std::vector<u8> png = host::EncodePng(rgb.data(), w, h);
    EXPECT_EQ(png, host::EncodePng(rgb.data(), w, h));

    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    std::vector<u8> idat;
    std::vector<std::string> types;
    // Each chunk is length, type, data and checksum, so it takes 12 bytes plus its data: IHDR with
    // 13 data bytes runs from 8 to 33.
    for (size_t at = 8; at + 12 <= png.size();) {
        u32 length = be32(png, at);
        std::string type(png.begin() + at + 4, png.begin() + at + 8);
        types.push_back(type);
        // The checksum covers the type and the data but not the length field.
        u32 crc = (u32)crc32(0, png.data() + at + 4, length + 4);
        EXPECT_EQ(crc, be32(png, at + 8 + length)) << type;
        if (type == "IHDR") {
            EXPECT_EQ(be32(png, at + 8), (u32)w);
            EXPECT_EQ(be32(png, at + 12), (u32)h);
        }
        if (type == "IDAT")
            idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    std::vector<u8> raw(h * (1 + 3 * w));
    uLongf size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &size, idat.data(), idat.size()), Z_OK);
    ASSERT_EQ(size, raw.size());
    for (int y = 0; y < h; y++) {
        // Filter type 0 leaves the row's bytes unchanged, which is what allows the direct
        // comparison below. A row takes 1 + 3 * 37 = 112 bytes.
        EXPECT_EQ(raw[y * (1 + 3 * w)], 0);
        for (int x = 0; x < w; x++) {
            const u8 *p = &raw[y * (1 + 3 * w) + 1 + 3 * x];
            EXPECT_EQ((u32)p[0] << 16 | p[1] << 8 | p[2], rgb[y * w + x]);
        }
    }
}

}  // namespace
