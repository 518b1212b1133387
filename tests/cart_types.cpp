// The cartridge types: the bank registers and lines of each, the Epyx FastLoad's time-out,
// EasyFlash's control register and RAM, its flash chips' command sequences as a program running
// on the processor uses them, and saving the flash back to the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "C64.h"
#include "CPUC64.h"
#include "Cartridge.h"
#include "Prefs.h"
#include "cart_util.h"
#include "cpu_steps.h"
#include "harness.h"

namespace {

// A cartridge file whose ROML bank b is filled with b and ROMH bank b with $80 + b
std::string identifying_crt(uint16 type, bool exrom, bool game, int banks, bool romh,
	uint16 kind = CRT_CHIP_ROM)
{
	std::string f = crt_header(type, exrom, game);
	for (int b = 0; b < banks; b++) {
		f += crt_chip(b, 0x8000, 0x2000, char(b), kind);
		if (romh)
			f += crt_chip(b, 0xa000, 0x2000, char(0x80 + b), kind);
	}
	return f;
}

// LINES lets that many raster lines pass
enum Op { WRITE_IO1, READ_IO1, READ_IO2, WRITE_IO2, READ_ROML, LINES };

struct Access {
	Op op;
	uint16 adr;
	uint8 value;
};

struct TypeCase {
	const char *name;
	uint16 type;
	bool exrom, game;	// in the header
	int banks;
	bool romh;
	std::vector<Access> accesses;
	bool expect_exrom, expect_game;
	int expect_roml;	// the bank ROML shows (its fill byte); -1 when not checked
	int expect_io2;		// what an I/O2 read returns; -1 when not checked
};

class CartTypes : public ::testing::Test {
protected:
	Cartridge *load(const std::string &bytes, const char *name = "t.crt")
	{
		card.WriteFile(name, bytes);
		const char *problem = nullptr;
		Cartridge *c = Cartridge::Load((std::string("/rd/") + name).c_str(), &problem);
		EXPECT_NE(c, nullptr) << problem;
		return c;
	}

