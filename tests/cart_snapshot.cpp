// Snapshots with a cartridge: its part follows all others, it brings back the cartridge's
// registers and RAM without a reset, a snapshot without it takes a cartridge out, and one whose
// cartridge file is gone fails with the reason. Snapshots without a cartridge keep their size.
#include <gtest/gtest.h>

#include <string>

#include "C64.h"
#include "CPUC64.h"
#include "Cartridge.h"
#include "Prefs.h"
#include "VIC.h"
#include "cart_util.h"
#include "harness.h"

namespace {

const size_t PLAIN_SNAPSHOT_SIZE = 66796;
const size_t CARTRIDGE_PART_SIZE = 256 + Cartridge::STATE_SIZE;

class CartSnapshot : public ::testing::Test {
protected:
	void SetUp() override
	{
		ResetConsole();
		std::string ef = crt_header(CRT_EASYFLASH, true, false);
		for (int b = 0; b < 8; b++)
			ef += crt_chip(b, 0x8000, 0x2000, char(b), CRT_CHIP_FLASH) + crt_chip(b, 0xa000, 0x2000, char(0x80 + b), CRT_CHIP_FLASH);
		card.WriteFile("ef.crt", ef);
		c64 = new C64;
		memset(c64->Kernal, 0, KERNAL_ROM_SIZE);
		c64->Kernal[0x1ffd] = 0xe0;
		c64->power_on();
		c64->TheVIC->EmulateLine();
		c64->TheCPU->ExtConfig = 7;
	}
	void TearDown() override { delete c64; }

	std::string save()
	{
		char name[] = "/rd/s.fss";
		testing::internal::CaptureStdout();
		EXPECT_TRUE(c64->SaveSnapshot(name));
		testing::internal::GetCapturedStdout();
		return card.ReadFile("s.fss");
	}
	bool load(std::string *out = nullptr)
	{
		char name[] = "/rd/s.fss";
		testing::internal::CaptureStdout();
		bool ok = c64->LoadSnapshot(name);
		std::string o = testing::internal::GetCapturedStdout();
		if (out)
			*out = o;
		return ok;
	}
	uint8 peek(uint16 adr) { return c64->TheCPU->ExtReadByte(adr); }
	// Puts the cartridge in and lets the processor take the reset that follows
	void attach()
	{
		ASSERT_TRUE(c64->AttachCartridge("/rd/ef.crt"));
		c64->TheCPU->EmulateLine(1);
	}

	TestCard card;
	C64 *c64 = nullptr;
};

TEST_F(CartSnapshot, TheCartridgePartFollowsAndBringsBackItsRegistersAndRAM)
{
	EXPECT_EQ(save().size(), PLAIN_SNAPSHOT_SIZE);
	EXPECT_EQ(uint8(save()[15]), 0);

	attach();
	c64->TheCPU->ExtWriteByte(0xde00, 5);
	c64->TheCPU->ExtWriteByte(0xde02, 0x87);
	c64->TheCPU->ExtWriteByte(0xdf10, 0xab);
	std::string file = save();
	ASSERT_EQ(file.size(), PLAIN_SNAPSHOT_SIZE + CARTRIDGE_PART_SIZE);
	EXPECT_EQ(uint8(file[15]), 2);
	EXPECT_EQ(file.substr(PLAIN_SNAPSHOT_SIZE, 11), std::string("/rd/ef.crt", 11));

	// Into a machine that has no cartridge, and into one with the same cartridge in another state
	c64->DetachCartridge();
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		c64->RAM[0x1234] = 0x77;
		ASSERT_TRUE(load());
		ASSERT_NE(c64->TheCartridge, nullptr);
		EXPECT_STREQ(ThePrefs.CartridgePath, "/rd/ef.crt");
		EXPECT_FALSE(c64->TheCartridge->Exrom());
		EXPECT_FALSE(c64->TheCartridge->Game());
		EXPECT_EQ(peek(0x8000), 5);
		EXPECT_EQ(peek(0xa000), 0x85);
		EXPECT_EQ(peek(0xdf10), 0xab);
		EXPECT_NE(c64->RAM[0x1234], 0x77);	// RAM from the snapshot, and no reset pending
		MOS6510State s;
		c64->TheCPU->GetState(&s);
		EXPECT_EQ(s.intr[INT_RESET], 0);
		c64->TheCPU->ExtWriteByte(0xde00, 1);
		c64->TheCPU->ExtWriteByte(0xdf10, 0);
	}
}

TEST_F(CartSnapshot, ASnapshotWithoutTheCartridgeTakesItOutAndAMissingFileFails)
{
	save();
	attach();
	ASSERT_TRUE(load());
	EXPECT_EQ(c64->TheCartridge, nullptr);
	EXPECT_EQ(c64->TheCPU->TheCartridge, nullptr);
	EXPECT_STREQ(ThePrefs.CartridgePath, "");
	c64->RAM[0x8000] = 0x5a;
	EXPECT_EQ(peek(0x8000), 0x5a);

	attach();
	std::string file = save();
	c64->DetachCartridge();
	card.WriteFile("ef.crt", "gone");
	std::string out;
	EXPECT_FALSE(load(&out));
	EXPECT_NE(out.find("Error reading snapshot file (cartridge /rd/ef.crt: is not a cartridge image"), std::string::npos)
		<< out;
	EXPECT_EQ(c64->TheCartridge, nullptr);

	// Cut inside the part
	card.WriteFile("s.fss", file.substr(0, PLAIN_SNAPSHOT_SIZE + 100));
	EXPECT_FALSE(load(&out));
	EXPECT_NE(out.find("Error reading snapshot file (cartridge: cut short)"), std::string::npos) << out;
}

} // namespace
