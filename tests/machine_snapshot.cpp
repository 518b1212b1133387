// Snapshot files: layout, round trip into a fresh machine, and every failure.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "1541d64.h"
#include "1541job.h"
#include "C64.h"
#include "CIA.h"
#include "CPU1541.h"
#include "CPUC64.h"
#include "IEC.h"
#include "Prefs.h"
#include "SID.h"
#include "VIC.h"
#include "harness.h"

namespace {

// Saves emulated machines to snapshot files, loads them into other machines and compares the
// results byte by byte or record by record. The fixture tests build a bare machine with
// new_machine(), fill it with scribble(), and go through save() and load() on a test card; the
// later SnapshotMachine tests boot the real ROMs or load stored files instead. The global
// ThePrefs.Emul1541Proc decides whether a save includes the drive records, and a successful load
// sets it from the file, so tests set it before the call it should affect. Broken files are made
// by cutting or patching a good one at fixed record offsets.
class SnapshotTest : public ::testing::Test {
protected:
	void SetUp() override { ResetConsole(); }
	void TearDown() override { delete c64; }

	void new_machine()
	{
		// Tests call this repeatedly to get a second, fresh machine. Deleting a null pointer does
		// nothing, so the first call needs no special case.
		delete c64;
		c64 = new C64;
		memset(c64->Kernal, 0, KERNAL_ROM_SIZE);
		// The KERNAL ROM appears at $E000, so offset 0x1ffc is the reset vector at $FFFC. Low byte
		// 0x00 and high byte 0xe0 make it $E000, inside the zeroed ROM. It has to be in place
		// before power_on().
		c64->Kernal[0x1ffc] = 0x00;
		c64->Kernal[0x1ffd] = 0xe0;
		c64->power_on();
		// On line 0, the frame boundary at which snapshots are taken and loaded
		c64->TheVIC->EmulateLine();
	}

	// Puts some recognisable state into every part of the machine
	void scribble()
	{
		// Leaves the zero page and the stack alone. The multiplier is odd, so 256 neighbouring
		// bytes hold 256 different values; the first one, at 0x0200, is 512 * 13 + 7 = 6663, which
		// is 7 as a byte.
		for (int i = 0x0200; i < 0x8000; i++)
			c64->RAM[i] = static_cast<uint8>(i * 13 + 7);
		for (int i = 0; i < COLOR_RAM_SIZE; i++)
			c64->Color[i] = i & 15;
		c64->TheVIC->WriteRegister(0x20, 0x05);
		c64->TheVIC->WriteRegister(0x15, 0x81);
		c64->TheVIC->WriteRegister(0x00, 0x42);
		c64->TheSID->WriteRegister(0x18, 0x1f);
		c64->TheSID->WriteRegister(0x00, 0x34);
		// CIA writes take the processor's clock as the time of the access, unlike the VIC and SID
		// writes above.
		c64->TheCIA1->WriteRegister(0x04, 0x99, c64->TheCPU->Clock());
		c64->TheCIA2->WriteRegister(0x02, 0x3f, c64->TheCPU->Clock());
		c64->TheCIA2->WriteRegister(0x00, 0x03, c64->TheCPU->Clock());
	}

	bool save(const char *name)
	{
		std::string path = std::string("/rd/") + name;
		c64->SaveSnapshot(&path[0]);
		// Judges by what is on the card afterwards, so a test that saves over an existing name
		// must compare contents as well.
		return !card.ReadFile(name).empty();
	}

	bool load(const char *name, std::string *output = nullptr)
	{
		std::string path = std::string("/rd/") + name;
		// Stdout is captured around the load alone and released before returning, because
		// googletest allows one capture at a time. The text is dropped when the caller passes no
		// `output`.
		testing::internal::CaptureStdout();
		bool ok = c64->LoadSnapshot(&path[0]);
		std::string out = testing::internal::GetCapturedStdout();
		if (output)
			*output = out;
		return ok;
	}

