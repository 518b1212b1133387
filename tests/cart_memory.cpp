// The expansion port's memory map: for every combination of EXROM, GAME and the processor port's
// three bank bits, what the processor reads in each region, where its writes land, and what the
// VIC sees in its banks.
#include <gtest/gtest.h>

#include <string>

#include "C64.h"
#include "CPUC64.h"
#include "Cartridge.h"
#include "Prefs.h"
#include "VIC.h"
#include "cart_util.h"
#include "cpu_steps.h"
#include "harness.h"
#include "memory_marks.h"

namespace {

const uint8 ROML_BYTE = 0x81, ROMH_BYTE = 0x82;
// $D020 with the border colour 0, as the VIC reads it back
const uint8 IO_BYTE = 0xf0;

enum Seen { RAM, BASIC, KERNAL, CHAR, IO, ROML, ROMH, OPEN };

// The machine's processor with a normal cartridge of the given lines plugged in, stepped one
// instruction at a time by a program that the test writes at $0F00 (RAM in every configuration)
class ExpansionMap : public ::testing::Test {
protected:
	void TearDown() override
	{
		if (c64)
			c64->TheCPU->TheCartridge = nullptr;
		delete c64;
		delete cart;
	}

	void plug(bool exrom, bool game)
	{
		ThePrefs = Prefs();
		c64 = new C64;
		cpu = c64->TheCPU;
		mark_memory(*c64, 0x1000);
		card.WriteFile("map.crt", crt_header(CRT_NORMAL, exrom, game) + crt_chip(0, 0x8000, 0x2000, char(ROML_BYTE)) +
						 crt_chip(0, 0xe000, 0x2000, char(ROMH_BYTE)));
		const char *problem = nullptr;
		cart = Cartridge::Load("/rd/map.crt", &problem);
		ASSERT_NE(cart, nullptr) << problem;
		cpu->TheCartridge = cart;
		cpu->ExpansionChanged();
		c64->TheVIC->WriteRegister(0x20, 0);
	}

	// Port registers (DDR $2F, so that bits 0-2 are the bank bits written) and pc = $0F00
	void set_port(uint8 bits)
	{
		MOS6510State s;
		cpu->GetState(&s);
		s.ddr = 0x2f;
		s.pr = 0x30 | bits;
		s.pc = 0x0f00;
		s.p = 0x24;
		cpu->SetState(&s);
	}

	// Each instruction at $0F00 again, so that the program stays inside RAM
	void step(std::initializer_list<uint8> instruction) { step_at(cpu, c64->RAM, 0x0f00, instruction); }
	uint8 read(uint16 adr) { return read_at(cpu, c64->RAM, 0x0f00, adr); }
	void write(uint16 adr, uint8 byte) { write_at(cpu, c64->RAM, 0x0f00, adr, byte); }

	// What a read at adr shows: open bus is what varies from read to read
	Seen seen(uint16 adr)
	{
		uint8 b = read(adr);
		for (int i = 0; i < 16; i++)
			if (read(adr) != b)
				return OPEN;
		switch (b) {
		case RAM_BYTE: return RAM;
		case BASIC_BYTE: return BASIC;
		case KERNAL_BYTE: return KERNAL;
		case CHAR_BYTE: return CHAR;
		case IO_BYTE: return IO;
		case ROML_BYTE: return ROML;
		case ROMH_BYTE: return ROMH;
		default: return Seen(-1);
		}
	}

	// The byte of the video matrix at offset $3F8 from `base` in VIC bank `bank`, as the VIC reads
	// it (it becomes the address of sprite 0's data)
	uint8 vic_sees(int bank, uint16 base)
	{
		c64->TheVIC->ChangedVA(bank);
		c64->TheVIC->WriteRegister(0x18, (base >> 10) << 4);
		MOS6569State s;
		c64->TheVIC->GetState(&s);
		return uint8((s.sprite_base[0] & 0x3fff) >> 6);
	}