	TestCard card;
};

const uint8 OPEN_BUS = 0x3c;

TEST_F(CartTypes, BankRegistersAndLinesFollowTheirAccesses)
{
	const TypeCase cases[] = {
		{ .name = "normal 8 KB", .type = CRT_NORMAL, .exrom = false, .game = true, .banks = 1, .romh = false,
		  .accesses = { { WRITE_IO1, 0xde00, 1 } }, .expect_exrom = false, .expect_game = true, .expect_roml = 0,
		  .expect_io2 = OPEN_BUS },
		{ .name = "Ocean bank", .type = CRT_OCEAN, .exrom = false, .game = true, .banks = 16, .romh = false,
		  .accesses = { { WRITE_IO1, 0xde00, 0x45 } }, .expect_exrom = false, .expect_game = true, .expect_roml = 5,
		  .expect_io2 = -1 },
		{ .name = "Ocean 16 KB", .type = CRT_OCEAN, .exrom = false, .game = false, .banks = 4, .romh = true,
		  .accesses = { { WRITE_IO1, 0xde00, 2 } }, .expect_exrom = false, .expect_game = false, .expect_roml = 2,
		  .expect_io2 = -1 },
		{ .name = "Magic Desk bank", .type = CRT_MAGIC_DESK, .exrom = false, .game = true, .banks = 128, .romh = false,
		  .accesses = { { WRITE_IO1, 0xde00, 0x7e } }, .expect_exrom = false, .expect_game = true, .expect_roml = 0x7e,
		  .expect_io2 = -1 },
		{ .name = "Magic Desk off", .type = CRT_MAGIC_DESK, .exrom = false, .game = true, .banks = 4, .romh = false,
		  .accesses = { { WRITE_IO1, 0xde00, 0x81 } }, .expect_exrom = true, .expect_game = true, .expect_roml = 1,
		  .expect_io2 = -1 },
		{ .name = "System 3 write", .type = CRT_SYSTEM3, .exrom = false, .game = true, .banks = 64, .romh = false,
		  .accesses = { { WRITE_IO1, 0xde2a, 0 } }, .expect_exrom = false, .expect_game = true, .expect_roml = 0x2a,
		  .expect_io2 = -1 },
		{ .name = "System 3 read", .type = CRT_SYSTEM3, .exrom = false, .game = true, .banks = 8, .romh = false,
		  .accesses = { { WRITE_IO1, 0xde05, 0 }, { READ_IO1, 0xde03, 0 } }, .expect_exrom = false,
		  .expect_game = true, .expect_roml = 0, .expect_io2 = -1 },
		{ .name = "Dinamic", .type = CRT_DINAMIC, .exrom = false, .game = true, .banks = 16, .romh = false,
		  .accesses = { { READ_IO1, 0xde0b, 0 }, { WRITE_IO1, 0xde01, 0 } }, .expect_exrom = false,
		  .expect_game = true, .expect_roml = 11, .expect_io2 = -1 },
		{ .name = "Simons' BASIC at reset", .type = CRT_SIMONS_BASIC, .exrom = false, .game = true, .banks = 1,
		  .romh = true, .accesses = {}, .expect_exrom = false, .expect_game = false, .expect_roml = 0,
		  .expect_io2 = -1 },
		{ .name = "Simons' BASIC read", .type = CRT_SIMONS_BASIC, .exrom = false, .game = false, .banks = 1,
		  .romh = true, .accesses = { { READ_IO1, 0xde00, 0 } }, .expect_exrom = false, .expect_game = true,
		  .expect_roml = 0, .expect_io2 = -1 },
		{ .name = "Simons' BASIC write", .type = CRT_SIMONS_BASIC, .exrom = false, .game = false, .banks = 1,
		  .romh = true, .accesses = { { READ_IO1, 0xde00, 0 }, { WRITE_IO1, 0xde00, 0 } }, .expect_exrom = false,
		  .expect_game = false, .expect_roml = 0, .expect_io2 = -1 },
		{ .name = "Epyx on, its last page at I/O2", .type = CRT_EPYX_FASTLOAD, .exrom = false, .game = true,
		  .banks = 1, .romh = false, .accesses = { { LINES, 0, 7 } }, .expect_exrom = false, .expect_game = true,
		  .expect_roml = 0, .expect_io2 = 0 },
		{ .name = "Epyx times out", .type = CRT_EPYX_FASTLOAD, .exrom = false, .game = true, .banks = 1,
		  .romh = false, .accesses = { { LINES, 0, 8 }, { READ_ROML, 0x100, 0 } }, .expect_exrom = true,
		  .expect_game = true, .expect_roml = -1, .expect_io2 = 0 },
		{ .name = "Epyx I/O1 turns it on", .type = CRT_EPYX_FASTLOAD, .exrom = false, .game = true, .banks = 1,
		  .romh = false, .accesses = { { LINES, 0, 20 }, { READ_ROML, 0x100, 0 }, { READ_IO1, 0xde00, 0 },
		  { LINES, 0, 7 }, { READ_ROML, 0x100, 0 } },
		  .expect_exrom = false, .expect_game = true, .expect_roml = -1, .expect_io2 = -1 },
		{ .name = "Epyx ROML keeps it on", .type = CRT_EPYX_FASTLOAD, .exrom = false, .game = true, .banks = 1,
		  .romh = false, .accesses = { { LINES, 0, 7 }, { READ_ROML, 0x100, 0 }, { LINES, 0, 7 },
		  { READ_ROML, 0x100, 0 } },
		  .expect_exrom = false, .expect_game = true, .expect_roml = -1, .expect_io2 = -1 },
		{ .name = "EasyFlash boots in Ultimax", .type = CRT_EASYFLASH, .exrom = true, .game = false, .banks = 2,
		  .romh = true, .accesses = {}, .expect_exrom = true, .expect_game = false, .expect_roml = 0,
		  .expect_io2 = -1 },
		{ .name = "EasyFlash 16 KB, bank", .type = CRT_EASYFLASH, .exrom = true, .game = false, .banks = 64,
		  .romh = true, .accesses = { { WRITE_IO1, 0xde02, 0x87 }, { WRITE_IO1, 0xde00, 0x2d } },
		  .expect_exrom = false, .expect_game = false, .expect_roml = 0x2d, .expect_io2 = -1 },
		{ .name = "EasyFlash 8 KB", .type = CRT_EASYFLASH, .exrom = true, .game = false, .banks = 2, .romh = true,
		  .accesses = { { WRITE_IO1, 0xde02, 0x06 } }, .expect_exrom = false, .expect_game = true, .expect_roml = 0,
		  .expect_io2 = -1 },
		{ .name = "EasyFlash off", .type = CRT_EASYFLASH, .exrom = true, .game = false, .banks = 2, .romh = true,
		  .accesses = { { WRITE_IO1, 0xde02, 0x04 } }, .expect_exrom = true, .expect_game = true, .expect_roml = -1,
		  .expect_io2 = -1 },
		{ .name = "EasyFlash RAM", .type = CRT_EASYFLASH, .exrom = true, .game = false, .banks = 2, .romh = true,
		  .accesses = { { WRITE_IO2, 0xdf7f, 0x99 }, { WRITE_IO2, 0xdf80, 0x11 } }, .expect_exrom = true,
		  .expect_game = false, .expect_roml = -1, .expect_io2 = 0x99 },
	};
	for (const TypeCase &c : cases) {
		SCOPED_TRACE(c.name);
		Cartridge *cart = load(identifying_crt(c.type, c.exrom, c.game, c.banks, c.romh));
		if (!cart)
			continue;
		uint32 frames = 0;
		int line = 0;
		cart->SetClock(&frames, &line);
		uint16 io2 = 0xdf7f;
		for (const Access &a : c.accesses) {
			switch (a.op) {
			case WRITE_IO1: cart->WriteIO1(a.adr, a.value); break;
			case READ_IO1: cart->ReadIO1(a.adr, OPEN_BUS); break;
			case READ_IO2: cart->ReadIO2(a.adr, OPEN_BUS); break;
			case WRITE_IO2: cart->WriteIO2(a.adr, a.value); break;
			case READ_ROML: cart->ReadROML(a.adr); break;
			case LINES:
				line += a.value;
				break;
			}
		}
		EXPECT_EQ(cart->Exrom(), c.expect_exrom);
		EXPECT_EQ(cart->Game(), c.expect_game);
		if (c.expect_roml >= 0) {
			EXPECT_EQ(cart->ReadROML(0x1234), c.expect_roml);
			if (c.romh) {
				EXPECT_EQ(cart->ReadROMH(0x0042), 0x80 | c.expect_roml);
			}
		}
		if (c.expect_io2 >= 0) {
			EXPECT_EQ(cart->ReadIO2(io2, OPEN_BUS), c.expect_io2);
		}
		// A reset brings back the power-on state
		cart->Reset();
		EXPECT_EQ(cart->ReadROML(0), 0);
		delete cart;
	}
}

// The machine's processor with an EasyFlash plugged in, running instructions written at $0800
// (RAM also in Ultimax mode)
class EasyFlashOnCPU : public CartTypes {
protected:
	void SetUp() override
	{
		c64 = new C64;
		cpu = c64->TheCPU;
		memset(c64->RAM + 0x8000, 0x11, 0x8000);
		cart = load(identifying_crt(CRT_EASYFLASH, true, false, 16, true, CRT_CHIP_FLASH), "ef.crt");
		cpu->TheCartridge = cart;
		cpu->ExpansionChanged();
		MOS6510State s;
		cpu->GetState(&s);
		s.ddr = 0x2f;
		s.pr = 0x37;
		s.p = 0x24;
		cpu->SetState(&s);
	}
	void TearDown() override
	{
		cpu->TheCartridge = nullptr;
		delete c64;
		delete cart;
	}