	TestCard card;
	C64 *c64 = nullptr;
};

TEST_F(SnapshotTest, FileSizes)
{
	new_machine();
	ASSERT_TRUE(save("plain.fss"));
	// The header line takes 14 bytes and the version and flags bytes 2; then come VIC 120, SID 29,
	// two CIAs of 26 each, RAM 65536, colour RAM 1024 and 19 for the 6510 with its separator,
	// 66796 in total.
	EXPECT_EQ(card.ReadFile("plain.fss").size(), 66796u);
	std::string plain = card.ReadFile("plain.fss");
	// The length is given explicitly because the two zero bytes after the newline would otherwise
	// end the string.
	EXPECT_EQ(plain.substr(0, 16), std::string("TevroSnapshot\n\0\0", 16));

	ThePrefs.Emul1541Proc = true;
	ASSERT_TRUE(save("drive.fss"));
	std::string drive = card.ReadFile("drive.fss");
	// The drive adds a path of 256 bytes, 2048 of RAM, 51 for its processor and 12 for the job
	// layer: 66796 + 2367 = 69163. Byte 15 holds the flags, where 1 marks these extra records.
	ASSERT_EQ(drive.size(), 69163u);
	EXPECT_EQ(drive[15], 1);
	EXPECT_EQ(drive.substr(66796, 11), std::string("/rd/64prgs\0", 11));
}

TEST_F(SnapshotTest, RoundTripIntoAFreshMachine)
{
	new_machine();
	scribble();
	ASSERT_TRUE(save("a.fss"));
	std::string a = card.ReadFile("a.fss");

	// Throws the scribbled machine away, so what b.fss contains can have come only from a.fss.
	new_machine();
	std::string out;
	ASSERT_TRUE(load("a.fss", &out)) << out;
	EXPECT_EQ(out, "");
	ASSERT_TRUE(save("b.fss"));
	EXPECT_EQ(card.ReadFile("b.fss"), a);
	// Equal files alone would not show that the pattern was in them. This byte has to be 0x1234 *
	// 13 + 7 = 60587, which is 0xab after the cut to 8 bits.
	EXPECT_EQ(c64->RAM[0x1234], static_cast<uint8>(0x1234 * 13 + 7));
}

TEST_F(SnapshotTest, ExtraTextInTheHeaderLineIsSkipped)
{
	new_machine();
	scribble();
	ASSERT_TRUE(save("a.fss"));
	std::string a = card.ReadFile("a.fss");
	// substr(14) drops the header line including its newline and keeps everything from the version
	// byte on. The reader has to find that byte by the newline, not at a fixed offset.
	card.WriteFile("long.fss", "TevroSnapshot with a comment\n" + a.substr(14));

	new_machine();
	ASSERT_TRUE(load("long.fss"));
	ASSERT_TRUE(save("b.fss"));
	// The comment is not carried over: a new save writes the plain header again.
	EXPECT_EQ(card.ReadFile("b.fss"), a);
}

TEST_F(SnapshotTest, Failures)
{
	new_machine();
	ASSERT_TRUE(save("good.fss"));
	std::string good = card.ReadFile("good.fss");

	// Each row stops the reader at a later point. "TevroSnapshot" without a newline passes the
	// name check but has no version byte; "format.fss" puts 1 in that byte. "vic.fss" keeps 84 of
	// the VIC's 120 bytes. "drivepath.fss" sets the flags byte of a plain file to 1, so a path is
	// expected, and supplies 100 of its 256 bytes.
	struct Case {
		const char *name;
		std::string contents;
		const char *output;
	} const cases[] = {
		{ .name = "missing.fss", .contents = "", .output = "Can't open snapshot file: OK\n" },
		{ .name = "magic.fss", .contents = "TevroSnapshoX\n" + good.substr(14), .output = "Not a Tevro snapshot file: OK\n" },
		{ .name = "empty.fss", .contents = std::string(), .output = "Not a Tevro snapshot file: OK\n" },
		{ .name = "header.fss", .contents = "TevroSnapshot", .output = "Unknown snapshot format: OK\n" },
		{ .name = "format.fss", .contents = "TevroSnapshot\n\x01" + good.substr(15), .output = "Unknown snapshot format: OK\n" },
		{ .name = "vic.fss", .contents = good.substr(0, 100), .output = "Error reading snapshot file (video chip record: cut short): OK\n" },
		{ .name = "drivepath.fss", .contents = good.substr(0, 15) + '\x01' + good.substr(16) + std::string(100, 'p'),
		  .output = "Error reading snapshot file (drive path: cut short): OK\n" },
	};
	for (const Case &c : cases) {
		// The missing file must not be created; an empty one gives a different message.
		if (strcmp(c.name, "missing.fss") != 0)
			card.WriteFile(c.name, c.contents);
		std::string out;
		EXPECT_FALSE(load(c.name, &out)) << c.name;
		EXPECT_EQ(out, c.output) << c.name;
	}
}

TEST_F(SnapshotTest, ShortRamBlockLeavesTheMachineUntouched)
{
	new_machine();
	scribble();
	ASSERT_TRUE(save("good.fss"));
	std::string good = card.ReadFile("good.fss");
	// Cut the file in the middle of the RAM block, which starts at offset 217
	card.WriteFile("short.fss", good.substr(0, 217 + 0x3000));

	new_machine();
	// 0x2fff is the last RAM byte the short file still holds. A loader that read straight into the
	// machine's RAM would have overwritten it before reaching the end of the file.
	uint8 before = c64->RAM[0x2fff];
	std::string out;
	EXPECT_FALSE(load("short.fss", &out));
	EXPECT_EQ(out, "Error reading snapshot file (RAM, colour RAM and 6510 record: cut short): OK\n");
	EXPECT_EQ(c64->RAM[0x2fff], before);
	MOS6510State cpu;
	c64->TheCPU->GetState(&cpu);
	// A refused load must not leave a reset pending either, as that would restart a machine that
	// is otherwise intact.
	EXPECT_EQ(cpu.intr[INT_RESET], 0) << "nothing to reset";
}

// A file cut short in any record, or holding values no machine saves, is refused whole: the
// running machine keeps every memory, register and setting, and the message names the record
TEST_F(SnapshotTest, BrokenFilesLeaveTheMachineUntouched)
{
	new_machine();
	scribble();
	ThePrefs.Emul1541Proc = true;
	ASSERT_TRUE(save("good.fss"));
	// Off again before the loads, while the file has its drive flag set. A load that took over the
	// flag before checking the later records would show up in the loop below.
	ThePrefs.Emul1541Proc = false;
	const std::string good = card.ReadFile("good.fss");
	ASSERT_EQ(good.size(), 69163u);

	// Record areas: VIC 16, SID 136, CIA 1 165, CIA 2 191, RAM 217, colour RAM 65753, 6510
	// 66777, drive path 66796, drive RAM 67052, drive processor 69100, job layer 69151
	auto cut = [&](size_t length) { return good.substr(0, length); };
	// Overwrites bytes in a copy and keeps the length, so the file stays complete and only the
	// value is wrong. Rows that need a zero byte pass std::string(1, '\0'), since a "\0" literal
	// would convert to an empty string and change nothing.
	auto with = [&](size_t offset, const std::string &bytes) {
		std::string file = good;
		file.replace(offset, bytes.size(), bytes);
		return file;
	};
	// Several cuts are one byte short, such as 255 of the 256 path bytes or 2047 of the 2048 drive
	// RAM bytes. The patched values hit single fields: 66777 + 16 is the 6510's
	// instruction_complete, and 66777 + 9 is the high byte of its stack pointer, where 2 means
	// page $02 instead of $01. 0x48 is 72 in half tracks, which is track 36, one past the last
	// track of a 35-track disk.
	struct Case {
		const char *name;
		std::string file;
		const char *record;
		const char *problem;
	} const cases[] = {
		{ .name = "flags", .file = cut(15), .record = "flags byte", .problem = "cut short" },
		{ .name = "vic", .file = cut(16 + 60), .record = "video chip record", .problem = "cut short" },
		{ .name = "sid", .file = cut(136 + 28), .record = "SID record", .problem = "cut short" },
		{ .name = "cia1", .file = cut(165 + 1), .record = "CIA 1 record", .problem = "cut short" },
		{ .name = "cia2", .file = cut(191 + 25), .record = "CIA 2 record", .problem = "cut short" },
		{ .name = "ram", .file = cut(217 + 0x8000), .record = "RAM, colour RAM and 6510 record",
			.problem = "cut short" },
		{ .name = "colour", .file = cut(65753 + 512), .record = "RAM, colour RAM and 6510 record",
			.problem = "cut short" },
		{ .name = "6510", .file = cut(66777 + 17), .record = "RAM, colour RAM and 6510 record",
			.problem = "cut short" },
		{ .name = "path", .file = cut(66796 + 255), .record = "drive path", .problem = "cut short" },
		{ .name = "drive ram", .file = cut(67052 + 2047), .record = "drive RAM and processor record",
			.problem = "cut short" },
		{ .name = "drive cpu", .file = cut(69100 + 10), .record = "drive RAM and processor record",
			.problem = "cut short" },
		{ .name = "6510 mid-instruction", .file = with(66777 + 16, std::string(1, '\0')),
			.record = "RAM, colour RAM and 6510 record", .problem = "an instruction is not complete" },
		{ .name = "6510 stack", .file = with(66777 + 9, "\x02"), .record = "RAM, colour RAM and 6510 record",
			.problem = "the stack pointer is outside the stack page" },
		{ .name = "unterminated path", .file = with(66796, std::string(256, 'p')), .record = "drive path",
			.problem = "not terminated" },
		{ .name = "drive mid-instruction", .file = with(69100 + 12, std::string(1, '\0')),
			.record = "drive RAM and processor record", .problem = "an instruction is not complete" },
		{ .name = "head off the disk", .file = with(69151, "\x48"), .record = "job layer record",
			.problem = "the head is off the disk" },
	};

	// Not scribbled, so it differs from the contents of the good file, and any part of a broken
	// file that got through would change the next save.
	new_machine();
	ASSERT_TRUE(save("before.fss"));
	const std::string before = card.ReadFile("before.fss");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		card.WriteFile("broken.fss", c.file);
		std::string out;
		EXPECT_FALSE(load("broken.fss", &out));
		EXPECT_EQ(out, std::string("Error reading snapshot file (") + c.record + ": " + c.problem + "): OK\n");
		EXPECT_FALSE(ThePrefs.Emul1541Proc);
		// One machine serves all the rows, so a change made by one file would also fail the rows
		// after it; the trace names the first.
		ASSERT_TRUE(save("after.fss"));
		EXPECT_TRUE(card.ReadFile("after.fss") == before) << "the machine changed";
		MOS6510State cpu;
		c64->TheCPU->GetState(&cpu);
		EXPECT_EQ(cpu.intr[INT_RESET], 0);
	}
	// The file itself loads
	card.WriteFile("broken.fss", good);
	// Shows that the file the rows were derived from is valid, so each refusal above comes from
	// the one cut or patch made to it.
	EXPECT_TRUE(load("broken.fss"));
	EXPECT_TRUE(ThePrefs.Emul1541Proc);
}

