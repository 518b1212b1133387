// Saves interrupted at every write that reaches the memory card, as by a power failure or a
// kill: for every N over a whole save, each write from the N-th on fails. The old file survives
// every interruption, and an image's BAM holds every block of its closed files.
#include <dlfcn.h>

#include <cstdio>

// This program's own stdio write calls, so that a test can make them fail from a chosen one on
namespace {

long writes_left = -1;   // -1: no limit
long writes_done = 0;

bool write_allowed(FILE *f)
{
	if (f == stdout || f == stderr)
		return true;
	if (writes_left == 0)
		return false;
	if (writes_left > 0)
		writes_left--;
	writes_done++;
	return true;
}

template <typename F>
F real(const char *name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" size_t fwrite(const void *p, size_t size, size_t n, FILE *f)
{
	static auto next = real<size_t (*)(const void *, size_t, size_t, FILE *)>("fwrite");
	return write_allowed(f) ? next(p, size, n, f) : 0;
}

extern "C" int putc(int c, FILE *f)
{
	static auto next = real<int (*)(int, FILE *)>("putc");
	return write_allowed(f) ? next(c, f) : EOF;
}

extern "C" int rename(const char *from, const char *to) noexcept
{
	static auto next = real<int (*)(const char *, const char *)>("rename");
	return write_allowed(nullptr) ? next(from, to) : -1;
}

#include <fstream>
#include <iterator>
#include <map>

#include "1541fs.h"
#include "CPU1541.h"
#include "Prefs.h"
#include "disk_util.h"

namespace {

Bytes pattern(size_t n, uint8 seed)
{
	Bytes b(n);
	for (size_t i = 0; i < n; i++)
		b[i] = uint8(i * 7 + seed);
	return b;
}

// Reads the closed files of an image straight from its sectors. Fails the test where a closed
// file's chain is broken, shares a block, disagrees with its block count or uses a block the
// BAM marks free. *unused: blocks the BAM holds that neither a file nor the directory uses.
std::map<std::string, Bytes> closed_files(const Bytes &image, int *unused)
{
	auto block = [&](int t, int s) { return image.begin() + SectorOffset(t, s); };
	auto valid = [](int t, int s) { return t >= 1 && t <= 35 && s >= 0 && s < num_sectors[t]; };
	Bytes bam(block(18, 0), block(18, 0) + 256);
	auto is_free = [&](int t, int s) { return (bam[4 * t + 1 + (s >> 3)] & (1 << (s & 7))) != 0; };
	std::map<std::pair<int, int>, std::string> owner;
	auto claim = [&](int t, int s, const std::string &who) {
		if (!valid(t, s)) {
			ADD_FAILURE() << who << ": block " << t << "/" << s << " does not exist";
			return false;
		}
		if (!owner.emplace(std::make_pair(t, s), who).second) {
			ADD_FAILURE() << who << ": block " << t << "/" << s << " also used by " << owner[{t, s}];
			return false;
		}
		if (is_free(t, s))
			ADD_FAILURE() << who << ": block " << t << "/" << s << " is marked free";
		return true;
	};

	std::map<std::string, Bytes> files;
	claim(18, 0, "BAM");
	for (int t = 18, s = 1; t != 0 && claim(t, s, "directory");) {
		auto dir = block(t, s);
		for (int e = 0; e < 8; e++) {
			auto de = dir + e * 32 + 2;
			if (!(de[0] & 0x80))
				continue;
			std::string name(de + 3, de + 19);
			name = name.substr(0, name.find('\xa0'));
			Bytes data;
			int blocks = 0;
			for (int ft = de[1], fs = de[2]; claim(ft, fs, name);) {
				auto b = block(ft, fs);
				blocks++;
				data.insert(data.end(), b + 2, b[0] != 0 ? b + 256 : b + b[1] + 1);
				ft = b[0];
				fs = b[1];
				if (ft == 0)
					break;
			}
			EXPECT_EQ(blocks, de[28] | (de[29] << 8)) << name;
			files[name] = data;
		}
		int nt = dir[0], ns = dir[1];
		t = nt;
		s = ns;
	}
	*unused = 0;
	for (int t = 1; t <= 35; t++)
		for (int s = 0; s < num_sectors[t]; s++)
			if (!is_free(t, s) && owner.count({t, s}) == 0)
				++*unused;
	return files;
}

// A write to an image or a directory: the files it starts with, the save, what must survive
struct SaveCase {
	const char *what;
	std::vector<std::pair<std::string, Bytes>> files;
	const char *save_name;    // as the C64 sends it
	const char *file;         // the file saved, as stored
	Bytes data;

	// The contents the saved file had before, if it existed
	const Bytes *old() const
	{
		for (const auto &f : files)
			if (f.first == file)
				return &f.second;
		return nullptr;
	}
};

// A host file's contents; empty when it is missing
Bytes host_file(const std::string &path, bool *exists)
{
	std::ifstream in(path, std::ios::binary);
	*exists = in.good();
	return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Host names of C64 names on the host directory drive
std::string host_name(std::string name)
{
	for (char &ch : name)
		ch = char(tolower(ch));
	return name;
}

std::vector<SaveCase> save_cases()
{
	std::vector<SaveCase> cases;
	cases.push_back({.what = "replacing a file with a longer one",
	                 .files = {{"FIRST", pattern(700, 1)}, {"NAME", pattern(2000, 2)}, {"LAST", pattern(300, 3)}},
	                 .save_name = "@0:NAME",
	                 .file = "NAME",
	                 .data = pattern(3000, 4)});
	cases.push_back({.what = "replacing a file with a shorter one",
	                 .files = {{"NAME", pattern(3000, 5)}, {"LAST", pattern(300, 6)}},
	                 .save_name = "@0:NAME",
	                 .file = "NAME",
	                 .data = pattern(100, 7)});
	SaveCase full = {.what = "a new file that needs a new directory sector",
	                 .files = {},
	                 .save_name = "NEW",
	                 .file = "NEW",
	                 .data = pattern(600, 8)};
	for (int i = 0; i < 8; i++)
		full.files.push_back({"FILE" + std::to_string(i), pattern(260, uint8(10 + i))});
	cases.push_back(full);
	return cases;
}

class InterruptedSave : public ::testing::Test, public DriveClient {
protected:
	void TearDown() override
	{
		writes_left = -1;
		delete drive;
	}

	// A new image holding the case's files before its save, as the image drive writes them;
	// empty if no image could be made
	Bytes image_with_files(const SaveCase &c)
	{
		if (!CreateImageFile(image.c_str()))
			return {};
		drive = new ImageDrive(nullptr, image.c_str());
		for (const auto &f : c.files)
			Save(f.first, f.second);
		delete drive;
		drive = nullptr;
		return ReadFile(image);
	}

	// The image drive saves with writes failing from the (budget + 1)-th on; the image is left
	// as the card then holds it
	void save_on_image(const SaveCase &c, const Bytes &start, long budget)
	{
		WriteFile(image, start);
		drive = new ImageDrive(nullptr, image.c_str());
		writes_left = budget;
		writes_done = 0;
		Save(c.save_name, c.data);
		delete drive;
		drive = nullptr;
		writes_left = -1;
	}

	// The host directory drive saves with writes (bytes and the final rename) failing the same way
	void save_in_directory(const SaveCase &c, long budget)
	{
		for (const auto &f : c.files)
			WriteFile(dir.Path(host_name(f.first)), f.second);
		FSDrive fs(nullptr, dir.Path("").c_str());
		writes_left = budget;
		writes_done = 0;
		Bytes n = B(c.save_name);
		fs.Open(1, n.data(), int(n.size()));
		for (size_t i = 0; i < c.data.size(); i++)
			fs.Write(1, c.data[i], i + 1 == c.data.size());
		fs.Close(1);
		writes_left = -1;
	}

	ScratchDir dir;
	std::string image = dir.Path("sweep.d64");
};

TEST_F(InterruptedSave, ImageKeepsEveryClosedFileAtEveryWrite)
{
	long points = 0, lost = 0;
	for (const SaveCase &c : save_cases()) {
		SCOPED_TRACE(c.what);
		const Bytes start = image_with_files(c);
		ASSERT_FALSE(start.empty());

		save_on_image(c, start, -1);
		const long total = writes_done;
		ASSERT_GT(total, 2);
		for (long n = 0; n <= total; n++) {
			SCOPED_TRACE("writes that reached the image: " + std::to_string(n));
			save_on_image(c, start, n);
			points++;
			int unused = 0;
			std::map<std::string, Bytes> files = closed_files(ReadFile(image), &unused);
			for (const auto &f : c.files)
				if (f.first != c.file && files[f.first] != f.second)
					lost++;
			bool new_there = files.count(c.file) && files[c.file] == c.data;
			if (c.old() && files[c.file] != *c.old() && !new_there)
				lost++;
			EXPECT_TRUE(n < total || new_there) << "the complete save";

			// V then gives back what no file uses and keeps every file
			drive = new ImageDrive(nullptr, image.c_str());
			Cmd("V");
			delete drive;
			drive = nullptr;
			EXPECT_EQ(closed_files(ReadFile(image), &unused), files);
			EXPECT_EQ(unused, 0);
		}
	}
	EXPECT_EQ(lost, 0);
	printf("image drive: %ld interruption points, %ld files lost\n", points, lost);
}

TEST_F(InterruptedSave, DirectoryKeepsTheOldFileAtEveryWrite)
{
	long points = 0, lost = 0;
	const std::string host = ScratchDir::HostPath(dir.Path("")) + "/";
	for (const SaveCase &c : save_cases()) {
		SCOPED_TRACE(c.what);
		const std::string saved = host + host_name(c.file);
		save_in_directory(c, -1);
		const long total = writes_done;
		ASSERT_GT(total, long(c.data.size()));
		for (long n = 0; n <= total; n++) {
			SCOPED_TRACE("writes that reached the card: " + std::to_string(n));
			remove(saved.c_str());
			save_in_directory(c, n);
			points++;
			bool exists = false;
			for (const auto &f : c.files)
				if (f.first != c.file && host_file(host + host_name(f.first), &exists) != f.second)
					lost++;
			Bytes now = host_file(saved, &exists);
			if (n == total) {
				EXPECT_EQ(now, c.data) << "the complete save";
			} else if (c.old() && now != *c.old()) {
				lost++;
			} else if (!c.old()) {
				EXPECT_FALSE(exists) << "a failed save leaves no file";
			}
			host_file(host + "." + host_name(c.file) + ".part", &exists);
			EXPECT_FALSE(exists) << "temporary file left";
		}
	}
	EXPECT_EQ(lost, 0);
	printf("host directory drive: %ld interruption points, %ld files lost\n", points, lost);
}

// The processor-level drive runs the DOS of the real 1541, whose "@" save frees the old file's
// blocks before its directory entry points to the new ones. The card sees none of these steps:
// it gets the whole disk once the drive rests, so a cut at any write leaves the disk as it was
// before the SAVE or after it.
class InterruptedProcessorSave : public InterruptedSave {
protected:
	// Boots with the drive processor on the image, saves `data` as a BASIC program under `name`
	// with writes failing from the (budget + 1)-th on, lets the drive rest and ends the machine
	void save_through_the_dos(const char *name, const Bytes &data, long budget)
	{
		ThePrefs = Prefs();
		ThePrefs.LimitSpeed = false;
		ThePrefs.Emul1541Proc = true;
		snprintf(ThePrefs.DrivePath[0], sizeof(ThePrefs.DrivePath[0]), "%s", image.c_str());
		{
			RunningC64 machine;
			ASSERT_TRUE(machine.roms_loaded());
			ASSERT_TRUE(machine.WaitForText("READY.", 300));
			memcpy(machine.c64->RAM + 0x0801, data.data(), data.size());
			uint16 end = uint16(0x0801 + data.size());
			machine.c64->RAM[0x2d] = end & 0xff;
			machine.c64->RAM[0x2e] = end >> 8;
			writes_left = budget;
			writes_done = 0;
			machine.Type("\x93SAVE\"" + std::string(name) + "\",8\r");
			ASSERT_TRUE(machine.WaitForText("READY.", 3000)) << machine.ScreenText();
			for (int frames = 0; frames < 1000 && !drive_rests(machine); frames++)
				machine.RunFrames(1);
			ASSERT_TRUE(drive_rests(machine)) << "the motor still runs";
			machine.RunFrames(10);
		}
		writes_left = -1;
		ThePrefs = Prefs();
	}

	static bool drive_rests(RunningC64 &machine)
	{
		MOS6502State s;
		machine.c64->TheCPU1541->GetState(&s);
		return machine.c64->TheCPU1541->Idle && !(s.via2_prb & 0x04);
	}
};

TEST_F(InterruptedProcessorSave, DiskIsAsBeforeOrAfterAtEveryWrite)
{
	const SaveCase c = save_cases()[0];
	const Bytes start = image_with_files(c);
	ASSERT_FALSE(start.empty());

	save_through_the_dos(c.save_name, c.data, -1);
	const long total = writes_done;
	const Bytes after = ReadFile(image);
	int unused = 0;
	std::map<std::string, Bytes> files = closed_files(after, &unused);
	Bytes saved = {0x01, 0x08};
	saved.insert(saved.end(), c.data.begin(), c.data.end());
	ASSERT_EQ(files[c.file], saved) << "the complete save, behind its load address";
	EXPECT_EQ(unused, 0);
	ASSERT_GT(total, 0);

	long points = 0, lost = 0;
	for (long n = 0; n <= total; n++) {
		SCOPED_TRACE("writes that reached the card: " + std::to_string(n));
		WriteFile(image, start);
		save_through_the_dos(c.save_name, c.data, n);
		points++;
		Bytes now = ReadFile(image);
		if (now != start && now != after)
			lost++;
		EXPECT_TRUE(n < total || now == after);
		bool exists = false;
		host_file(ScratchDir::HostPath(dir.Path(".sweep.d64.part")), &exists);
		EXPECT_FALSE(exists) << "temporary file left";
	}
	EXPECT_EQ(lost, 0);
	printf("processor-level drive: %ld interruption points, %ld disks changed halfway\n", points, lost);
}

}  // namespace
