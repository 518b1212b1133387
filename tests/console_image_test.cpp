// The console image's tools and RAM disk: the header ndspack writes (fields and CRC-16), the
// image rdpack packs, and the RAM disk's paths, listing and changes on a packed fixture.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ram_disk.h"
#include "run_command.h"

namespace {

// A file that cannot be opened gives an empty vector, not an error, so callers check the size or
// know that the file exists before they index it.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a little-endian word; the caller must make sure that four bytes are there. The top byte is
// made unsigned before the shift, as a value of $80 or more would not fit a signed int.
uint32_t word(const std::vector<uint8_t> &b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// CRC-16/MODBUS, written independently of the packer's
uint16_t modbus_crc(const uint8_t *p, size_t n)
{
    // The register starts with all bits set and shifts right, so each byte enters at the low end
    // and the polynomial is used in its reflected form, A001h.
    uint16_t crc = 0xFFFF;
    while (n--) {
        crc ^= *p++;
        for (int i = 0; i < 8; i++)
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

// Each test starts from a small card tree with two files and an empty directory under games, plus
// a ROM file beside the card. Mounting is a separate call, as the header tests need no RAM disk.
class ConsoleImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One directory per test: CTest runs them in parallel
        dir = ::testing::TempDir() + "console_image_test_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Old output is removed first, so a repeated run cannot pass on files left by the last
        // one. The ROM's name has a space to take such a name through packer and lookup.
        ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir + "/card/games/empty && cd " + dir +
                          " && printf 'prefs' > card/Tevro.fpr && printf 'BBBB' > card/games/b.prg" +
                          " && printf 'AA' > card/games/a.d64 && printf 'rom' > 'Kernal ROM'")
                             .c_str()),
                  0);
    }
    // Packs the fixture card and the extra file, then mounts the image
    void Mount()
    {
        std::string command = std::string(RDPACK) + " " + dir + "/rd.img " + dir + "/card '" + dir + "/Kernal ROM'";
        ASSERT_EQ(system(command.c_str()), 0);
        // Kept in a member so that the buffer handed to the mount lives until the end of the test.
        image = read_file(dir + "/rd.img");
        ASSERT_EQ(image.size() % 4, 0u);
        ASSERT_TRUE(RamDiskMount(image.data()));
    }
    // Uses the stored size, since file data has no terminator and a grown file may have more
    // capacity than content.
    std::string Contents(int node)
    {
        const RamNode &n = RamDiskNode(node);
        return std::string(reinterpret_cast<const char *>(n.data), n.size);
    }
    std::string dir;
    std::vector<uint8_t> image;
};

TEST_F(ConsoleImageTest, PackerWritesLoadableHeaderWithItsCrc)
{
    // The ARM7 program is 2 bytes long on purpose, so that the padding to a whole word shows in
    // the header.
    ASSERT_EQ(system(("cd " + dir + " && printf '123456789' > nine && printf 'ARM9code' > a9.bin && printf 'A7' > a7.bin")
                         .c_str()),
              0);
    // A banner of the accepted size with version 1 in its first two bytes, low byte first. The
    // filler lets the copy in the image be compared byte for byte.
    std::vector<uint8_t> banner(0x840, 0xBB);
    banner[0] = 1;
    banner[1] = 0;
    std::ofstream(dir + "/banner.bin", std::ios::binary).write(reinterpret_cast<const char *>(banner.data()), banner.size());
    // Checks the helper itself against the standard check value for these nine digits before it is
    // used to judge the packer.
    EXPECT_EQ(modbus_crc(read_file(dir + "/nine").data(), 9), 0x4B37);
    // Name, ARM7 program and banner vary between the calls. Error output is dropped because two of
    // the runs are meant to fail.
    auto run_pack = [&](const std::string &out, const std::string &arm7, const std::string &banner_file) {
        return system((std::string(NDSPACK) + " " + dir + "/" + out + " TEVRO " + dir + "/a9.bin 0x02000000 " + dir +
                       "/" + arm7 + " 0x037F8000 " + dir + "/" + banner_file + " 2>/dev/null")
                          .c_str());
    };
    ASSERT_EQ(run_pack("t.nds", "a7.bin", "banner.bin"), 0);
    std::vector<uint8_t> nds = read_file(dir + "/t.nds");
    // The header takes 200h, the 8-byte ARM9 program is followed by a gap up to 400h, and the ARM7
    // program by one up to 600h, where the banner's 840h bytes end the image.
    ASSERT_EQ(nds.size(), 0x600u + 0x840);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(nds.data()), 5), "TEVRO");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&nds[0x0C]), 6), "####00");   // game and maker code
    EXPECT_EQ(word(nds, 0x20), 0x200u);        // ARM9 ROM offset
    EXPECT_EQ(word(nds, 0x24), 0x02000000u);   // entry
    EXPECT_EQ(word(nds, 0x28), 0x02000000u);   // RAM address
    EXPECT_EQ(word(nds, 0x2C), 8u);
    EXPECT_EQ(word(nds, 0x30), 0x400u);        // ARM7 at the next 200h after the ARM9 program
    EXPECT_EQ(word(nds, 0x34), 0x037F8000u);
    EXPECT_EQ(word(nds, 0x3C), 4u);            // padded to words
    EXPECT_EQ(word(nds, 0x68), 0x600u);        // banner at the next 200h after the ARM7 program
    EXPECT_EQ(word(nds, 0x80), 0x600u + 0x840);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&nds[0x200]), 8), "ARM9code");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&nds[0x400]), 2), "A7");
    EXPECT_TRUE(std::equal(banner.begin(), banner.end(), nds.begin() + 0x600));
    // The checksum covers the 15Eh bytes before it and is stored right behind them, low byte
    // first.
    EXPECT_EQ(nds[0x15E] | nds[0x15F] << 8, modbus_crc(nds.data(), 0x15E));

    // An ARM7 program of 10000h bytes must be refused at the load address where the 2-byte one was
    // accepted.
    std::vector<uint8_t> big(0x10000, 0);
    std::ofstream(dir + "/big7.bin", std::ios::binary).write(reinterpret_cast<const char *>(big.data()), big.size());
    EXPECT_NE(run_pack("u.nds", "big7.bin", "banner.bin"), 0);
    // A banner of another size or version is refused
    EXPECT_NE(run_pack("v.nds", "a7.bin", "nine"), 0);
}

