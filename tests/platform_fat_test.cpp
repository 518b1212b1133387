// The card's FAT file system against volumes made and checked by the Debian tools (mkfs.fat,
// fsck.fat, mtools): files written here read back identically there and the reverse, long
// names with their aliases, fragmented and full volumes, delete and rename, and a replace
// interrupted at every sector write.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/fat_clock.h"
#include "common/fat_volume.h"
#include "read_file.h"
#include "run_command.h"

using common::FatVolume;

namespace {

// An image file held in memory; writes fail from the chosen one on, as after a power cut.
class ImageDevice : public common::SectorDevice {
public:
    explicit ImageDevice(std::vector<u8> bytes) : image(std::move(bytes)) {}
    bool ReadSectors(u32 sector, u32 count, void *buffer) override
    {
        if ((sector + count) * common::SECTOR_SIZE > image.size())
            return false;
        memcpy(buffer, &image[sector * common::SECTOR_SIZE], count * common::SECTOR_SIZE);
        return true;
    }
    // Counts sector by sector, so a cut can fall inside one request: with fail_from 2 and writes
    // 0, a request for four sectors stores two and then fails. The failing sector is not counted,
    // so writes stays at the limit and later requests fail too.
    bool WriteSectors(u32 sector, u32 count, const void *buffer) override
    {
        if ((sector + count) * common::SECTOR_SIZE > image.size())
            return false;
        for (u32 i = 0; i < count; i++, writes++) {
            if (writes >= fail_from)
                return false;
            memcpy(&image[(sector + i) * common::SECTOR_SIZE], static_cast<const u8 *>(buffer) + i * common::SECTOR_SIZE,
                   common::SECTOR_SIZE);
        }
        return true;
    }
    std::vector<u8> image;
    // Sectors stored since the count was last set to 0; tests reset it to measure one operation or
    // to place a cut within it.
    u32 writes = 0;
    u32 fail_from = ~0u;
};

// The assignment in front goes into the command's environment and makes mtools skip most of its
// own checks of the image.
RunResult run(const std::string &command)
{
    return RunCommand("MTOOLS_SKIP_CHECK=1 " + command);
}

std::vector<u8> read_bytes(const std::string &path)
{
    std::string bytes = read_file(path);
    return std::vector<u8>(bytes.begin(), bytes.end());
}

// The temporary stream is closed at the end of the statement, so a tool run next finds the whole
// file. An earlier file of that name is replaced.
void write_file(const std::string &path, const std::vector<u8> &bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The same size and seed give the same bytes again, so tests compute expected contents anew
// instead of keeping them. Bits 16 to 23 are taken because the low bits of such a generator repeat
// quickly. With seed 1 the first state is 1103527590, which shifted by 16 is 16838 and as a byte
// 198.
std::vector<u8> pattern(size_t size, u32 seed)
{
    std::vector<u8> bytes(size);
    for (size_t i = 0; i < size; i++) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<u8>(seed >> 16);
    }
    return bytes;
}

struct Format {
    const char *name;
    int fat;
    int kilobytes;
    int cluster_sectors;
};

// The FAT type follows from the cluster count, with limits at 4,085 and 65,525. 1440 KB in
// 512-byte clusters give fewer than 2,880, 16 MB in 2 KB clusters fewer than 8,192, and 34 MB in
// 512-byte clusters up to 69,632 less the FATs. A changed size or cluster can therefore cross into
// another type.
const Format FORMATS[] = {
    { .name = "FAT12", .fat = 12, .kilobytes = 1440, .cluster_sectors = 1 },
    { .name = "FAT16", .fat = 16, .kilobytes = 16384, .cluster_sectors = 4 },
    { .name = "FAT32", .fat = 32, .kilobytes = 34816, .cluster_sectors = 1 },
};

// The volume under test works on the image in memory, the Linux tools on the image file. save()
// carries the first to the second and load() the second to the first, so a test calls save()
// before it asks a tool about its own changes, and load() after a tool has changed the card. Each
// test has a directory and an image of its own.
class FatTest : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override
    {
        // mkdtemp() replaces the X's in place, so this must be a writable array.
        char pattern_dir[] = "/tmp/fat_test.XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern_dir));
        dir = pattern_dir;
        image_path = dir + "/card.img";
        const Format &f = GetParam();
        // -C creates the image file with the given number of kilobytes, -F sets the FAT type and
        // -s the sectors per cluster. load() then checks that the volume recognises that type.
        RunResult made = run("mkfs.fat -C -F " + std::to_string(f.fat) + " -s " + std::to_string(f.cluster_sectors) +
                           " -n TEVRO " + image_path + " " + std::to_string(f.kilobytes));
        ASSERT_EQ(made.status, 0) << "mkfs.fat from dosfstools is needed (tools/setup.sh installs it): " << made.output;
        ASSERT_EQ(run("which mcopy").status, 0) << "mtools is needed (tools/setup.sh installs it)";
        load();
    }
    void TearDown() override { run("rm -rf " + dir); }

    // The image file into the device, mounted
    void load()
    {
        // The old device is gone after this, with whatever was not saved, so the volume must be
        // mounted anew before its next use.
        device.reset(new ImageDevice(read_bytes(image_path)));
        ASSERT_TRUE(volume.Mount(device.get()));
        ASSERT_EQ(volume.Type(), GetParam().fat);
    }
    // Takes what the volume has passed on to the device; data it still holds back does not get
    // into the file.
    void save() { write_file(image_path, device->image); }