TEST_F(SnapshotTest, FailuresThatOnlyPrintOrStopTheSave)
{
	new_machine();
	std::string out;
	testing::internal::CaptureStdout();
	// The directory does not exist, so neither file can be opened. Both calls must return after
	// printing their message.
	c64->SaveSnapshot(const_cast<char *>("/rd/no/such/dir.fss"));
	c64->SaveRAM(const_cast<char *>("/rd/no/such/dir.ram"));
	out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "Unable to open snapshot file: OK\nRAM save failed.: OK\n");

	// A 1541 snapshot whose job layer record is missing still loads
	ThePrefs.Emul1541Proc = true;
	ASSERT_TRUE(save("drive.fss"));
	// Cuts exactly where the job layer record starts. A record that is absent is tolerated with a
	// message, while one that is present with an impossible head position is refused, as the test
	// above shows.
	card.WriteFile("nojob.fss", card.ReadFile("drive.fss").substr(0, 69151));
	EXPECT_TRUE(load("nojob.fss", &out));
	EXPECT_EQ(out, "Load1541JobState\n");
}

// A save that cannot be completed (here: the host refuses files above 4 KB) keeps the old snapshot
TEST_F(SnapshotTest, FailedSaveKeepsTheOldSnapshot)
{
	new_machine();
	ASSERT_TRUE(save("kept.fss"));
	const std::string old = card.ReadFile("kept.fss");
	// Changes the machine after the first save, so the old file and a new one can be told apart by
	// their contents.
	scribble();

	struct rlimit saved;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
	struct rlimit small = saved;
	// Lowers only the soft limit; the hard limit stays, so the process can raise it again without
	// privileges. 4096 is far below the 66796 bytes of a snapshot, so the save starts and then
	// fails part way.
	small.rlim_cur = 4096;
	// Passing the limit raises SIGXFSZ, which ends the process by default. When it is ignored, the
	// write returns an error instead, which is the path being tested. It has to be set before the
	// limit.
	void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	testing::internal::CaptureStdout();
	c64->SaveSnapshot(const_cast<char *>("/rd/kept.fss"));
	std::string out = testing::internal::GetCapturedStdout();
	// Limit and handler go back before any check, so a failing check cannot leave them in force
	// for later tests.
	setrlimit(RLIMIT_FSIZE, &saved);
	signal(SIGXFSZ, old_handler);

	EXPECT_EQ(out, "Unable to write snapshot file: OK\n");
	EXPECT_TRUE(card.ReadFile("kept.fss") == old);
	struct ::stat st;
	// The save writes to a temporary name beside the target, which is why the old file survives. A
	// non-zero result from stat means that the temporary is gone.
	EXPECT_NE((::stat)((card.host_dir() + "/kept.fss.tmp").c_str(), &st), 0) << "temporary file left";

	ASSERT_TRUE(save("kept.fss"));
	// The layout is fixed, so the size stays the same and only the contents can show that the new
	// save took place.
	EXPECT_EQ(card.ReadFile("kept.fss").size(), old.size());
	EXPECT_FALSE(card.ReadFile("kept.fss") == old) << "a save that succeeds replaces it";
}

