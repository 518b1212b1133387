// The images of tools/make_crt.py: each loads as its type with banks that identify themselves,
// and the whole machine with the real ROMs starts into each, whose program switches through
// every bank with the type's own register and leaves what it read on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "C64.h"
#include "CPUC64.h"
#include "Cartridge.h"
#include "Prefs.h"
#include "harness.h"

namespace {

const uint16 ID_OFFSET = 0x1ff0;
const uint16 DONE = 0x07e7;
const uint8 DONE_BYTE = 0x42;

std::string image(const std::string &name)
{
	std::ifstream in(std::string(TEVRO_CRT_DIR) + "/" + name + ".crt", std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

struct ImageCase {
	const char *name;
	uint16 type;
	int banks;
	bool romh;	// the bank loop also reads ROMH
};

const ImageCase IMAGES[] = {
	{ .name = "ocean", .type = CRT_OCEAN, .banks = 8, .romh = false },
	{ .name = "magicdesk", .type = CRT_MAGIC_DESK, .banks = 16, .romh = false },
	{ .name = "system3", .type = CRT_SYSTEM3, .banks = 8, .romh = false },
	{ .name = "dinamic", .type = CRT_DINAMIC, .banks = 16, .romh = false },
	{ .name = "easyflash", .type = CRT_EASYFLASH, .banks = 8, .romh = true },
	{ .name = "normal16k", .type = CRT_NORMAL, .banks = 1, .romh = true },
	{ .name = "simons", .type = CRT_SIMONS_BASIC, .banks = 1, .romh = true },
};

TEST(CartImages, EachBankIdentifiesItself)
{
	TestCard card;
	for (const ImageCase &c : IMAGES) {
		SCOPED_TRACE(c.name);
		card.WriteFile("i.crt", image(c.name));
		const char *problem = nullptr;
		Cartridge *cart = Cartridge::Load("/rd/i.crt", &problem);
		ASSERT_NE(cart, nullptr) << problem;
		EXPECT_EQ(cart->Type(), c.type);
		// Banks 1 and up are their number throughout (bank 0 holds the program)
		for (int b = 1; b < c.banks; b++) {
			if (c.type == CRT_SYSTEM3)
				cart->WriteIO1(0xde00 + b, 0);
			else if (c.type == CRT_DINAMIC)
				cart->ReadIO1(0xde00 + b, 0);
			else
				cart->WriteIO1(0xde00, b);
			EXPECT_EQ(cart->ReadROML(ID_OFFSET), b);
			EXPECT_EQ(cart->ReadROML(0), b);
			if (c.romh) {
				EXPECT_EQ(cart->ReadROMH(ID_OFFSET), 0x80 + b);
			}
		}
		delete cart;
	}
}

// The machine started with the image as its cartridge, run until the program is done
class CartMachine : public ::testing::Test {
protected:
	bool start(const char *name)
	{
		card.WriteFile(std::string(name) + ".crt", image(name));
		ThePrefs = Prefs();
		snprintf(ThePrefs.CartridgePath, sizeof(ThePrefs.CartridgePath), "/rd/%s.crt", name);
		machine = new RunningC64;
		if (!machine->roms_loaded() || !machine->c64->TheCartridge)
			return false;
		for (int frame = 0; frame < 100 && ram(DONE) != DONE_BYTE; frame++)
			machine->RunFrames(1);
		return ram(DONE) == DONE_BYTE;
	}
	void TearDown() override { delete machine; }
	uint8 ram(uint16 adr) const { return machine->c64->RAM[adr]; }

	TestCard card;
	RunningC64 *machine = nullptr;
};

TEST_F(CartMachine, EveryTypeStartsAndSwitchesThroughItsBanks)
{
	for (const ImageCase &c : IMAGES) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(start(c.name));
		for (int b = 0; b < c.banks; b++) {
			EXPECT_EQ(ram(0x0400 + b), b) << "ROML bank " << b;
			if (c.romh) {
				EXPECT_EQ(ram(0x0500 + b), 0x80 + b) << "ROMH bank " << b;
			}
		}
		delete machine;
		machine = nullptr;
	}
}

TEST_F(CartMachine, EightKilobytesLeaveBASICAndUltimaxStartsFromROMH)
{
	ASSERT_TRUE(start("normal8k"));
	EXPECT_EQ(ram(0x0400), 0);
	uint8 basic[BASIC_ROM_SIZE];
	ASSERT_TRUE(ReadSharedRom("Basic ROM", basic, sizeof(basic)));
	EXPECT_EQ(ram(0x0500), basic[ID_OFFSET]);
	delete machine;
	machine = nullptr;

	ASSERT_TRUE(start("ultimax"));
	EXPECT_EQ(ram(0x0400), 0);
	EXPECT_EQ(ram(0x0401), 0x80);
}

TEST_F(CartMachine, SimonsBASICReadOfIO1GivesEightKilobytes)
{
	ASSERT_TRUE(start("simons"));
	uint8 basic[BASIC_ROM_SIZE];
	ASSERT_TRUE(ReadSharedRom("Basic ROM", basic, sizeof(basic)));
	EXPECT_EQ(ram(0x0600), basic[ID_OFFSET]);
}

TEST_F(CartMachine, EpyxShowsItsLastPageAtIO2AndTurnsItselfOff)
{
	ASSERT_TRUE(start("epyx"));
	EXPECT_EQ(ram(0x0600), 0);
	EXPECT_EQ(ram(0x0601), 0xa5);	// RAM under the ROM, which has turned itself off
	EXPECT_TRUE(machine->c64->TheCartridge->Exrom());
}

TEST_F(CartMachine, EasyFlashProgramWritesTheFlashWhichIsSavedBack)
{
	ASSERT_TRUE(start("easyflash"));
	EXPECT_EQ(ram(0x0600), 1 & 0xfe);
	Cartridge *cart = machine->c64->TheCartridge;
	EXPECT_TRUE(cart->FlashModified());
	machine->c64->SaveCartridge();
	EXPECT_FALSE(cart->FlashModified());
	std::string saved = card.ReadFile("easyflash.crt");
	std::string original = image("easyflash");
	ASSERT_EQ(saved.size(), original.size());
	// The packets as the tool wrote them (ROML and ROMH per bank), with the programmed byte
	// at the start of ROML bank 1's data
	size_t at = 0x40 + 2 * (0x10 + 0x2000) + 0x10;
	EXPECT_EQ(uint8(saved[at]), 0);
	EXPECT_EQ(uint8(original[at]), 1);
	saved[at] = original[at];
	EXPECT_EQ(saved.substr(0x40), original.substr(0x40));
}

} // namespace
