// Snapshot files: layout, round trip into a fresh machine, and every failure.
#include <gtest/gtest.h>

#include "C64.h"
#include "CIA.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "SID.h"
#include "VIC.h"
#include "harness.h"

namespace {

class SnapshotTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ResetConsole();
		ThePrefs = Prefs();
	}
	void TearDown() override { delete c64; }

	void new_machine()
	{
		delete c64;
		c64 = new C64;
		memset(c64->Kernal, 0, KERNAL_ROM_SIZE);
		c64->Kernal[0x1ffc] = 0x00;
		c64->Kernal[0x1ffd] = 0xe0;
		c64->power_on();
		// On line 0, the frame boundary at which snapshots are taken and loaded
		c64->TheVIC->EmulateLine();
	}

	// Puts some recognisable state into every part of the machine
	void scribble()
	{
		for (int i = 0x0200; i < 0x8000; i++)
			c64->RAM[i] = static_cast<uint8>(i * 13 + 7);
		for (int i = 0; i < COLOR_RAM_SIZE; i++)
			c64->Color[i] = i & 15;
		c64->TheVIC->WriteRegister(0x20, 0x05);
		c64->TheVIC->WriteRegister(0x15, 0x81);
		c64->TheVIC->WriteRegister(0x00, 0x42);
		c64->TheSID->WriteRegister(0x18, 0x1f);
		c64->TheSID->WriteRegister(0x00, 0x34);
		c64->TheCIA1->WriteRegister(0x04, 0x99);
		c64->TheCIA2->WriteRegister(0x02, 0x3f);
		c64->TheCIA2->WriteRegister(0x00, 0x03);
	}

	bool save(const char *name)
	{
		std::string path = std::string("/rd/") + name;
		c64->SaveSnapshot(&path[0]);
		return !card.ReadFile(name).empty();
	}

	bool load(const char *name, std::string *output = nullptr)
	{
		std::string path = std::string("/rd/") + name;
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
	EXPECT_EQ(card.ReadFile("plain.fss").size(), 66796u);
	std::string plain = card.ReadFile("plain.fss");
	EXPECT_EQ(plain.substr(0, 16), std::string("TevroSnapshot\n\0\0", 16));

	ThePrefs.Emul1541Proc = true;
	ASSERT_TRUE(save("drive.fss"));
	std::string drive = card.ReadFile("drive.fss");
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

	new_machine();
	std::string out;
	ASSERT_TRUE(load("a.fss", &out)) << out;
	EXPECT_EQ(out, "");
	ASSERT_TRUE(save("b.fss"));
	EXPECT_EQ(card.ReadFile("b.fss"), a);
	EXPECT_EQ(c64->RAM[0x1234], static_cast<uint8>(0x1234 * 13 + 7));
}

TEST_F(SnapshotTest, ExtraTextInTheHeaderLineIsSkipped)
{
	new_machine();
	scribble();
	ASSERT_TRUE(save("a.fss"));
	std::string a = card.ReadFile("a.fss");
	card.WriteFile("long.fss", "TevroSnapshot with a comment\n" + a.substr(14));

	new_machine();
	ASSERT_TRUE(load("long.fss"));
	ASSERT_TRUE(save("b.fss"));
	EXPECT_EQ(card.ReadFile("b.fss"), a);
}

TEST_F(SnapshotTest, Failures)
{
	new_machine();
	ASSERT_TRUE(save("good.fss"));
	std::string good = card.ReadFile("good.fss");

	struct Case {
		const char *name;
		std::string contents;
		const char *output;
	} const cases[] = {
		{ "missing.fss", "", "Can't open snapshot file: OK\n" },
		{ "magic.fss", "TevroSnapshoX\n" + good.substr(14), "Not a Tevro snapshot file: OK\n" },
		{ "empty.fss", std::string(), "Not a Tevro snapshot file: OK\n" },
		{ "header.fss", "TevroSnapshot", "Unknown snapshot format: OK\n" },
		{ "format.fss", "TevroSnapshot\n\x01" + good.substr(15), "Unknown snapshot format: OK\n" },
		{ "vic.fss", good.substr(0, 100), "LoadVICState 0\nLoadSIDState\nLoadCIAState2\nLoadCPUState\nLoadVICState 0\n"
		                                  "Error reading snapshot file: OK\n" },
		{ "drivepath.fss", good.substr(0, 15) + '\x01' + good.substr(16) + std::string(100, 'p'),
		  "flags & SNAPSHOT_1541\nLoad1541State\nLoad1541JobState\nError reading snapshot file: OK\n" },
	};
	for (const Case &c : cases) {
		if (strcmp(c.name, "missing.fss") != 0)
			card.WriteFile(c.name, c.contents);
		std::string out;
		EXPECT_FALSE(load(c.name, &out)) << c.name;
		EXPECT_EQ(out, c.output) << c.name;
	}
}

TEST_F(SnapshotTest, ShortRamBlockKeepsWhatWasReadAndResets)
{
	new_machine();
	scribble();
	ASSERT_TRUE(save("good.fss"));
	std::string good = card.ReadFile("good.fss");
	// Cut the file in the middle of the RAM block, which starts at offset 217
	card.WriteFile("short.fss", good.substr(0, 217 + 0x3000));

	new_machine();
	std::string out;
	EXPECT_FALSE(load("short.fss", &out));
	EXPECT_EQ(out, "LoadCPUState\nError reading snapshot file: OK\n");
	EXPECT_EQ(c64->RAM[0x2fff], static_cast<uint8>(0x2fff * 13 + 7));
	MOS6510State cpu;
	c64->TheCPU->GetState(&cpu);
	EXPECT_EQ(cpu.intr[INT_RESET], 1);
}

} // namespace