// The header check of CI passes the packed image with the committed banner and names each
// fault a loader or cart menu would trip over
TEST_F(ConsoleImageTest, HeaderCheckAcceptsThePackedImageAndNamesItsFaults)
{
    ASSERT_EQ(system(("cd " + dir + " && printf 'ARM9code' > a9.bin && printf 'A7' > a7.bin").c_str()), 0);
    ASSERT_EQ(system((std::string(NDSPACK) + " " + dir + "/t.nds TEVRO " + dir + "/a9.bin 0x02000000 " + dir +
                      "/a7.bin 0x037F8000 " + BANNER)
                         .c_str()),
              0);
    const std::string check = std::string(PYTHON) + " " + HEADER_CHECK + " " + dir + "/";
    RunResult good = RunCommand(check + "t.nds");
    EXPECT_EQ(good.status, 0) << good.output;

    std::vector<uint8_t> packed = read_file(dir + "/t.nds");
    // Each case changes one byte. At 30h it turns the ARM7 offset from 400h into 404h; at 2Bh it
    // turns the ARM9 address 02000000h into 03000000h. Changes below 15Eh also break the header
    // CRC, so it is recomputed unless that is the fault wanted.
    const struct {
        const char *fault;
        size_t at;        // byte changed
        uint8_t value;
        bool fix_crc;     // header CRC made to match again
    } cases[] = {
        { .fault = "header CRC", .at = 0x00, .value = 'X', .fix_crc = false },
        { .fault = "logo CRC", .at = 0x15C, .value = 0, .fix_crc = true },
        { .fault = "game and maker code", .at = 0x0C, .value = 'A', .fix_crc = true },
        { .fault = "not aligned to 200", .at = 0x30, .value = 0x04, .fix_crc = true },
        { .fault = "banner CRC", .at = 0x600 + 0x30, .value = 0x12, .fix_crc = false },
        { .fault = "outside what the loader accepts", .at = 0x2B, .value = 0x03, .fix_crc = true },
    };
    for (const auto &c : cases) {
        // Starts from the good image again, so faults do not add up from case to case.
        std::vector<uint8_t> bad = packed;
        bad[c.at] = c.value;
        if (c.fix_crc) {
            uint16_t crc = modbus_crc(bad.data(), 0x15E);
            bad[0x15E] = static_cast<uint8_t>(crc);
            bad[0x15F] = static_cast<uint8_t>(crc >> 8);
        }
        std::ofstream(dir + "/bad.nds", std::ios::binary).write(reinterpret_cast<const char *>(bad.data()), bad.size());
        RunResult r = RunCommand(check + "bad.nds");
        EXPECT_NE(r.status, 0) << c.fault;
        // Looks for the text anywhere in the output, so further complaints by the checker do no
        // harm. The exit status alone would not show that the right fault was found.
        EXPECT_NE(r.output.find(c.fault), std::string::npos) << c.fault << ": " << r.output;
    }
}