	TestCard card;
	C64 *c64 = nullptr;
	MOS6510 *cpu = nullptr;
	Cartridge *cart = nullptr;
};

struct MapCase {
	bool exrom, game;
	uint8 port;	// LORAM, HIRAM, CHAREN in bits 0-2
	Seen r1000, r8000, ra000, rc000, rd000, re000;
};

// The PLA's 32 configurations
const MapCase MAP_CASES[] = {
	// No cartridge lines: the port alone
	{ .exrom = 1, .game = 1, .port = 0, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = RAM, .re000 = RAM },
	{ .exrom = 1, .game = 1, .port = 1, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = CHAR, .re000 = RAM },
	{ .exrom = 1, .game = 1, .port = 2, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = CHAR, .re000 = KERNAL },
	{ .exrom = 1, .game = 1, .port = 3, .r1000 = RAM, .r8000 = RAM, .ra000 = BASIC, .rc000 = RAM, .rd000 = CHAR, .re000 = KERNAL },
	{ .exrom = 1, .game = 1, .port = 4, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = RAM, .re000 = RAM },
	{ .exrom = 1, .game = 1, .port = 5, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = IO, .re000 = RAM },
	{ .exrom = 1, .game = 1, .port = 6, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = IO, .re000 = KERNAL },
	{ .exrom = 1, .game = 1, .port = 7, .r1000 = RAM, .r8000 = RAM, .ra000 = BASIC, .rc000 = RAM, .rd000 = IO, .re000 = KERNAL },
	// 8 KB: ROML where LORAM and HIRAM would show BASIC
	{ .exrom = 0, .game = 1, .port = 0, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = RAM, .re000 = RAM },
	{ .exrom = 0, .game = 1, .port = 1, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = CHAR, .re000 = RAM },
	{ .exrom = 0, .game = 1, .port = 2, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = CHAR, .re000 = KERNAL },
	{ .exrom = 0, .game = 1, .port = 3, .r1000 = RAM, .r8000 = ROML, .ra000 = BASIC, .rc000 = RAM, .rd000 = CHAR, .re000 = KERNAL },
	{ .exrom = 0, .game = 1, .port = 4, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = RAM, .re000 = RAM },
	{ .exrom = 0, .game = 1, .port = 5, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = IO, .re000 = RAM },
	{ .exrom = 0, .game = 1, .port = 6, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = IO, .re000 = KERNAL },
	{ .exrom = 0, .game = 1, .port = 7, .r1000 = RAM, .r8000 = ROML, .ra000 = BASIC, .rc000 = RAM, .rd000 = IO, .re000 = KERNAL },
	// 16 KB: ROMH at $A000 with HIRAM; the character ROM also needs HIRAM
	{ .exrom = 0, .game = 0, .port = 0, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = RAM, .re000 = RAM },
	{ .exrom = 0, .game = 0, .port = 1, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = RAM, .re000 = RAM },
	{ .exrom = 0, .game = 0, .port = 2, .r1000 = RAM, .r8000 = RAM, .ra000 = ROMH, .rc000 = RAM, .rd000 = CHAR, .re000 = KERNAL },
	{ .exrom = 0, .game = 0, .port = 3, .r1000 = RAM, .r8000 = ROML, .ra000 = ROMH, .rc000 = RAM, .rd000 = CHAR, .re000 = KERNAL },
	{ .exrom = 0, .game = 0, .port = 4, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = RAM, .re000 = RAM },
	{ .exrom = 0, .game = 0, .port = 5, .r1000 = RAM, .r8000 = RAM, .ra000 = RAM, .rc000 = RAM, .rd000 = IO, .re000 = RAM },
	{ .exrom = 0, .game = 0, .port = 6, .r1000 = RAM, .r8000 = RAM, .ra000 = ROMH, .rc000 = RAM, .rd000 = IO, .re000 = KERNAL },
	{ .exrom = 0, .game = 0, .port = 7, .r1000 = RAM, .r8000 = ROML, .ra000 = ROMH, .rc000 = RAM, .rd000 = IO, .re000 = KERNAL },
	// Ultimax: the same whatever the port
	{ .exrom = 1, .game = 0, .port = 0, .r1000 = OPEN, .r8000 = ROML, .ra000 = OPEN, .rc000 = OPEN, .rd000 = IO, .re000 = ROMH },
	{ .exrom = 1, .game = 0, .port = 1, .r1000 = OPEN, .r8000 = ROML, .ra000 = OPEN, .rc000 = OPEN, .rd000 = IO, .re000 = ROMH },
	{ .exrom = 1, .game = 0, .port = 2, .r1000 = OPEN, .r8000 = ROML, .ra000 = OPEN, .rc000 = OPEN, .rd000 = IO, .re000 = ROMH },
	{ .exrom = 1, .game = 0, .port = 3, .r1000 = OPEN, .r8000 = ROML, .ra000 = OPEN, .rc000 = OPEN, .rd000 = IO, .re000 = ROMH },
	{ .exrom = 1, .game = 0, .port = 4, .r1000 = OPEN, .r8000 = ROML, .ra000 = OPEN, .rc000 = OPEN, .rd000 = IO, .re000 = ROMH },
	{ .exrom = 1, .game = 0, .port = 5, .r1000 = OPEN, .r8000 = ROML, .ra000 = OPEN, .rc000 = OPEN, .rd000 = IO, .re000 = ROMH },
	{ .exrom = 1, .game = 0, .port = 6, .r1000 = OPEN, .r8000 = ROML, .ra000 = OPEN, .rc000 = OPEN, .rd000 = IO, .re000 = ROMH },
	{ .exrom = 1, .game = 0, .port = 7, .r1000 = OPEN, .r8000 = ROML, .ra000 = OPEN, .rc000 = OPEN, .rd000 = IO, .re000 = ROMH },
};

TEST_F(ExpansionMap, EveryConfigurationReadsWhatThePLASelects)
{
	for (bool exrom : { true, false }) {
		for (bool game : { true, false }) {
			TearDown();
			c64 = nullptr;
			cart = nullptr;
			plug(exrom, game);
			for (const MapCase &c : MAP_CASES) {
				if (c.exrom != exrom || c.game != game)
					continue;
				set_port(c.port);
				SCOPED_TRACE(testing::Message() << "EXROM " << c.exrom << " GAME " << c.game << " port " << int(c.port));
				// Both ends of each region, so that no page of it is mapped otherwise
				EXPECT_EQ(seen(0x1000), c.r1000);
				EXPECT_EQ(seen(0x7fff), c.r1000);
				EXPECT_EQ(seen(0x8000), c.r8000);
				EXPECT_EQ(seen(0x9fff), c.r8000);
				EXPECT_EQ(seen(0xa000), c.ra000);
				EXPECT_EQ(seen(0xbfff), c.ra000);
				EXPECT_EQ(seen(0xc000), c.rc000);
				EXPECT_EQ(seen(0xcfff), c.rc000);
				EXPECT_EQ(seen(c.rd000 == IO ? 0xd020 : 0xd000), c.rd000);
				EXPECT_EQ(seen(0xe000), c.re000);
				EXPECT_EQ(seen(0xfffc), c.re000);
			}
		}
	}
}

TEST_F(ExpansionMap, UltimaxWritesReachOnlyRAMBelow1000AndTheCartridge)
{
	plug(true, false);
	set_port(7);
	write(0x0800, 0x5a);
	write(0x1000, 0x5a);
	write(0xc000, 0x5a);
	write(0x8000, 0x5a);
	write(0xe000, 0x5a);
	EXPECT_EQ(c64->RAM[0x0800], 0x5a);
	for (uint16 adr : { 0x1000, 0xc000, 0x8000, 0xe000 })
		EXPECT_EQ(c64->RAM[adr], RAM_BYTE) << std::hex << adr;
	// I/O is there whatever the port says
	set_port(0);
	write(0xd020, 0x05);
	EXPECT_EQ(read(0xd020), 0xf5);
}

TEST_F(ExpansionMap, ROMAreasWriteToRAMUnderneathOutsideUltimax)
{
	plug(false, false);
	set_port(7);
	write(0x8000, 0x5a);
	write(0xa000, 0x5b);
	EXPECT_EQ(c64->RAM[0x8000], 0x5a);
	EXPECT_EQ(c64->RAM[0xa000], 0x5b);
	EXPECT_EQ(read(0x8000), ROML_BYTE);
}

TEST_F(ExpansionMap, TheVICSeesROMHAt3000OfEveryBankInUltimax)
{
	struct VicCase {
		bool exrom, game;
		int bank;
		uint16 base;
		uint8 expected;
	};
	const VicCase cases[] = {
		{ .exrom = 1, .game = 1, .bank = 0, .base = 0x1000, .expected = CHAR_BYTE },
		{ .exrom = 1, .game = 1, .bank = 0, .base = 0x3000, .expected = RAM_BYTE },
		{ .exrom = 0, .game = 0, .bank = 2, .base = 0x1000, .expected = CHAR_BYTE },
		{ .exrom = 0, .game = 1, .bank = 1, .base = 0x3000, .expected = RAM_BYTE },
		{ .exrom = 1, .game = 0, .bank = 0, .base = 0x1000, .expected = RAM_BYTE },
		{ .exrom = 1, .game = 0, .bank = 0, .base = 0x3000, .expected = ROMH_BYTE },
		{ .exrom = 1, .game = 0, .bank = 1, .base = 0x3000, .expected = ROMH_BYTE },
		{ .exrom = 1, .game = 0, .bank = 3, .base = 0x3000, .expected = ROMH_BYTE },
		{ .exrom = 1, .game = 0, .bank = 3, .base = 0x2000, .expected = RAM_BYTE },
	};
	for (const VicCase &c : cases) {
		TearDown();
		c64 = nullptr;
		cart = nullptr;
		plug(c.exrom, c.game);
		EXPECT_EQ(vic_sees(c.bank, c.base), c.expected)
			<< "EXROM " << c.exrom << " GAME " << c.game << " bank " << c.bank << " $" << std::hex << c.base;
	}
}

} // namespace