TEST_F(SnapshotTest, RamDumpHoldsRamColourRamAndTheDriveRamWhenTheDriveProcessorRuns)
{
	new_machine();
	scribble();
	for (int i = 0; i < DRIVE_RAM_SIZE; i++)
		c64->RAM1541[i] = static_cast<uint8>(i * 7);
	// The dump has no header: 65536 bytes of RAM, then 1024 of colour RAM. Built with explicit
	// lengths, as the data contains zero bytes.
	std::string expected(reinterpret_cast<char *>(c64->RAM), C64_RAM_SIZE);
	expected.append(reinterpret_cast<char *>(c64->Color), COLOR_RAM_SIZE);
	c64->SaveRAM(const_cast<char *>("/rd/plain.ram"));
	EXPECT_EQ(card.ReadFile("plain.ram"), expected);

	ThePrefs.Emul1541Proc = true;
	// Appended to the same string, since the drive's 2048 bytes follow the other two blocks and
	// leave them where they were.
	expected.append(reinterpret_cast<char *>(c64->RAM1541), DRIVE_RAM_SIZE);
	c64->SaveRAM(const_cast<char *>("/rd/drive.ram"));
	EXPECT_EQ(card.ReadFile("drive.ram"), expected);
}

// Little-endian bytes of the file at `offset`
unsigned file_value(const std::string &file, size_t offset, int size)
{
	unsigned v = 0;
	// Goes from the highest byte down, shifting what it has so far: bytes 34 12 give 0x12, then
	// 0x1234. The cast to uint8 keeps bytes from 0x80 up from being sign-extended into the upper
	// bits.
	for (int i = size - 1; i >= 0; i--)
		v = v << 8 | static_cast<uint8>(file[offset + i]);
	return v;
}