TEST_F(ConsoleImageTest, RamDiskResolvesPathsInsideRdOnly)
{
    Mount();
    int games = RamDiskFind("/rd/games");
    ASSERT_GT(games, 0);
    EXPECT_TRUE(RamDiskNode(games).directory);
    // The file packed beside the card directory lands in the root, next to the card's own files.
    EXPECT_EQ(Contents(RamDiskFind("/rd/Kernal ROM")), "rom");
    EXPECT_EQ(RamDiskFind("/rd"), RAM_DISK_ROOT);
    EXPECT_EQ(RamDiskFind("/rd/"), RAM_DISK_ROOT);

    // From here on, paths without a leading slash start at /rd/games.
    ASSERT_EQ(RamDiskChdir("games"), 0);
    EXPECT_STREQ(RamDiskCwd(), "/rd/games");
    EXPECT_EQ(Contents(RamDiskFind("b.prg")), "BBBB");
    EXPECT_EQ(Contents(RamDiskFind("./empty/../a.d64")), "AA");
    EXPECT_EQ(Contents(RamDiskFind("../Tevro.fpr")), "prefs");
    // ".." stops at the root, so no path leaves /rd
    EXPECT_EQ(Contents(RamDiskFind("../../../Tevro.fpr")), "prefs");

    // These cover paths outside /rd, a name that merely begins with rd, a step through a file as
    // if it were a directory, and a relative name that does not exist.
    const char *missing[] = { "/Tevro.fpr", "/", "/etc/passwd", "/rdx/Tevro.fpr", "/rd/games/b.prg/x", "nothing" };
    for (const char *path : missing) {
        // Cleared first because a value left by an earlier failure would satisfy the check below.
        errno = 0;
        EXPECT_EQ(RamDiskFind(path), -1) << path;
        EXPECT_NE(errno, 0) << path;
    }
    EXPECT_EQ(RamDiskChdir("b.prg"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(RamDiskChdir(std::string(300, 'x').c_str()), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    // Neither failed change of directory may have moved the current one.
    EXPECT_STREQ(RamDiskCwd(), "/rd/games");
}

TEST_F(ConsoleImageTest, RamDiskFilesGrowAndChangeInRam)
{
    Mount();
    int prg = RamDiskFind("/rd/games/a.d64");
    // The file holds 2 bytes, so this has to enlarge its storage; size and content must stay the
    // same.
    ASSERT_TRUE(RamDiskReserve(prg, 4000));
    EXPECT_GE(RamDiskNode(prg).capacity, 4000u);
    EXPECT_EQ(Contents(prg), "AA");   // kept when moved to the heap

    int created = RamDiskCreate("/rd/games/new.prg", false);
    ASSERT_GT(created, 0);
    EXPECT_EQ(RamDiskFind("/rd/games/new.prg"), created);
    EXPECT_EQ(RamDiskCreate("/rd/games/new.prg", false), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(RamDiskCreate("/rd/nodir/x", false), -1);
    EXPECT_EQ(errno, ENOENT);

    // Renaming over a file replaces it, as a snapshot or a saved file written under a temporary name does
    EXPECT_EQ(RamDiskRename("/rd/games/new.prg", "/rd/games/b.prg"), 0);
    EXPECT_EQ(RamDiskFind("/rd/games/new.prg"), -1);
    // The node number stays with the file through a rename: the name b.prg now leads to the new
    // node, not to the one it replaced.
    EXPECT_EQ(RamDiskFind("/rd/games/b.prg"), created);
    EXPECT_EQ(RamDiskRename("/rd/games/b.prg", "/rd/moved.prg"), 0);
    EXPECT_EQ(RamDiskFind("/rd/moved.prg"), created);
    // A directory cannot move below itself, as that would cut it off from the root.
    EXPECT_EQ(RamDiskRename("/rd/games", "/rd/games/empty/inside"), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(RamDiskRename("/rd/moved.prg", "/rd/games"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(RamDiskRename("/rd/nothing", "/rd/x"), -1);
    EXPECT_EQ(errno, ENOENT);

    // An open file stays where it is
    RamDiskNode(RamDiskFind("/rd/Tevro.fpr")).open_count = 1;
    EXPECT_EQ(RamDiskRemove("/rd/Tevro.fpr"), -1);
    EXPECT_EQ(errno, EBUSY);
    // Replacing the open file by a rename is refused just like removing it, and its content must
    // survive both attempts.
    EXPECT_EQ(RamDiskRename("/rd/moved.prg", "/rd/Tevro.fpr"), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(Contents(RamDiskFind("/rd/Tevro.fpr")), "prefs");

    // The directory still holds a.d64 and empty, so it cannot go. The root is refused as well.
    EXPECT_EQ(RamDiskRemove("/rd/games"), -1);
    EXPECT_EQ(errno, ENOTEMPTY);
    EXPECT_EQ(RamDiskRemove("/rd"), -1);
    EXPECT_EQ(RamDiskRemove("/rd/games/empty"), 0);
    EXPECT_EQ(RamDiskRemove("/rd/moved.prg"), 0);
    EXPECT_EQ(RamDiskFind("/rd/moved.prg"), -1);

    std::set<std::string> names;
    int root_children = 0;
    // Passing -1 asks for the first child, and a negative result ends the walk. The separate count
    // would reveal a child listed twice, which the set would hide.
    for (int n = RamDiskNextChild(RAM_DISK_ROOT, -1); n >= 0; n = RamDiskNextChild(RAM_DISK_ROOT, n), root_children++)
        names.insert(RamDiskNode(n).name);
    EXPECT_EQ(names, (std::set<std::string>{ "Kernal ROM", "Tevro.fpr", "games" }));
    EXPECT_EQ(root_children, 3);
}

TEST_F(ConsoleImageTest, RamDiskRefusesAnImageOfAnotherKind)
{
    // The mount gets a pointer without a length, so it has to recognise a foreign image from the
    // bytes themselves.
    std::vector<uint8_t> junk(64, 0xAB);
    EXPECT_FALSE(RamDiskMount(junk.data()));
}

}  // namespace