    // -i names the image as the tool's drive, which the arguments then call "::". A failure is
    // recorded but the output is still returned, and the test goes on.
    std::string mtools(const std::string &tool, const std::string &arguments)
    {
        RunResult c = run(tool + " -i " + image_path + " " + arguments);
        EXPECT_EQ(c.status, 0) << tool << " " << arguments << ": " << c.output;
        return c.output;
    }
    // -o overwrites a file of that name without asking, and the quotes keep card names with spaces
    // in one piece.
    void mtools_put(const std::string &card_path, const std::vector<u8> &bytes)
    {
        write_file(dir + "/put", bytes);
        mtools("mcopy", "-o " + dir + "/put '::" + card_path + "'");
    }
    // The last copy is removed first, so that a failed mcopy cannot pass off the bytes of an
    // earlier call as its own.
    std::vector<u8> mtools_get(const std::string &card_path)
    {
        run("rm -f " + dir + "/got");
        mtools("mcopy", "'::" + card_path + "' " + dir + "/got");
        return read_bytes(dir + "/got");
    }
    // With -n the checker changes nothing on the image; a status other than 0 means that it found
    // errors.
    void expect_clean_volume()
    {
        RunResult c = run("fsck.fat -n " + image_path);
        EXPECT_EQ(c.status, 0) << c.output;
    }

    // What fsck.fat finds on the saved image beyond what an interruption may leave: unreachable
    // clusters, the second FAT behind the first, and the free count of FAT32 marked unknown
    std::string interruption_problems(const std::vector<std::string> &also_benign = {})
    {
        RunResult check = run("fsck.fat -n " + image_path);
        std::string problems;
        // Takes the output line by line. A last line without a newline ends where the text ends,
        // and end + 1 then stops the loop.
        for (size_t at = 0, end; at < check.output.size(); at = end + 1) {
            end = check.output.find('\n', at);
            if (end == std::string::npos)
                end = check.output.size();
            std::string line = check.output.substr(at, end - at);
            static const char *const BENIGN[] = { "fsck.fat", "Checking", "Leaving", "unused clusters", "files,",
                                                  "FATs differ but appear to be intact", "Using first FAT",
                                                  "Free cluster summary uninitialized" };
            // Parts of lines are compared, since the paths and numbers around them vary. One match
            // excuses a line; the others are returned, so an empty string means that nothing
            // unexpected was found.
            bool benign = line.empty();
            for (const char *text : BENIGN)
                benign |= line.find(text) != std::string::npos;
            for (const std::string &text : also_benign)
                benign |= line.find(text) != std::string::npos;
            if (!benign)
                problems += line + "\n";
        }
        return problems;
    }

    // The default chunk does not line up with sectors, so partial sectors and cluster crossings
    // are exercised. An empty vector makes an empty file. A short write ends the loop, but the
    // file is still closed, because Close() stands before ok in the return.
    bool put(const std::string &path, const std::vector<u8> &bytes, u32 chunk = 1000)
    {
        int file = volume.Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        if (file < 0)
            return false;
        bool ok = true;
        for (size_t at = 0; at < bytes.size() && ok; at += chunk) {
            u32 n = static_cast<u32>(std::min<size_t>(chunk, bytes.size() - at));
            ok = volume.Write(file, bytes.data() + at, n) == static_cast<int>(n);
        }
        return volume.Close(file) == 0 && ok;
    }
    // Chunks of 777 bytes make reads start and end inside sectors. The loop ends both at the end
    // of the file and on an error, so n is checked afterwards: 0 is the end.
    std::vector<u8> get(const std::string &path, u32 chunk = 777)
    {
        std::vector<u8> bytes;
        int file = volume.Open(path.c_str(), O_RDONLY);
        EXPECT_GE(file, 0) << path << ": " << strerror(errno);
        if (file < 0)
            return bytes;
        std::vector<u8> buffer(chunk);
        int n;
        while ((n = volume.Read(file, buffer.data(), chunk)) > 0)
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
        EXPECT_EQ(n, 0);
        volume.Close(file);
        return bytes;
    }
    // Directories get a trailing slash, so an entry of the wrong kind fails a comparison. The set
    // makes the order of the entries irrelevant.
    std::set<std::string> list(const std::string &path)
    {
        std::set<std::string> names;
        common::FatDirectory d;
        EXPECT_EQ(volume.OpenDirectory(path.c_str(), &d), 0) << path;
        char name[256];
        struct stat st;
        while (volume.NextEntry(&d, name, &st) == 0)
            names.insert(std::string(name) + (S_ISDIR(st.st_mode) ? "/" : ""));
        return names;
    }

    std::string dir, image_path;
    // Declared before the volume and so destroyed after it: the device still exists while the
    // volume is taken down.
    std::unique_ptr<ImageDevice> device;
    FatVolume volume;
};

TEST_P(FatTest, FilesWrittenByEitherSideReadBackIdentically)
{
    const u32 cluster = volume.ClusterBytes();
    // The sizes cover a chain that ends inside a cluster, a file smaller than a sector and one
    // that fills its last cluster exactly.
    std::vector<u8> big = pattern(30 * cluster + 123, 1), small = pattern(300, 2), exact = pattern(2 * cluster, 3);
    mtools("mmd", "::/64prgs");
    mtools_put("/64prgs/A game with a long name.d64", big);
    mtools_put("/README.TXT", small);
    mtools_put("/two.bin", exact);
    load();
    EXPECT_EQ(get("/64prgs/A game with a long name.d64"), big);
    EXPECT_EQ(get("/64PRGS/a GAME with A LONG name.D64"), big) << "names match in any case";
    // The alias leaves out the spaces, takes the first six characters in upper case and adds ~1.
    EXPECT_EQ(get("/64prgs/AGAMEW~1.D64"), big) << "and by their alias";
    EXPECT_EQ(get("/readme.txt"), small);
    EXPECT_EQ(get("/two.bin"), exact);
    EXPECT_EQ(list("/"), (std::set<std::string>{ "./", "../", "64prgs/", "README.TXT", "two.bin" }));

    ASSERT_EQ(volume.MakeDirectory("/tevro"), 0);
    ASSERT_EQ(volume.MakeDirectory("/tevro/saves"), 0);
    ASSERT_TRUE(put("/tevro/Tevro.fpr", small, 7));
    ASSERT_TRUE(put("/tevro/notes.txt", exact, 512));
    ASSERT_TRUE(put("/tevro/saves/Snapshot of the game.fss", big, 4096));
    std::vector<std::string> many;
    // Names of 20 or 21 characters take two long-name slots and a short entry, so 40 files need
    // 120 slots or 3,840 bytes, against clusters of 512 or 2,048. Number 0 is an empty file.
    for (int i = 0; i < 40; i++) {   // more slots than one cluster of the directory holds
        many.push_back("/tevro/saves/Program number " + std::to_string(i) + ".prg");
        ASSERT_TRUE(put(many.back(), pattern(static_cast<size_t>(i * 37), static_cast<u32>(i)))) << many.back();
    }
    ASSERT_EQ(volume.Write(-1, "x", 1), -1);
    save();
    expect_clean_volume();
    EXPECT_EQ(mtools_get("/tevro/Tevro.fpr"), small);
    EXPECT_EQ(mtools_get("/tevro/notes.txt"), exact);
    EXPECT_EQ(mtools_get("/tevro/saves/Snapshot of the game.fss"), big);
    EXPECT_EQ(mtools_get("/tevro/saves/SNAPSH~1.FSS"), big);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(mtools_get(many[static_cast<size_t>(i)]), pattern(static_cast<size_t>(i * 37), static_cast<u32>(i)));
    std::string listing = mtools("mdir", "::/tevro");
    EXPECT_NE(listing.find("Tevro.fpr"), std::string::npos) << listing;
    EXPECT_NE(listing.find("notes    txt"), std::string::npos) << "a lower-case 8.3 name needs no long name: " << listing;
    EXPECT_NE(listing.find("saves"), std::string::npos) << listing;
}