TEST_F(SnapshotTest, RecordFieldsLieAtTheirOffsets)
{
	new_machine();
	// Unlike values in neighbouring fields, so a swap or a shift by one byte is noticed. The
	// interrupt bytes 1, 0, 1, 0 read as one little-endian number are the 0x00010001 expected
	// below.
	MOS6510State cpu = { 0x11, 0x22, 0x33, 0xc3, 0x2f, 0x35, 0x1234, 0x01f7, { 1, 0, 1, 0 }, true, 0x9a, true };
	c64->TheCPU->SetState(&cpu);
	c64->TheVIC->WriteRegister(0x0e, 0x81); // sprite 7 x
	c64->TheVIC->WriteRegister(0x10, 0x80);
	c64->TheVIC->WriteRegister(0x15, 0x80);
	c64->TheVIC->WriteRegister(0x20, 0x07);
	c64->TheVIC->WriteRegister(0x2e, 0x0d); // sprite 7 colour
	c64->TheVIC->WriteRegister(0x12, 0x40); // raster compare
	c64->TheCIA1->WriteRegister(0x06, 0x21, c64->TheCPU->Clock()); // timer B latch
	c64->TheCIA1->WriteRegister(0x07, 0x43, c64->TheCPU->Clock());
	// Bit 7 of the written value means that the other set bits are added to the mask, so 0x82
	// leaves 0x02, the value the table expects.
	c64->TheCIA2->WriteRegister(0x0d, 0x82, c64->TheCPU->Clock()); // interrupt mask
	ASSERT_TRUE(save("fields.fss"));
	std::string f = card.ReadFile("fields.fss");
	ASSERT_EQ(f.size(), 66796u);

	// Read back after the save, with nothing run in between, for fields whose value the chip works
	// out itself, such as vc_base or sprite_base.
	c64->TheCPU->GetState(&cpu);
	MOS6569State vic;
	c64->TheVIC->GetState(&vic);
	MOS6526State cia1, cia2;
	c64->TheCIA1->GetState(&cia1);
	c64->TheCIA2->GetState(&cia2);
	// Offsets are written as record start plus position in the record, for example 165 + 18 for
	// CIA 1's timer B latch, where the bytes 0x21 and 0x43 make 0x4321. The padding rows require
	// zeros, so that equal machines give equal files.
	struct Field {
		const char *name;
		size_t offset;
		int size;
		unsigned value;
	} const fields[] = {
		{ .name = "6510 a", .offset = 66777, .size = 1, .value = cpu.a },
		{ .name = "6510 y", .offset = 66779, .size = 1, .value = cpu.y },
		{ .name = "6510 p", .offset = 66780, .size = 1, .value = cpu.p },
		{ .name = "6510 ddr", .offset = 66781, .size = 1, .value = cpu.ddr },
		{ .name = "6510 pr", .offset = 66782, .size = 1, .value = cpu.pr },
		{ .name = "6510 pc", .offset = 66783, .size = 2, .value = cpu.pc },
		{ .name = "6510 sp", .offset = 66785, .size = 2, .value = 0x01f7 },
		{ .name = "6510 intr", .offset = 66787, .size = 4, .value = 0x00010001 },
		{ .name = "6510 nmi_state", .offset = 66791, .size = 1, .value = 1 },
		{ .name = "6510 dfff_byte", .offset = 66792, .size = 1, .value = 0x9a },
		{ .name = "6510 instruction_complete", .offset = 66793, .size = 1, .value = 1 },
		{ .name = "6510 padding", .offset = 66794, .size = 1, .value = 0 },
		{ .name = "separator", .offset = 66795, .size = 1, .value = 0 },
		{ .name = "vic m7x", .offset = 16 + 14, .size = 1, .value = 0x81 },
		{ .name = "vic mx8", .offset = 16 + 16, .size = 1, .value = 0x80 },
		{ .name = "vic me", .offset = 16 + 21, .size = 1, .value = 0x80 },
		{ .name = "vic ec", .offset = 16 + 32, .size = 1, .value = vic.ec },
		{ .name = "vic m7c", .offset = 16 + 46, .size = 1, .value = vic.m7c },
		{ .name = "vic pad0", .offset = 16 + 47, .size = 1, .value = 0 },
		{ .name = "vic irq_raster", .offset = 16 + 48, .size = 2, .value = 0x40 },
		{ .name = "vic vc_base", .offset = 16 + 52, .size = 2, .value = vic.vc_base },
		{ .name = "vic mc_base 7", .offset = 16 + 72, .size = 1, .value = vic.mc_base[7] },
		{ .name = "vic border_on", .offset = 16 + 77, .size = 1, .value = vic.border_on },
		{ .name = "vic bitmap_base", .offset = 16 + 84, .size = 2, .value = vic.bitmap_base },
		{ .name = "vic sprite_base 7", .offset = 16 + 100, .size = 2, .value = vic.sprite_base[7] },
		{ .name = "vic padding 102", .offset = 16 + 102, .size = 2, .value = 0 },
		{ .name = "vic cycle", .offset = 16 + 104, .size = 4, .value = static_cast<unsigned>(vic.cycle) },
		{ .name = "vic raster_x", .offset = 16 + 108, .size = 2, .value = vic.raster_x },
		{ .name = "vic padding 110", .offset = 16 + 110, .size = 2, .value = 0 },
		{ .name = "vic ml_index", .offset = 16 + 112, .size = 4, .value = static_cast<unsigned>(vic.ml_index) },
		{ .name = "vic ud_border_on", .offset = 16 + 118, .size = 1, .value = vic.ud_border_on },
		{ .name = "vic padding 119", .offset = 16 + 119, .size = 1, .value = 0 },
		{ .name = "cia1 tb_lo", .offset = 165 + 6, .size = 1, .value = cia1.tb_lo },
		{ .name = "cia1 latchb", .offset = 165 + 18, .size = 2, .value = 0x4321 },
		{ .name = "cia1 padding", .offset = 165 + 25, .size = 1, .value = 0 },
		{ .name = "cia2 int_mask", .offset = 191 + 24, .size = 1, .value = 0x02 },
		{ .name = "cia2 padding", .offset = 191 + 25, .size = 1, .value = 0 },
	};
	for (const Field &field : fields)
		EXPECT_EQ(file_value(f, field.offset, field.size), field.value) << field.name;
	// The table compares these two with the chip's own answer, which would agree even if the
	// register writes had been lost. Here they are held against the values written.
	EXPECT_EQ(vic.ec, 0x07);
	EXPECT_EQ(vic.m7c, 0x0d);
}

