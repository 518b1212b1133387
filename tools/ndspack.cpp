// Writes a console image (.nds): the 512-byte header, the ARM9 program at offset 200h, the
// ARM7 program and the banner (icon and titles) after it, each at a 200h-aligned offset, with
// the load addresses, sizes, the codes homebrew images carry and the header CRC-16.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

static const uint32_t HEADER_SIZE = 0x200;
static const uint32_t ARM9_ROM_OFFSET = 0x200;   // an unencrypted image loads from here
static const uint32_t ARM9_MAX = 0x3BFE00;
static const uint32_t ARM7_MAX = 0xFE00;
static const uint32_t ALIGNMENT = 0x200;      // of every part in the file
static const size_t BANNER_SIZE = 0x840;      // version 1: icon, palette, six titles

// CRC-16 of the BIOS: initial FFFFh, reflected polynomial A001h
static uint16_t crc16(const uint8_t *data, size_t bytes)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < bytes; i++) {
        // The reflected form takes the lowest bit first, which is why the register shifts right.
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// Low byte first: CF56h is stored as 56h CFh. The vector is not grown, so the bytes must already
// exist.
static void put16(std::vector<uint8_t> &out, size_t at, uint32_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

static void put32(std::vector<uint8_t> &out, size_t at, uint32_t value)
{
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

static bool read_file(const char *path, std::vector<uint8_t> &data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A 5-byte program becomes 8 bytes. The ARM7 program behind the ARM9 one thus starts on a word
    // boundary, and the sizes in the header include the padding.
    while (data.size() % 4)
        data.push_back(0);
    return true;
}

// Pads the image with zeros to the next aligned offset and returns it
static uint32_t align(std::vector<uint8_t> &image)
{
    image.resize((image.size() + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT, 0);
    return static_cast<uint32_t>(image.size());
}

int main(int argc, char **argv)
{
    if (argc != 8) {
        std::fprintf(stderr, "usage: ndspack OUTPUT TITLE ARM9.bin ARM9-ADDRESS ARM7.bin ARM7-ADDRESS BANNER.bin\n");
        return 2;
    }
    std::vector<uint8_t> arm9, arm7, banner;
    if (!read_file(argv[3], arm9) || !read_file(argv[5], arm7) || !read_file(argv[7], banner)) {
        std::fprintf(stderr, "ndspack: cannot read the programs and the banner\n");
        return 1;
    }
    if (banner.size() != BANNER_SIZE || banner[0] != 1 || banner[1] != 0) {
        std::fprintf(stderr, "ndspack: %s is no banner of version 1 (%zu bytes)\n", argv[7], banner.size());
        return 1;
    }
    if (arm9.size() > ARM9_MAX || arm7.size() > ARM7_MAX) {
        std::fprintf(stderr, "ndspack: program larger than the loader accepts (ARM9 %zu, ARM7 %zu bytes)\n",
                     arm9.size(), arm7.size());
        return 1;
    }
    uint32_t arm9_address = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
    uint32_t arm7_address = static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 0));

    std::vector<uint8_t> image(HEADER_SIZE, 0);
    image.insert(image.end(), arm9.begin(), arm9.end());
    uint32_t arm7_offset = align(image);
    image.insert(image.end(), arm7.begin(), arm7.end());
    uint32_t banner_offset = align(image);
    image.insert(image.end(), banner.begin(), banner.end());
    uint32_t total = static_cast<uint32_t>(image.size());

    std::string title(argv[2]);
    std::memcpy(image.data(), title.data(), title.size() < 12 ? title.size() : 12);
    std::memcpy(&image[0x0C], "####", 4);   // game code and maker code of homebrew
    std::memcpy(&image[0x10], "00", 2);
    uint8_t capacity = 0;
    while ((0x20000u << capacity) < total)
        capacity++;
    image[0x14] = capacity;
    put32(image, 0x20, ARM9_ROM_OFFSET);
    put32(image, 0x24, arm9_address);
    put32(image, 0x28, arm9_address);
    put32(image, 0x2C, static_cast<uint32_t>(arm9.size()));
    put32(image, 0x30, arm7_offset);
    put32(image, 0x34, arm7_address);
    put32(image, 0x38, arm7_address);
    put32(image, 0x3C, static_cast<uint32_t>(arm7.size()));
    put32(image, 0x60, 0x00586000);   // card control for normal commands
    put32(image, 0x64, 0x001808F8);   // card control for KEY1 commands
    put32(image, 0x68, banner_offset);
    put16(image, 0x6E, 0x051E);       // secure-area delay
    put32(image, 0x80, total);
    put32(image, 0x84, 0x4000);
    put16(image, 0x15C, 0xCF56);      // logo CRC the loaders check
    put16(image, 0x15E, crc16(image.data(), 0x15E));

    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "ndspack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