	void step(std::initializer_list<uint8> instruction) { step_at(cpu, c64->RAM, 0x0800, instruction); }
	uint8 read(uint16 adr) { return read_at(cpu, c64->RAM, 0x0800, adr); }
	void write(uint16 adr, uint8 byte) { write_at(cpu, c64->RAM, 0x0800, adr, byte); }

	// The unlock sequence and a command, at ROML ($8000) or ROMH ($E000) of the current bank
	void command(uint16 base, uint8 cmd)
	{
		write(base + 0x555, 0xaa);
		write(base + 0x2aa, 0x55);
		write(base + 0x555, cmd);
	}

	C64 *c64 = nullptr;
	MOS6510 *cpu = nullptr;
	Cartridge *cart = nullptr;
};

TEST_F(EasyFlashOnCPU, ProgramClearsBitsAndOnlyInUltimaxMode)
{
	write(0xde00, 3);
	EXPECT_EQ(read(0x8100), 3);
	command(0x8000, 0xa0);
	write(0x8100, 0xf5);
	EXPECT_EQ(read(0x8100), 0x01);	// 3 AND $F5
	command(0xe000, 0xa0);
	write(0xfffe, 0x42);
	EXPECT_EQ(read(0xfffe), 0x83 & 0x42);
	EXPECT_TRUE(cart->FlashModified());

	// In 16 KB mode the writes go to RAM, and the chip sees no command
	write(0xde02, 0x07);
	command(0x8000, 0xa0);
	write(0x8200, 0x00);
	EXPECT_EQ(read(0x8200), 3);
	EXPECT_EQ(c64->RAM[0x8200], 0x00);
	// A byte without a command is not programmed
	write(0xde02, 0x05);
	write(0x8300, 0x00);
	EXPECT_EQ(read(0x8300), 3);
}

TEST_F(EasyFlashOnCPU, EraseSetsASectorOrTheChipAndAutoselectShowsTheIdentity)
{
	// Sector erase: the 64 KB of banks 8-15 in the ROML chip
	write(0xde00, 9);
	command(0x8000, 0x80);
	write(0x8555, 0xaa);
	write(0x82aa, 0x55);
	write(0x8000, 0x30);
	EXPECT_EQ(read(0x8000), 0xff);
	write(0xde00, 15);
	EXPECT_EQ(read(0x9fff), 0xff);
	write(0xde00, 7);
	EXPECT_EQ(read(0x8000), 7);
	EXPECT_EQ(read(0xe000), 0x87);	// the other chip is left alone

	// Autoselect until a reset command, through the processor's own reads
	command(0x8000, 0x90);
	EXPECT_EQ(read(0x8000), 0x01);
	EXPECT_EQ(read(0x8001), 0xa4);
	EXPECT_EQ(read(0xe000), 0x87);
	write(0x8000, 0xf0);
	EXPECT_EQ(read(0x8000), 7);

	// Chip erase of the ROMH chip
	command(0xe000, 0x80);
	write(0xe555, 0xaa);
	write(0xe2aa, 0x55);
	write(0xe555, 0x10);
	write(0xde00, 2);
	EXPECT_EQ(read(0xe000), 0xff);
	EXPECT_EQ(read(0x8000), 2);
}

TEST_F(EasyFlashOnCPU, SavingWritesTheFlashBackAndAFailedSaveKeepsTheFile)
{
	write(0xde00, 1);
	command(0x8000, 0xa0);
	write(0x8010, 0x00);
	// Erase banks 0-7 of ROMH (the sector of bank 1): those banks are left out of the file
	command(0xe000, 0x80);
	write(0xe555, 0xaa);
	write(0xe2aa, 0x55);
	write(0xe000, 0x30);

	// A save that cannot make its new file changes nothing
	std::string before = card.ReadFile("ef.crt");
	std::filesystem::create_directory(card.host_dir() + "/ef.crt.tmp");
	EXPECT_NE(cart->SaveFlash(), nullptr);
	EXPECT_EQ(card.ReadFile("ef.crt"), before);
	EXPECT_TRUE(cart->FlashModified());
	std::filesystem::remove(card.host_dir() + "/ef.crt.tmp");

	EXPECT_EQ(cart->SaveFlash(), nullptr);
	EXPECT_FALSE(cart->FlashModified());
	const char *problem = nullptr;
	Cartridge *saved = Cartridge::Load("/rd/ef.crt", &problem);
	ASSERT_NE(saved, nullptr) << problem;
	EXPECT_EQ(saved->Type(), CRT_EASYFLASH);
	saved->WriteIO1(0xde00, 1);
	EXPECT_EQ(saved->ReadROML(0x0010), 0x00);
	EXPECT_EQ(saved->ReadROML(0x0011), 1);
	EXPECT_EQ(saved->ReadROMH(0x0000), 0xff);
	saved->WriteIO1(0xde00, 9);
	EXPECT_EQ(saved->ReadROMH(0x0000), 0x89);
	delete saved;
	// 16 ROML banks, 8 ROMH banks (the others erased): 24 packets
	EXPECT_EQ(card.ReadFile("ef.crt").size(), size_t(64 + 24 * (16 + 0x2000)));
}

} // namespace