// Every chip record and memory block of a machine, read through the chips
struct MachineState {
	explicit MachineState(C64 *c64)
	{
		// Zeroed first, so that padding compares equal
		memset(&cpu, 0, sizeof(cpu));
		memset(&cpu1541, 0, sizeof(cpu1541));
		memset(&vic, 0, sizeof(vic));
		memset(&sid, 0, sizeof(sid));
		memset(&cia1, 0, sizeof(cia1));
		memset(&cia2, 0, sizeof(cia2));
		memset(&job, 0, sizeof(job));
		c64->TheCPU->GetState(&cpu);
		c64->TheCPU1541->GetState(&cpu1541);
		c64->TheVIC->GetState(&vic);
		c64->TheSID->GetState(&sid);
		c64->TheCIA1->GetState(&cia1);
		c64->TheCIA2->GetState(&cia2);
		c64->TheJob1541->GetState(&job);
		// The memory is copied, not referenced, so the state stays usable after the machine it
		// came from has been destroyed.
		ram.assign(c64->RAM, c64->RAM + C64_RAM_SIZE);
		color.assign(c64->Color, c64->Color + COLOR_RAM_SIZE);
		ram1541.assign(c64->RAM1541, c64->RAM1541 + DRIVE_RAM_SIZE);
	}
	MOS6510State cpu;
	MOS6502State cpu1541;
	MOS6569State vic;
	MOS6581State sid;
	MOS6526State cia1, cia2;
	Job1541State job;
	std::vector<uint8> ram, color, ram1541;
};