TEST_P(FatTest, FragmentedFilesBothWays)
{
    const u32 cluster = volume.ClusterBytes();
    for (int i = 0; i < 24; i++)
        mtools_put("/f" + std::to_string(i), pattern(cluster, static_cast<u32>(i)));
    // Removing the even numbers leaves twelve separate holes of one cluster each, while theirs.bin
    // needs 21 clusters.
    for (int i = 0; i < 24; i += 2)
        mtools("mdel", "::/f" + std::to_string(i));
    std::vector<u8> theirs = pattern(20 * cluster + 5, 7);
    mtools_put("/theirs.bin", theirs);   // fills the holes first, then runs on
    // Files 1, 5 and so on to 21 go, which opens six holes; ours.bin needs ten clusters and cannot
    // fit in them alone. Files 3, 7 and so on to 23 stay, to show that nothing was written over
    // them.
    for (int i = 1; i < 24; i += 4)
        mtools("mdel", "::/f" + std::to_string(i));
    load();
    EXPECT_EQ(get("/theirs.bin"), theirs);
    std::vector<u8> ours = pattern(9 * cluster + 77, 8);
    ASSERT_TRUE(put("/ours.bin", ours, 3 * cluster + 1));
    for (int i = 3; i < 24; i += 4)
        EXPECT_EQ(get("/f" + std::to_string(i)), pattern(cluster, static_cast<u32>(i)));
    save();
    expect_clean_volume();
    EXPECT_EQ(mtools_get("/ours.bin"), ours);
    EXPECT_EQ(mtools_get("/theirs.bin"), theirs);
}

TEST_P(FatTest, SeekReadAndOverwriteInPlace)
{
    std::vector<u8> data = pattern(5000, 4);
    ASSERT_TRUE(put("/image.d64", data));
    int file = volume.Open("/image.d64", O_RDWR);
    ASSERT_GE(file, 0);
    std::vector<u8> patch = pattern(600, 5);
    EXPECT_EQ(volume.Seek(file, 1000, SEEK_SET), 1000);
    EXPECT_EQ(volume.Write(file, patch.data(), 600), 600);
    std::copy(patch.begin(), patch.end(), data.begin() + 1000);
    // Ten bytes before the end of 5000, so the read of 20 below must come back short with 10.
    EXPECT_EQ(volume.Seek(file, -10, SEEK_END), 4990);
    u8 tail[20];
    EXPECT_EQ(volume.Read(file, tail, 20), 10);
    EXPECT_EQ(std::vector<u8>(tail, tail + 10), std::vector<u8>(data.end() - 10, data.end()));
    EXPECT_EQ(volume.Seek(file, 6000, SEEK_SET), 6000);   // a gap reads as zeros
    EXPECT_EQ(volume.Write(file, "end", 3), 3);
    // The expected copy gets the same gap: zeros from 5000 to 5999, then three bytes, 6003 in all.
    data.resize(6000, 0);
    data.insert(data.end(), { 'e', 'n', 'd' });
    struct stat st;
    ASSERT_EQ(volume.FileStat(file, &st), 0);
    EXPECT_EQ(st.st_size, 6003);
    EXPECT_EQ(volume.Seek(file, -1, SEEK_SET), -1);
    EXPECT_EQ(volume.Close(file), 0);
    EXPECT_EQ(get("/image.d64"), data);
    // There is no Seek() here: O_APPEND alone must put the byte behind the 6003 already there.
    int append = volume.Open("/image.d64", O_WRONLY | O_APPEND);
    EXPECT_EQ(volume.Write(append, "!", 1), 1);
    EXPECT_EQ(volume.Close(append), 0);
    data.push_back('!');
    save();
    expect_clean_volume();
    EXPECT_EQ(mtools_get("/image.d64"), data);
}