// Turns a record into text so that a failed comparison prints the differing bytes. It includes
// padding, so both records must have been zeroed before they were filled. The buffer holds two
// digits, a space and the terminator.
template <typename T> std::string hex_record(const T &r)
{
	std::string s;
	char b[4];
	for (size_t i = 0; i < sizeof(T); i++) {
		snprintf(b, sizeof(b), "%02x ", reinterpret_cast<const uint8 *>(&r)[i]);
		s += b;
	}
	return s;
}

// A macro, so that a failure is reported at the line of the caller and #a can print which record
// differs.
#define EXPECT_SAME_RECORD(a, b) \
	EXPECT_EQ(hex_record(a), hex_record(b)) << #a

TEST(SnapshotMachine, BootedMachineComesBackRecordByRecordInAFreshOne)
{
	// All four combinations, because the setting at load time must not matter: the file decides
	// whether the drive processor runs afterwards, in both directions.
	struct Case {
		bool saved_with_drive_processor;
		bool drive_processor_before_load;
	} const cases[] = {
		{ .saved_with_drive_processor = false, .drive_processor_before_load = false },
		{ .saved_with_drive_processor = false, .drive_processor_before_load = true },
		{ .saved_with_drive_processor = true, .drive_processor_before_load = false },
		{ .saved_with_drive_processor = true, .drive_processor_before_load = true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "saved with 1541 " << c.saved_with_drive_processor << ", on before load "
		                                << c.drive_processor_before_load);
		// Declared before the machines, so it is destroyed after them and the files under /rd/
		// stay available while they exist.
		TestCard card;
		ASSERT_TRUE(CreateImageFile("/rd/disk.d64"));
		ThePrefs = Prefs();
		ThePrefs.Emul1541Proc = c.saved_with_drive_processor;
		strcpy(ThePrefs.DrivePath[0], "/rd/disk.d64");
		// Lives outside the block below, which destroys the first machine before the second one is
		// built.
		std::unique_ptr<MachineState> before;
		{
			RunningC64 a;
			ASSERT_TRUE(a.roms_loaded());
			ASSERT_TRUE(a.WaitForText("READY.", 300));
			a.Type("POKE53280,2:POKE54296,15:POKE54272,99:POKE2040,13:POKE53269,3\r");
			for (int i = 0; i < DRIVE_RAM_SIZE; i++)
				a.c64->RAM1541[i] = static_cast<uint8>(i * 5 + 1);
			// The head inside track 18: a load must restore the read position on the GCR surface,
			// which a machine with the drive processor off has yet to allocate
			Job1541State head = { 36, 17 * GCR_TRACK_SIZE + 1234, false, false };
			a.c64->TheJob1541->SetState(&head);
			// Snapshots are taken at the frame boundary
			MOS6569State vic;
			do {
				a.RunLines(1);
				a.c64->TheVIC->GetState(&vic);
			} while (vic.raster != 0 || (vic.ctrl1 & 0x80));
			a.c64->SaveSnapshot(const_cast<char *>("/rd/a.fss"));
			before.reset(new MachineState(a.c64));
		}

		// Also puts the drive path back to its default, so the disk image path checked below has
		// to come from the file.
		ThePrefs = Prefs();
		ThePrefs.Emul1541Proc = c.drive_processor_before_load;
		RunningC64 b;
		// Lets the second machine get into a state of its own, which the load then has to replace
		// completely.
		b.RunFrames(3);
		testing::internal::CaptureStdout();
		bool ok = b.c64->LoadSnapshot(const_cast<char *>("/rd/a.fss"));
		std::string out = testing::internal::GetCapturedStdout();
		ASSERT_TRUE(ok) << out;
		EXPECT_EQ(out, "");
		MachineState after(b.c64);
		EXPECT_SAME_RECORD(before->cpu, after.cpu);
		EXPECT_SAME_RECORD(before->vic, after.vic);
		EXPECT_SAME_RECORD(before->sid, after.sid);
		EXPECT_SAME_RECORD(before->cia1, after.cia1);
		EXPECT_SAME_RECORD(before->cia2, after.cia2);
		EXPECT_TRUE(before->ram == after.ram);
		EXPECT_TRUE(before->color == after.color);
		EXPECT_EQ(ThePrefs.Emul1541Proc, c.saved_with_drive_processor);
		// A file saved without the drive processor has no drive records. Its path stays at the
		// default of the reset preferences, and the drive state is not compared.
		if (c.saved_with_drive_processor) {
			EXPECT_STREQ(ThePrefs.DrivePath[0], "/rd/disk.d64");
			EXPECT_SAME_RECORD(before->cpu1541, after.cpu1541);
			EXPECT_SAME_RECORD(before->job, after.job);
			EXPECT_TRUE(before->ram1541 == after.ram1541);
			EXPECT_TRUE(b.c64->TheIEC->LinesCarry()) << "device 8 on the drive processor's bus lines";
		} else {
			EXPECT_STREQ(ThePrefs.DrivePath[0], "/rd/64prgs");
			EXPECT_FALSE(b.c64->TheIEC->LinesCarry()) << "device 8 served through the serial bus traps";
		}
		// The restored machine goes on running
		b.RunFrames(5);
		// The second machine never had this line typed, so finding it after five more frames shows
		// that the restored screen is still being displayed.
		EXPECT_NE(b.ScreenText().find("POKE53280,2"), std::string::npos) << b.ScreenText();
	}
}

// Files written by an earlier build: a machine at READY with a BASIC program typed and the
// expansion unit on, and one with the drive processor on while LOAD"$",8 searches a blank disk
// /rd/disk.d64. Each loads into a fresh machine and saves again to the same bytes, so files
// written before and after a change of the record code are interchangeable.
TEST(SnapshotMachine, FilesOfAnEarlierBuildLoadAndSaveToTheSameBytes)
{
	struct Case {
		const char *name;
		bool drive_processor;
	} const cases[] = {
		{ .name = "ready.fss", .drive_processor = false },
		{ .name = "drive.fss", .drive_processor = true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::ifstream in(std::string(TEVRO_SOURCE_DIR) + "/tests/fixtures/" + c.name, std::ios::binary);
		std::stringstream fixture;
		fixture << in.rdbuf();
		// A fixture that cannot be opened leaves the stream empty and stops the test here, instead
		// of as a confusing load error further down.
		ASSERT_FALSE(fixture.str().empty());
		TestCard card;
		card.WriteFile(c.name, fixture.str());
		ASSERT_TRUE(CreateImageFile("/rd/disk.d64"));
		ThePrefs = Prefs();
		// The snapshot layout has no record for the expansion unit, so the setting cannot come
		// from the file and is made before the machine is built.
		ThePrefs.REUSize = REU_512K;
		RunningC64 m;
		ASSERT_TRUE(m.roms_loaded());
		m.RunFrames(3);
		std::string path = "/rd/" + std::string(c.name);
		testing::internal::CaptureStdout();
		bool ok = m.c64->LoadSnapshot(&path[0]);
		std::string out = testing::internal::GetCapturedStdout();
		ASSERT_TRUE(ok) << out;
		EXPECT_EQ(out, "");
		EXPECT_EQ(ThePrefs.Emul1541Proc, c.drive_processor);
		// No frame runs between load and save. Emulating even a little would move clocks and
		// counters, and the bytes could no longer match.
		ASSERT_TRUE(m.c64->SaveSnapshot(const_cast<char *>("/rd/again.fss")));
		EXPECT_TRUE(card.ReadFile("again.fss") == fixture.str());
	}
}

} // namespace