TEST_P(FatTest, FullVolumeRefusesTheRestAndRecovers)
{
    // As many bytes as the whole volume has, FATs and directory included, so the file cannot fit.
    std::vector<u8> filler = pattern(GetParam().kilobytes * 1024, 9);
    int file = volume.Open("/filler.bin", O_WRONLY | O_CREAT);
    ASSERT_GE(file, 0);
    u32 written = 0;
    int n;
    while ((n = volume.Write(file, filler.data() + written, 64 * 1024)) == 64 * 1024)
        written += 64 * 1024;
    EXPECT_EQ(errno, ENOSPC);
    // The last write may have stored part of its 64 KB before the space ran out. Those bytes
    // belong to the file and are compared below.
    if (n > 0)
        written += static_cast<u32>(n);
    // Running out of space must leave the file closable, and after that its number is refused.
    EXPECT_EQ(volume.Close(file), 0);
    EXPECT_EQ(volume.Write(file, "x", 1), -1);
    EXPECT_FALSE(put("/more.bin", pattern(10000, 1)));
    EXPECT_EQ(errno, ENOSPC);
    save();
    expect_clean_volume();
    std::vector<u8> expected(filler.begin(), filler.begin() + written);
    EXPECT_EQ(mtools_get("/filler.bin"), expected);
    // The removal has to give the clusters back. put() opens with O_TRUNC, so whatever the refused
    // attempt left under this name does not matter.
    ASSERT_EQ(volume.Remove("/filler.bin"), 0);
    EXPECT_TRUE(put("/more.bin", pattern(10000, 1)));
    save();
    expect_clean_volume();
    EXPECT_EQ(mtools_get("/more.bin"), pattern(10000, 1));
}

TEST_P(FatTest, DeleteRenameAndDirectories)
{
    mtools_put("/Old long name.prg", pattern(3000, 1));
    mtools_put("/target.prg", pattern(100, 2));
    mtools("mmd", "::/games");
    mtools_put("/games/inside.prg", pattern(10, 3));
    load();
    // First a rename within the directory, then a move into another one; contents and names are
    // checked with mtools at the end.
    EXPECT_EQ(volume.Rename("/Old long name.prg", "/New and longer name.prg"), 0);
    EXPECT_EQ(volume.Rename("/New and longer name.prg", "/games/Moved here.prg"), 0);
    ASSERT_TRUE(put("/target.tmp", pattern(2000, 4)));
    EXPECT_EQ(volume.Rename("/target.tmp", "/target.prg"), 0) << "replaces the old file";
    EXPECT_EQ(volume.Rename("/games", "/Games and more"), 0);
    EXPECT_EQ(volume.Rename("/missing", "/x"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(volume.Rename("/target.prg", "/Games and more"), -1);
    EXPECT_EQ(errno, EISDIR);
    // Three spellings of the root, the last by way of the parent entry: none may be the target of
    // a rename.
    for (const char *root : { "/.", "/", "/Games and more/.." }) {
        EXPECT_EQ(volume.Rename("/target.prg", root), -1) << root;
        EXPECT_EQ(errno, EISDIR) << root;
    }
    // Two files are still inside, the one from mtools and the one moved in above.
    EXPECT_EQ(volume.Remove("/Games and more"), -1);
    EXPECT_EQ(errno, ENOTEMPTY);
    EXPECT_EQ(volume.Remove("/Games and more/inside.prg"), 0);
    EXPECT_EQ(volume.Remove("/Games and more/inside.prg"), -1);
    EXPECT_EQ(errno, ENOENT);
    // Each refusal has its own errno: a missing directory, a file used as a directory, a character
    // FAT names cannot hold, and exclusive creation of an existing name. It is read directly after
    // the failing call, before another can change it.
    EXPECT_EQ(volume.Open("/nowhere/x.prg", O_WRONLY | O_CREAT), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(volume.Open("/target.prg/x", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(volume.Open("/bad:name", O_WRONLY | O_CREAT), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(volume.Open("/target.prg", O_WRONLY | O_CREAT | O_EXCL), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(volume.MakeDirectory("/empty"), 0);
    EXPECT_EQ(list("/empty"), (std::set<std::string>{ "./", "../" }));
    EXPECT_EQ(volume.Remove("/empty"), 0);
    EXPECT_EQ(list("/"), (std::set<std::string>{ "./", "../", "Games and more/", "target.prg" }));
    EXPECT_EQ(list("/Games and more"), (std::set<std::string>{ "./", "../", "Moved here.prg" }));
    struct stat st;
    ASSERT_EQ(volume.Stat("/Games and more/../target.prg", &st), 0);
    EXPECT_EQ(st.st_size, 2000);
    save();
    expect_clean_volume();
    EXPECT_EQ(mtools_get("/Games and more/Moved here.prg"), pattern(3000, 1));
    EXPECT_EQ(mtools_get("/target.prg"), pattern(2000, 4));
    // -/ lists the subdirectories too, so an old name would show up wherever its entry was left.
    std::string listing = mtools("mdir", "-/ ::");
    EXPECT_EQ(listing.find("Old long"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("inside"), std::string::npos) << listing;
}

// Saves as the programs do (a temporary file, then a rename over the old one) with the card
// failing from the n-th sector write on, for every n of the save.
TEST_P(FatTest, InterruptedReplaceKeepsTheOldFileAtEverySectorWrite)
{
    const std::vector<u8> old_data = pattern(3000, 1), new_data = pattern(3 * volume.ClusterBytes() + 700, 2);
    ASSERT_EQ(volume.MakeDirectory("/tevro"), 0);
    ASSERT_TRUE(put("/tevro/Saved game snapshot.fss", old_data));
    ASSERT_TRUE(put("/tevro/other.prg", pattern(5000, 3)));
    // Without the flush, data the volume still held back would be missing from the image that each
    // round starts from.
    ASSERT_TRUE(volume.Flush());
    const std::vector<u8> before = device->image;
    // The rename waits for a complete put(); otherwise a cut-off temporary file would take the
    // place of the good one.
    auto replace = [&] {
        if (put("/tevro/Saved game snapshot.fss.tmp", new_data, 900))
            volume.Rename("/tevro/Saved game snapshot.fss.tmp", "/tevro/Saved game snapshot.fss");
    };
    // One uncut run counts the sector writes of a save, which sets the number of rounds below.
    device->writes = 0;
    replace();
    const u32 total = device->writes;
    ASSERT_GT(total, 5u);
    EXPECT_EQ(get("/tevro/Saved game snapshot.fss"), new_data);
    int lost = 0;
    // Round n lets n writes through: round 0 stores nothing, and round total stores everything.
    for (u32 n = 0; n <= total; n++) {
        device.reset(new ImageDevice(before));
        ASSERT_TRUE(volume.Mount(device.get()));
        device->fail_from = n;
        replace();
        // Going through the file and a new mount drops what the volume holds in memory, so what
        // follows sees the card as it would be after the power returns.
        save();
        load();
        std::vector<u8> found = get("/tevro/Saved game snapshot.fss");
        lost += found != old_data && found != new_data;
        // The complete round must show the new file. Earlier rounds may show either, since the new
        // entry can be in place before the last write; anything else is a loss.
        EXPECT_TRUE(found == (n < total ? old_data : new_data) || found == new_data) << "cut at write " << n;
        EXPECT_EQ(get("/tevro/other.prg"), pattern(5000, 3));
        EXPECT_EQ(interruption_problems(), "") << "cut at write " << n << ": at worst unreachable clusters may remain";
        EXPECT_EQ(mtools_get("/tevro/Saved game snapshot.fss"), found) << "cut at write " << n;
    }
    EXPECT_EQ(lost, 0);
}

// A disk image stays open while the drives change it: after each change the card must hold it as
// it is, with a clean volume, although it is never closed. Its blocks are written in place 256
// bytes at a time, as the drives write them, and the file grows into new clusters.
TEST_P(FatTest, SyncPutsAnOpenFileOnTheCardWithoutClosingIt)
{
    const u32 cluster = volume.ClusterBytes();
    ASSERT_EQ(volume.MakeDirectory("/tevro"), 0);
    // Checked again after each change, to show that the growing image does not write into clusters
    // of another file.
    ASSERT_TRUE(put("/tevro/neighbour.prg", pattern(2 * cluster + 9, 3)));
    std::vector<u8> disk = pattern(3 * cluster + 100, 1);
    int file = volume.Open("/tevro/A disk image.d64", O_RDWR | O_CREAT);
    ASSERT_GE(file, 0);
    ASSERT_EQ(volume.Write(file, disk.data(), static_cast<u32>(disk.size())), static_cast<int>(disk.size()));
    ASSERT_EQ(volume.Sync(file), 0);
    save();
    expect_clean_volume();
    EXPECT_EQ(mtools_get("/tevro/A disk image.d64"), disk);

    // Blocks rewritten in place, and more blocks behind the end
    auto change = [&](int f, std::vector<u8> &bytes) {
        // The list is built before the loop starts, so both uses of size() mean the old length.
        // With 512-byte clusters the file has 1,636 bytes; blocks go to 256, 768, 1636 and 1892
        // and make it 2,148 long.
        for (u32 at : { 256u, 2 * cluster - 256, static_cast<u32>(bytes.size()), static_cast<u32>(bytes.size()) + 256 }) {
            std::vector<u8> block = pattern(256, at);
            if (at + 256 > bytes.size())
                bytes.resize(at + 256);
            std::copy(block.begin(), block.end(), bytes.begin() + at);
            ASSERT_EQ(volume.Seek(f, static_cast<long>(at), SEEK_SET), static_cast<long>(at));
            ASSERT_EQ(volume.Write(f, block.data(), 256), 256);
        }
        // The last block above ended at the end of the file, so these follow without a Seek().
        // They add two clusters' worth of bytes, which forces the chain to grow: 2,148 becomes
        // 3,172.
        const std::vector<u8> tail = pattern(2 * cluster, 9);
        for (u32 i = 0; i < tail.size(); i += 256)
            ASSERT_EQ(volume.Write(f, &tail[i], 256), 256);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
    };
    // The card and the contents as the first sync left them, the starting point of each
    // interrupted round below.
    const std::vector<u8> before_image = device->image, before = disk;
    change(file, disk);
    ASSERT_EQ(volume.Sync(file), 0);
    save();
    expect_clean_volume();
    EXPECT_EQ(mtools_get("/tevro/A disk image.d64"), disk);
    EXPECT_EQ(mtools_get("/tevro/neighbour.prg"), pattern(2 * cluster + 9, 3));
    // Neither a second sync nor the close may touch the card, so the count must stand still.
    const u32 writes = device->writes;
    EXPECT_EQ(volume.Sync(file), 0);
    EXPECT_EQ(volume.Close(file), 0);
    EXPECT_EQ(device->writes, writes) << "nothing is left to write after a sync";

    // The order of a sync's writes (data, FAT, directory entry), at every sector write it may be cut
    const std::vector<u8> after = disk;
    u32 total = 0;
    // Round 0 is not cut and finds total; the others let n - 1 writes through, so round 1 stores
    // nothing and round total lacks just the last. The loop needs n == 0 in its condition because
    // total is still 0 then.
    for (u32 n = 0; n == 0 || n <= total; n++) {
        device.reset(new ImageDevice(before_image));
        ASSERT_TRUE(volume.Mount(device.get()));
        int f = volume.Open("/tevro/A disk image.d64", O_RDWR);
        ASSERT_GE(f, 0);
        std::vector<u8> bytes = before;
        change(f, bytes);
        // The count and the limit are set after change(), whose own writes have gone through, so
        // the cut falls within the sync.
        device->writes = 0;
        device->fail_from = n == 0 ? ~0u : n - 1;
        // The result is not looked at, since the cut rounds are meant to fail; what counts is the
        // card afterwards.
        volume.Sync(f);
        if (n == 0) {
            total = device->writes;
            ASSERT_GT(total, 3u);
            continue;
        }
        save();
        load();
        std::vector<u8> found = get("/tevro/A disk image.d64");
        // Blocks rewritten in place may show old or new bytes until the entry is written; the
        // file's length and its chain change together only with the entry, never before its data
        bool old_length = found.size() == before.size(), new_length = found == after;
        EXPECT_TRUE(old_length || new_length) << "cut at write " << n << " of " << total << ": " << found.size() << " bytes";
        // The new contents are longer than the old, so with the old length each index is valid in
        // both.
        if (old_length)
            for (size_t i = 0; i < found.size(); i++)
                if (found[i] != before[i] && found[i] != after[i]) {
                    ADD_FAILURE() << "cut at write " << n << ": byte " << i << " is neither old nor new";
                    break;
                }
        EXPECT_EQ(get("/tevro/neighbour.prg"), pattern(2 * cluster + 9, 3));
        // A chain that has grown while the entry still holds the old length is cut back by fsck
        // to that length: nothing of the file is lost
        std::vector<std::string> truncated;
        // These lines are excused with the old length alone. With the new length, a chain that
        // does not match the size is a problem.
        if (old_length)
            truncated = { "A disk image.d64", "ADISKI~1.D64", "File size is", "Truncating file to" };
        std::string problems = interruption_problems(truncated);
        EXPECT_EQ(problems, "") << "cut at write " << n;
    }
}

// New files and directories carry the clock's date as their creation and modification dates
TEST_P(FatTest, FilesAreDatedByTheClock)
{
    ASSERT_TRUE(put("/dated.bin", pattern(100, 1)));
    ASSERT_EQ(volume.MakeDirectory("/datedir"), 0);
    time_t now = time(nullptr);
    struct tm t;
    ASSERT_TRUE(gmtime_r(&now, &t));
    // A FAT date packs the years since 1980, the month and the day into 7, 4 and 5 bits; tm_year
    // counts from 1900, hence the 80. 4 January 2027 gives 47 * 512 + 1 * 32 + 4 = 24100.
    const u32 today = static_cast<u32>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    struct stat st;
    ASSERT_EQ(volume.Stat("/dated.bin", &st), 0);
    // FAT keeps modification times in steps of two seconds, and the clock may move on between the
    // write and the reading of now.
    EXPECT_LE(std::abs(static_cast<long>(st.st_mtime - now)), 4L);
    // Names as a directory entry stores them: eight bytes and three, padded with spaces and
    // without the dot.
    for (const char *short_name : { "DATED   BIN", "DATEDIR    " }) {
        SCOPED_TRACE(short_name);
        const std::vector<u8> &image = device->image;
        auto at = std::search(image.begin(), image.end(), short_name, short_name + 11);
        ASSERT_NE(at, image.end());
        const u8 *entry = &*at;
        // The entry's fields are 16 bits wide with the low byte first, whatever the host's own
        // order.
        auto field = [entry](int offset) { return static_cast<u32>(entry[offset] | entry[offset + 1] << 8); };
        EXPECT_EQ(field(16), today) << "creation date";
        EXPECT_EQ(field(24), today) << "modification date";
        EXPECT_EQ(field(14), field(22)) << "creation time";
    }
}

// A boot sector whose geometry does not fit the volume is refused: no field may wrap the sums,
// push an area outside the volume or name a type the cluster count does not give
TEST_P(FatTest, GeometryThatDoesNotFitIsRefused)
{
    // One change to the boot sector: value is stored over bytes bytes from offset on, low byte
    // first.
    struct Patch {
        const char *what;
        int fat;           // the format it applies to, 0 for all
        u32 offset, bytes, value;   // no bytes: half the FAT sectors
    } const patches[] = {
        { .what = "a FAT size that wraps the FAT area", .fat = 32, .offset = 36, .bytes = 4, .value = 0x7FFFFFFF },
        { .what = "a FAT size beyond the volume", .fat = 32, .offset = 36, .bytes = 4, .value = 0x00100000 },
        { .what = "FATs that fill the volume", .fat = 16, .offset = 22, .bytes = 2, .value = 0x4000 },
        { .what = "FATs too small for the clusters", .fat = 0, .offset = 0, .bytes = 0, .value = 0 },
        { .what = "reserved sectors that leave too few clusters for FAT32", .fat = 32, .offset = 14, .bytes = 2, .value = 0xFFFF },
        { .what = "FAT32 fields on a FAT16 cluster count", .fat = 16, .offset = 22, .bytes = 2, .value = 0 },
        { .what = "no root directory entries", .fat = 12, .offset = 17, .bytes = 2, .value = 0 },
        { .what = "a root cluster beyond the volume", .fat = 32, .offset = 44, .bytes = 4, .value = 0x0FFFFFF0 },
        { .what = "root cluster 1", .fat = 32, .offset = 44, .bytes = 4, .value = 1 },
        { .what = "the third of two FATs active", .fat = 32, .offset = 40, .bytes = 2, .value = 0x0082 },
        { .what = "no sectors per cluster", .fat = 0, .offset = 13, .bytes = 1, .value = 0 },
        { .what = "the total sector count of the whole 32-bit range", .fat = 32, .offset = 32, .bytes = 4, .value = 0xFFFFFFFF },
    };
    const std::vector<u8> original = device->image;
    // FAT32 has its FAT size in a field of its own at 36; the 16-bit field at 22 serves the other
    // two.
    const u32 fat_size_offset = GetParam().fat == 32 ? 36 : 22;
    for (const Patch &p : patches) {
        if (p.fat && p.fat != GetParam().fat)
            continue;
        SCOPED_TRACE(p.what);
        // Each case starts from the good boot sector, so a refusal can come from its own change
        // alone.
        device->image = original;
        if (p.bytes == 0) {   // half the FAT sectors
            u32 size = device->image[fat_size_offset] | device->image[fat_size_offset + 1] << 8;
            device->image[fat_size_offset] = static_cast<u8>(size / 2);
            device->image[fat_size_offset + 1] = static_cast<u8>(size / 2 >> 8);
        }
        // For example, 0x0082 at offset 40 becomes the bytes 82 00.
        for (u32 i = 0; i < p.bytes; i++)
            device->image[p.offset + i] = static_cast<u8>(p.value >> (8 * i));
        EXPECT_FALSE(volume.Mount(device.get()));
    }

    // 681 clusters in a 12-bit FAT of two sectors: the last entry's second byte lies behind it
    if (GetParam().fat == 12) {
        // Cluster numbers start at 2, so the last of 681 is 682. Its entry begins at byte 682 +
        // 341 = 1023 and goes on in byte 1024, the first one after two sectors of 512.
        device->image = original;
        device->image[19] = 700 & 0xFF, device->image[20] = 700 >> 8;
        device->image[22] = 2, device->image[23] = 0;
        EXPECT_FALSE(volume.Mount(device.get()));
    }

    // An information sector named outside the reserved area is never written, even where a copy
    // of one lies (here in a free cluster)
    if (GetParam().fat == 32) {
        device->image = original;
        const u32 elsewhere = 60000;
        // The copy is a genuine information sector, so its contents give no reason to reject it;
        // its place must do so. Offset 48 of the boot sector holds the sector number.
        std::copy(original.begin() + 512, original.begin() + 1024, device->image.begin() + elsewhere * 512);
        device->image[48] = static_cast<u8>(elsewhere);
        device->image[49] = static_cast<u8>(elsewhere >> 8);
        const std::vector<u8> patched = device->image;
        // The wrong number does not make the volume unusable: it mounts and takes a file, whose
        // clusters would change the free count if the sector were used.
        ASSERT_TRUE(volume.Mount(device.get()));
        ASSERT_TRUE(put("/after.bin", pattern(3000, 1)));
        EXPECT_TRUE(std::equal(patched.begin() + elsewhere * 512, patched.begin() + elsewhere * 512 + 512,
                               device->image.begin() + elsewhere * 512));
    }
}

// Chains on the card that loop or lead out of the volume end what walks them with an error: a
// directory is listed to a point and then fails, a file does not open
TEST_P(FatTest, LoopingAndStrayChainsEndWithAnError)
{
    const u32 cluster = volume.ClusterBytes(), per_cluster = cluster / 32;
    ASSERT_EQ(volume.MakeDirectory("/loopdir"), 0);
    // The names are short enough for one slot each. With 512-byte clusters that is 46 files and
    // the two dot entries, 48 slots of 32 bytes. The files are empty and take no clusters.
    for (u32 i = 0; i < 3 * per_cluster - 2; i++)   // three whole clusters of entries with "." and ".."
        ASSERT_TRUE(put("/loopdir/f" + std::to_string(i), {}));
    ASSERT_TRUE(put("/loopfile.bin", pattern(4 * cluster, 1)));
    const std::vector<u8> original = device->image;
    const u8 *boot = original.data();
    // Offset 14 holds the number of reserved sectors, and the first FAT begins right behind them.
    const u32 fat = (boot[14] | boot[15] << 8) * 512u;
    // Reads the FAT entry of cluster c. FAT12 entries are one and a half bytes long: entry 5
    // begins at byte 7 and takes the upper 12 of the 16 bits there, an even one the lower 12.
    // FAT16 and FAT32 entries lie at c * 2 and c * 4.
    auto link = [&](u32 c) {
        const u8 *e = &device->image[fat + (GetParam().fat == 12 ? c + c / 2 : c * (GetParam().fat / 8))];
        u32 v = GetParam().fat == 12 ? (e[0] | e[1] << 8) >> (c & 1 ? 4 : 0) & 0xFFF : e[0] | e[1] << 8;
        return GetParam().fat == 32 ? v | static_cast<u32>(e[2] | e[3] << 8) << 16 : v;
    };
    auto set_link = [&](u32 c, u32 v) {   // in the first FAT, which the volume reads
        u8 *e = &device->image[fat + (GetParam().fat == 12 ? c + c / 2 : c * (GetParam().fat / 8))];
        if (GetParam().fat == 12) {
            u32 both = e[0] | e[1] << 8;
            // Two FAT12 entries share a byte, so the four bits that belong to the neighbour are
            // kept.
            both = c & 1 ? (both & 0x000F) | v << 4 : (both & 0xF000) | v;
            e[0] = static_cast<u8>(both);
            e[1] = static_cast<u8>(both >> 8);
        } else {
            for (int i = 0; i < GetParam().fat / 8; i++)
                e[i] = static_cast<u8>(v >> (8 * i));
        }
    };
    // The start cluster is split in the entry: the low half at 26 and, for FAT32, the high half at
    // 20.
    auto first_cluster = [&](const char *short_name) {
        auto at = std::search(original.begin(), original.end(), short_name, short_name + 11);
        EXPECT_NE(at, original.end());
        return static_cast<u32>(at[26] | at[27] << 8 | (GetParam().fat == 32 ? (at[20] | at[21] << 8) << 16 : 0));
    };
    // Larger than any cluster number of these volumes, yet below the values that mark the end of a
    // chain, so that a walker cannot take it for a proper end.
    const u32 beyond = GetParam().fat == 12 ? 0xFF0 : GetParam().fat == 16 ? 0xFFF0 : 0x0FFFFFF0;
    // Follows the links until an end mark or a value below 2. It runs before any link is broken,
    // so it comes to an end.
    auto chain = [&](u32 c) {
        std::vector<u32> clusters = { c };
        for (u32 next; (next = link(clusters.back())) >= 2 && next < beyond;)
            clusters.push_back(next);
        return clusters;
    };
    const std::vector<u32> dir_chain = chain(first_cluster("LOOPDIR    ")), file_chain = chain(first_cluster("LOOPFILEBIN"));
    ASSERT_EQ(dir_chain.size(), 3u);
    ASSERT_EQ(file_chain.size(), 4u);
    struct Break {
        const char *what;
        u32 from, to;   // indexes into the chain; `to` past the chain: the value `beyond`, or 0 (free)
        bool free;
    } const breaks[] = {
        { .what = "back to its start", .from = 2, .to = 0, .free = false },
        { .what = "onto itself", .from = 1, .to = 1, .free = false },
        { .what = "out of the volume", .from = 1, .to = 9, .free = false },
        { .what = "into a free cluster", .from = 1, .to = 9, .free = true },
    };
    for (const Break &b : breaks) {
        SCOPED_TRACE(b.what);
        for (const std::vector<u32> *c : { &dir_chain, &file_chain }) {
            // Undoes the break before, so that one wrong link is present at a time.
            device->image = original;
            // Index 9 lies past both chains and selects a value that is no cluster of the chain: 0
            // for a free one, otherwise beyond.
            u32 to = b.to < c->size() ? (*c)[b.to] : b.free ? 0 : beyond;
            // The loop back to the start must replace the end mark, which stands at index 2 of the
            // directory's three clusters but at index 3 of the file's four.
            set_link((*c)[c == &file_chain && b.from == 2 ? 3 : b.from], to);
            ASSERT_TRUE(volume.Mount(device.get()));
            // For a file the chain is found bad when it is opened, before any byte is read.
            if (c == &file_chain) {
                EXPECT_EQ(volume.Open("/loopfile.bin", O_RDWR), -1);
                EXPECT_EQ(errno, EIO);
                continue;
            }
            common::FatDirectory d;
            // Opening the directory succeeds; the broken link is met while listing.
            ASSERT_EQ(volume.OpenDirectory("/loopdir", &d), 0);
            char name[256];
            u32 listed = 0;
            // NextEntry() ends the loop in the same way at the end and on an error, so errno has
            // to tell them apart. The limit of 100000 keeps an endless listing from hanging the
            // test.
            errno = 0;
            while (volume.NextEntry(&d, name, nullptr) == 0 && listed < 100000)
                listed++;
            EXPECT_EQ(errno, EIO);
            // A loop may be noticed after some entries have come a second time, but no more than
            // two full rounds are allowed: 96 entries with 512-byte clusters.
            EXPECT_LE(listed, 2 * 3 * per_cluster) << "listed over and over";
            EXPECT_EQ(volume.Remove("/loopdir"), -1);
        }
    }
}

// A long-name slot numbered 0 outside a long name is passed over: the entry lists by its short name
TEST_P(FatTest, ALongNameSlotNumberedZeroIsPassedOver)
{
    ASSERT_TRUE(put("/long-name.bin", pattern(10, 3)));   // 13 characters: one long-name slot
    const char short_name[] = "LONG-N~1BIN";
    auto at = std::search(device->image.begin(), device->image.end(), short_name, short_name + 11);
    ASSERT_NE(at, device->image.end());
    at[-32] = 0x20;        // the slot before it, the last (and only) of its long name, now number 0
    at[-32 + 13] = 0x00;   // with the checksum nothing under way has
    // Mounted again so that the volume works from the changed image.
    ASSERT_TRUE(volume.Mount(device.get()));
    // Without its long name the file shows the stored short name, in upper case and with the dot
    // put back.
    EXPECT_EQ(list("/"), std::set<std::string>({ "./", "../", "LONG-N~1.BIN" }));
}

// Runs each FatTest once per format. The format's name becomes part of the test's name, so it may
// hold letters and digits but no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Formats, FatTest, ::testing::ValuesIn(FORMATS),
                         [](const ::testing::TestParamInfo<Format> &info) { return info.param.name; });

}  // namespace

namespace {

// The console's clock reading (BCD) in seconds, as the card's file dates take it
TEST(FatClock, ReadingsBecomeSecondsOrAreRefused)
{
    // The bytes are year, month, day, weekday, hour, minute and second, two decimal digits in
    // each: 0x27 is the year 2027, and 0x1A is no valid day. The weekday does not show in the
    // date.
    struct Case {
        u8 reading[7];
        const char *date;   // as gmtime shows it, "" for a refused reading
    } const cases[] = {
        { .reading = { 0x27, 0x01, 0x04, 0x01, 0x23, 0x45, 0x10 }, .date = "2027-01-04 23:45:10" },
        { .reading = { 0x00, 0x01, 0x01, 0x06, 0x00, 0x00, 0x00 }, .date = "2000-01-01 00:00:00" },
        { .reading = { 0x24, 0x02, 0x29, 0x04, 0x12, 0x00, 0x59 }, .date = "2024-02-29 12:00:59" },
        { .reading = { 0x99, 0x12, 0x31, 0x04, 0x23, 0x59, 0x59 }, .date = "2099-12-31 23:59:59" },
        { .reading = { 0x23, 0x02, 0x29, 0x03, 0x12, 0x00, 0x00 }, .date = "" },   // no leap year
        { .reading = { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }, .date = "" },   // not read yet
        { .reading = { 0x27, 0x13, 0x01, 0x00, 0x00, 0x00, 0x00 }, .date = "" },
        { .reading = { 0x27, 0x04, 0x31, 0x00, 0x00, 0x00, 0x00 }, .date = "" },
        { .reading = { 0x27, 0x01, 0x1A, 0x00, 0x00, 0x00, 0x00 }, .date = "" },
        { .reading = { 0x27, 0x01, 0x01, 0x00, 0x24, 0x00, 0x00 }, .date = "" },
        { .reading = { 0x27, 0x01, 0x01, 0x00, 0x00, 0x60, 0x00 }, .date = "" },
        { .reading = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, .date = "" },
    };
    for (const Case &c : cases) {
        // A value no case yields, so a refused reading that still writes its result is noticed
        // below.
        time_t seconds = 12345;
        bool valid = common::FatClockSeconds(c.reading, &seconds);
        char shown[32] = "";
        struct tm t;
        // For a refused reading shown stays empty, which is what the table expects there.
        if (valid && gmtime_r(&seconds, &t))
            strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", &t);
        EXPECT_STREQ(shown, c.date) << "reading " << std::hex << int(c.reading[0]) << "-" << int(c.reading[1]) << "-"
                                    << int(c.reading[2]);
        if (!valid) {
            EXPECT_EQ(seconds, 12345) << "left alone";
        }
    }
}

}  // namespace
