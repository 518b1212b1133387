// The RAM expansion unit in the machine, reached through the 6510's I/O decode at $DF00-$DF9F:
// registers, the four transfer types, start at once or at a write to $FF00, autoload, fixed
// addresses, verify, wrap-around, resizing and the absent unit. The behaviour test program
// tools/testprograms/reutest.a runs here too, once per size.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "C64.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "REU.h"
#include "harness.h"

namespace {

// Drives the expansion unit as a program would, by writing its registers through the processor's
// decode, and checks registers, C64 memory and expansion memory afterwards. transfer() loads the
// address, length and control registers and writes the command last; reu_byte() uses a transfer of
// its own to look into expansion memory. Since that replaces the registers and sets the
// end-of-block status, register and status checks come before it. Reading $DF00 clears its event
// bits, so several tests read it once just to start from a clean status. The last group runs a
// 6510 program that reports its results in RAM.
const uint8 STASH = 0x90, FETCH = 0x91, SWAP = 0x92, VERIFY = 0x93;
const uint8 AUTOLOAD = 0x20;

// Any value other than the two smaller sizes counts as 512K, so this is not meant for REU_NONE.
uint32 size_in_bytes(int reu_size)
{
	return reu_size == REU_128K ? 0x20000 : reu_size == REU_256K ? 0x40000 : 0x80000;
}

// The fixture owns the machine and frees it after the test. cpu points into that machine and is of
// no use once c64 is deleted; make_machine() sets both together.
class ReuTest : public ::testing::Test {
protected:
	void TearDown() override { delete c64; }

	void make_machine(int reu_size)
	{
		ThePrefs = Prefs();
		// The size has to be in the preferences before the machine is built. A later change goes
		// through NewPrefs(), as in NewPrefsResizes.
		ThePrefs.REUSize = reu_size;
		c64 = new C64;
		cpu = c64->TheCPU;
	}

	uint8 peek(uint16 adr) { return cpu->REUReadByte(adr); }
	void poke(uint16 adr, uint8 byte) { cpu->REUWriteByte(adr, byte); }

	// C64 address, expansion address, length and address control, then the command
	void transfer(uint8 command, uint16 c64_adr, uint32 reu_adr, uint16 length, uint8 control = 0)
	{
		poke(0xdf02, c64_adr & 0xff);
		poke(0xdf03, c64_adr >> 8);
		poke(0xdf04, reu_adr & 0xff);
		poke(0xdf05, (reu_adr >> 8) & 0xff);
		poke(0xdf06, (reu_adr >> 16) & 0xff);
		poke(0xdf07, length & 0xff);
		poke(0xdf08, length >> 8);
		poke(0xdf0a, control);
		// The command comes last because with the execute and immediate bits set this write starts
		// the transfer, using whatever the other registers hold by then.
		poke(0xdf01, command);
	}

	uint16 c64_register() { return peek(0xdf02) | (peek(0xdf03) << 8); }
	// The upper five bits of $DF06 read as ones, so they are masked off before the 19-bit address
	// is put together.
	uint32 reu_register() { return peek(0xdf04) | (peek(0xdf05) << 8) | ((peek(0xdf06) & 7) << 16); }
	uint16 length_register() { return peek(0xdf07) | (peek(0xdf08) << 8); }

	// One byte of expansion RAM, fetched to $CFFF
	uint8 reu_byte(uint32 reu_adr)
	{
		// Overwrites $CFFF and the transfer registers. With autoload these end up holding the
		// values written here rather than the counted ones.
		transfer(FETCH | AUTOLOAD, 0xcfff, reu_adr, 1);
		return c64->RAM[0xcfff];
	}

	C64 *c64 = nullptr;
	MOS6510 *cpu = nullptr;
};

class ReuSizeTest : public ReuTest, public ::testing::WithParamInterface<int> {};

TEST_P(ReuSizeTest, StatusReadsEndOfBlockOnceAndTheSizeBitAlways)
{
	make_machine(GetParam());
	// The size bit is clear on the 128K unit and set on the two larger ones; it stays through
	// reads that clear the event bits.
	uint8 size_bit = GetParam() == REU_128K ? 0x00 : 0x10;

	EXPECT_EQ(peek(0xdf00), 0x40 | size_bit) << "after power-on";
	EXPECT_EQ(peek(0xdf00), size_bit);

	c64->RAM[0xc000] = 0x33;
	transfer(STASH, 0xc000, 0, 1);
	EXPECT_EQ(peek(0xdf00), 0x40 | size_bit) << "after a transfer";
	EXPECT_EQ(peek(0xdf00), size_bit);
	EXPECT_EQ(peek(0xdf00), size_bit);
}

TEST_P(ReuSizeTest, ExpansionAddressesWrapAtTheFittedSize)
{
	make_machine(GetParam());
	uint32 size = size_in_bytes(GetParam());

	c64->RAM[0xc000] = 0x77;
	// On 128K, address 0x20005 lands on byte 5 while the register counts on to 0x20006. On 512K,
	// 0x80005 already loses its top bit in the register, which then shows 6.
	transfer(STASH, 0xc000, size + 5, 1);
	EXPECT_EQ(reu_register(), (size + 6) & 0x7ffff) << "the registers count past the fitted size";
	c64->RAM[0xc000] = 0x88;
	// A byte half the size further on must stay separate from byte 5; a unit that wrapped too
	// early would overwrite the 0x77.
	transfer(STASH, 0xc000, size / 2 + 5, 1);

	EXPECT_EQ(reu_byte(5), 0x77);
	EXPECT_EQ(reu_byte(size / 2 + 5), 0x88);
}

TEST_P(ReuSizeTest, VerifyStopsAtTheFirstDifference)
{
	make_machine(GetParam());
	uint8 size_bit = GetParam() == REU_128K ? 0x00 : 0x10;
	for (int i = 0; i < 10; i++)
		c64->RAM[0xc000 + i] = 0x10 + i;
	transfer(STASH, 0xc000, 0x000200, 10);
	// Drops the end-of-block bit of the stash, so that the next status belongs to the verify
	// alone.
	peek(0xdf00);

	transfer(VERIFY, 0xc000, 0x000200, 10);
	EXPECT_EQ(peek(0xdf00), 0x40 | size_bit) << "equal blocks";
	EXPECT_EQ(length_register(), 1);

	// The counters have moved past the differing byte; at the last byte it is also the end, and
	// at the next-to-last when the last one matches
	struct Case {
		// With a difference at byte 3, four bytes have been compared: the addresses stand at
		// 0xc004 and 0x000204 and the length at 10 - 4 = 6. Status 0x20 is the verify error, 0x40
		// the end of block, and 0x60 both.
		int differs_at;
		uint16 length_after;
		uint8 status;
	} cases[] = {
		{ .differs_at = 0, .length_after = 9, .status = 0x20 },
		{ .differs_at = 3, .length_after = 6, .status = 0x20 },
		{ .differs_at = 8, .length_after = 1, .status = 0x60 },
		{ .differs_at = 9, .length_after = 1, .status = 0x60 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "difference at byte " << c.differs_at);
		c64->RAM[0xc000 + c.differs_at] ^= 0xff;
		transfer(VERIFY, 0xc000, 0x000200, 10);
		EXPECT_EQ(c64_register(), 0xc001 + c.differs_at);
		EXPECT_EQ(reu_register(), 0x000201u + c.differs_at);
		EXPECT_EQ(length_register(), c.length_after);
		EXPECT_EQ(peek(0xdf00), c.status | size_bit);
		EXPECT_EQ(peek(0xdf00), size_bit);
		// Flipping the same bits again makes the blocks equal for the next case.
		c64->RAM[0xc000 + c.differs_at] ^= 0xff;
	}
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReuSizeTest, ::testing::Values(REU_128K, REU_256K, REU_512K));

class ReuAutoloadTest : public ReuTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReuAutoloadTest, StashOfSixteenBytes)
{
	bool autoload = GetParam();
	make_machine(REU_128K);
	for (int i = 0; i < 16; i++)
		c64->RAM[0xc000 + i] = 0xa0 + i;

	transfer(STASH | (autoload ? AUTOLOAD : 0), 0xc000, 0x000100, 16);

	// Autoload puts the three registers back to the values written before the transfer. Without it
	// they keep the counted values, 16 bytes further on.
	if (autoload) {
		EXPECT_EQ(c64_register(), 0xc000);
		EXPECT_EQ(reu_register(), 0x000100u);
		EXPECT_EQ(length_register(), 16);
	} else {
		EXPECT_EQ(c64_register(), 0xc010);
		EXPECT_EQ(reu_register(), 0x000110u);
		EXPECT_EQ(length_register(), 1) << "the length counter stops at 1";
	}
	EXPECT_EQ(peek(0xdf00) & 0x40, 0x40);
	EXPECT_EQ(peek(0xdf01) & 0x80, 0) << "execute bit left set";
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(reu_byte(0x100 + i), 0xa0 + i) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Autoload, ReuAutoloadTest, ::testing::Bool());

TEST_F(ReuTest, LengthZeroTransfersTheWholeAddressSpace)
{
	make_machine(REU_128K);
	c64->RAM[0x0fff] = 0x5a;
	// A length of 0 means 65536 bytes. Starting at 0x1000 the C64 address wraps past 0xffff to 0,
	// so the last byte read is the one at 0x0fff and it goes to expansion address 0xffff.
	transfer(STASH, 0x1000, 0, 0);

	EXPECT_EQ(c64_register(), 0x1000) << "C64 address wrapped once around";
	EXPECT_EQ(reu_register(), 0x010000u);
	EXPECT_EQ(length_register(), 1);
	EXPECT_EQ(reu_byte(0xffff), 0x5a) << "the 65536th byte";
}

TEST_F(ReuTest, FixedAddresses)
{
	make_machine(REU_128K);
	// The identification byte at $DFFF toggles with each read: 16 reads from one address
	transfer(STASH, 0xdfff, 0x000400, 16, 0x80);
	// Control bit 0x80 holds the C64 address while the expansion address still counts up by 16.
	EXPECT_EQ(c64_register(), 0xdfff);
	EXPECT_EQ(reu_register(), 0x000410u);
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(reu_byte(0x400 + i), (i & 1) ? 0x55 : 0xaa) << "byte " << i;

	// A fixed expansion address fills the C64 range with one byte
	transfer(FETCH, 0xc100, 0x000401, 4, 0x40);
	// Control bit 0x40 holds the expansion address. Byte 0x401 is the second of the alternating
	// bytes, 0x55, and all four C64 bytes receive it.
	EXPECT_EQ(reu_register(), 0x000401u);
	EXPECT_EQ(c64_register(), 0xc104);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(c64->RAM[0xc100 + i], 0x55);
}

TEST_F(ReuTest, SwapExchangesBothSides)
{
	make_machine(REU_256K);
	c64->RAM[0xc000] = 0xaa;
	c64->RAM[0xc001] = 0xbb;
	// 0x030000 lies above 128K, hence the 256K unit. After this stash the RAM gets new values, so
	// the two sides differ before the swap.
	transfer(STASH, 0xc000, 0x030000, 2);
	c64->RAM[0xc000] = 0x11;
	c64->RAM[0xc001] = 0x22;

	transfer(SWAP, 0xc000, 0x030000, 2);

	EXPECT_EQ(c64->RAM[0xc000], 0xaa);
	EXPECT_EQ(c64->RAM[0xc001], 0xbb);
	EXPECT_EQ(reu_byte(0x030000), 0x11);
	EXPECT_EQ(reu_byte(0x030001), 0x22);
}

// The transfer holds the processor from the cycle after the STA $DF01 that starts it: a cycle
// per byte, two for a swap, one more for a verify's difference before the last byte. Each call
// here is a line of one cycle, so the hold goes on across the lines.
TEST_F(ReuTest, TransfersHaltTheProcessor)
{
	struct Case {
		const char *name;
		uint8 command;
		uint16 length;
		int differing; // the byte a verify finds different, -1: none
		int held;
	} cases[] = {
		{ .name = "stash", .command = STASH, .length = 1000, .differing = -1, .held = 1000 },
		{ .name = "fetch", .command = FETCH, .length = 1000, .differing = -1, .held = 1000 },
		{ .name = "swap", .command = SWAP, .length = 1000, .differing = -1, .held = 2000 },
		{ .name = "verify, equal", .command = VERIFY, .length = 1000, .differing = -1, .held = 1000 },
		{ .name = "verify, 10th byte differs", .command = VERIFY, .length = 1000, .differing = 9, .held = 10 + 1 },
		{ .name = "verify, last byte differs", .command = VERIFY, .length = 1000, .differing = 999, .held = 1000 },
		{ .name = "stash of 65,536", .command = STASH, .length = 0, .differing = -1, .held = 65536 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		make_machine(REU_512K);
		memset(c64->RAM + 0x4000, 0x55, 0x1000);
		// Copies the block to expansion memory so that a verify finds it equal. The differing byte
		// is changed in RAM after this, which leaves the expansion side as it was.
		transfer(STASH | AUTOLOAD, 0x4000, 0, 0x1000);
		if (c.differing >= 0)
			c64->RAM[0x4000 + c.differing] = 0xaa;
		// Loads the registers with the execute bit cleared: nothing starts until the program below
		// stores the full command.
		transfer(c.command & ~0x80, 0x4000, 0, c.length);
		// LDA #command, STA $DF01, NOP. The instructions start at 0x1000, 0x1002 and 0x1005, and
		// the program ends at 0x1006.
		const uint8 program[] = { 0xa9, c.command, 0x8d, 0x01, 0xdf, 0xea };
		memcpy(c64->RAM + 0x1000, program, sizeof(program));
		MOS6510State s;
		cpu->GetState(&s);
		// This port setting keeps the I/O area visible, so the STA reaches the unit and not the
		// RAM below it. Status 0x24 has the interrupt disable flag set, which keeps maskable
		// interrupts out of the cycle count.
		s.ddr = 0x2f;
		s.pr = 0x37;
		s.pc = 0x1000;
		s.p = 0x24;
		cpu->SetState(&s);
		auto run_to = [&](uint16 pc) {
			int cycles = 0;
			// The limit of 131,072 cycles is above the longest hold, 65,536, and ends the loop if
			// the processor never arrives at pc.
			for (cpu->GetState(&s); s.pc != pc && cycles < 0x20000; cpu->GetState(&s))
				cycles += cpu->EmulateLine(0);
			return cycles;
		};
		EXPECT_EQ(run_to(0x1002), 0x1000 + 2) << "the set-up's stash, started from outside, then the LDA";
		// The swap case, for example, takes 4 + 2000 + 2 = 2006 cycles.
		EXPECT_EQ(run_to(0x1006), 4 + c.held + 2) << "STA, the transfer, NOP";
		delete c64;
		// The loop frees its machine itself; the null pointer keeps TearDown() from freeing it
		// again.
		c64 = nullptr;
	}
}

TEST_F(ReuTest, CommandStartsAtOnceAtFF00OrNever)
{
	struct Case {
		uint8 command;
		// at_ff00 tells whether the transfer has been done once $FF00 is written, so it is also
		// true for a command that ran at once. Command 0x10 lacks the execute bit and must not run
		// at either point.
		bool at_once, at_ff00;
	} cases[] = {
		{ .command = 0x90, .at_once = true, .at_ff00 = true },
		{ .command = 0x80, .at_once = false, .at_ff00 = true },
		{ .command = 0x10, .at_once = false, .at_ff00 = false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "command $" << std::hex << int(c.command));
		make_machine(REU_128K);
		// Clears the end-of-block bit set at power-on; otherwise the status check below would pass
		// without a transfer.
		peek(0xdf00);
		transfer(c.command, 0xc000, 0, 8);
		EXPECT_EQ(c64_register() == 0xc008, c.at_once);

		poke(0xff00, 0x42);
		EXPECT_EQ(c64->RAM[0xff00], 0x42) << "the write to $FF00 lands in RAM";
		EXPECT_EQ(c64_register() == 0xc008, c.at_ff00);
		EXPECT_EQ((peek(0xdf00) & 0x40) != 0, c.at_ff00);

		poke(0xff00, 0x43);
		// The length register was left at 1, so another transfer would move the address on to
		// 0xc009.
		EXPECT_EQ(c64_register(), c.at_ff00 ? 0xc008 : 0xc000) << "a second write started another transfer";
		delete c64;
		c64 = nullptr;
	}
}

TEST_F(ReuTest, TransferWritingItsOwnTriggerStartsNoOther)
{
	make_machine(REU_128K);
	c64->RAM[0xc000] = 0x99;
	c64->RAM[0xc001] = 0x98;
	transfer(STASH, 0xc000, 0x000800, 2);

	// Fetch in $FF00 mode into $FF00-$FF01
	transfer(0x81, 0xff00, 0x000800, 2);
	// The 0 written here lands in RAM first and starts the fetch, which then replaces it with
	// 0x99. The fetch's own write to $FF00 must not count as a new trigger, or the addresses would
	// run past 0xff02.
	poke(0xff00, 0);
	EXPECT_EQ(c64->RAM[0xff00], 0x99);
	EXPECT_EQ(c64->RAM[0xff01], 0x98);
	EXPECT_EQ(c64_register(), 0xff02);
	EXPECT_EQ(reu_register(), 0x000802u);

	// Immediate fetch into the registers: the byte for $DF01 is an immediate command
	c64->RAM[0xc000] = 0x00;
	// The fetch stores 0x00 to $DF00 and 0x91 to $DF01 while it is running. The command register
	// takes the byte, but no second transfer starts, and the end of the running one clears the
	// execute bit: 0x91 becomes 0x11.
	c64->RAM[0xc001] = 0x91;
	transfer(STASH, 0xc000, 0x000900, 2);
	transfer(FETCH, 0xdf00, 0x000900, 2);
	EXPECT_EQ(peek(0xdf01), 0x11) << "command as fetched, execute bit cleared";
	EXPECT_EQ(c64_register(), 0xdf02);
}

// Enabling an interrupt whose condition the status already shows raises it at once (TIMING.md 4);
// reading the status releases it
TEST_F(ReuTest, EnablingTheMaskWithTheConditionMetInterruptsAtOnce)
{
	make_machine(REU_128K);
	peek(0xdf00);
	transfer(STASH, 0xc000, 0, 8);
	auto requested = [&] {
		MOS6510State s;
		cpu->GetState(&s);
		return (s.intr[INT_CIAIRQ] & IRQ_FROM_EXPANSION) != 0;
	};
	EXPECT_FALSE(requested()) << "no interrupt enabled";
	// Bit 7 enables interrupts as a whole, bit 5 selects the verify error and bit 6 the end of
	// block. The status holds just the end of block, so 0xa0 raises nothing and 0xc0 does.
	poke(0xdf09, 0xa0);
	EXPECT_FALSE(requested()) << "enabled on a verify error only";
	poke(0xdf09, 0xc0);
	EXPECT_TRUE(requested()) << "enabled on the end of block it shows";
	// 0x80 reports the interrupt and 0x40 its cause; on this size the size bit adds nothing. The
	// read also takes the request back.
	EXPECT_EQ(peek(0xdf00), 0xc0);
	EXPECT_FALSE(requested());
}

TEST_F(ReuTest, RegisterReadMasks)
{
	make_machine(REU_512K);
	struct Case {
		uint16 reg;
		uint8 written, read;
	} cases[] = {
		{ .reg = 0xdf06, .written = 0x00, .read = 0xf8 },
		{ .reg = 0xdf06, .written = 0x05, .read = 0xfd },
		{ .reg = 0xdf09, .written = 0x00, .read = 0x1f },
		{ .reg = 0xdf09, .written = 0xe0, .read = 0xff },
		{ .reg = 0xdf0a, .written = 0x00, .read = 0x3f },
		{ .reg = 0xdf0a, .written = 0x80, .read = 0xbf },
		{ .reg = 0xdf02, .written = 0x5a, .read = 0x5a },
		{ .reg = 0xdf08, .written = 0xa5, .read = 0xa5 },
		{ .reg = 0xdf0b, .written = 0x00, .read = 0xff },
		{ .reg = 0xdf0c, .written = 0x12, .read = 0xff },
		{ .reg = 0xdf0d, .written = 0x00, .read = 0xff },
		{ .reg = 0xdf0e, .written = 0x00, .read = 0xff },
		{ .reg = 0xdf0f, .written = 0x00, .read = 0xff },
	};
	for (const Case &c : cases) {
		poke(c.reg, c.written);
		EXPECT_EQ(peek(c.reg), c.read) << std::hex << "$" << c.reg << " written $" << int(c.written);
	}
	peek(0xdf00);
	poke(0xdf00, 0xff);
	// The status register ignores writes, so just the size bit of the 512K unit is left.
	EXPECT_EQ(peek(0xdf00), 0x10) << "status written";
}

TEST_F(ReuTest, NoUnitConfigured)
{
	make_machine(REU_NONE);
	std::set<uint8> seen;
	for (int i = 0; i < 64; i++)
		seen.insert(peek(0xdf00));
	// Without a unit the read has no register behind it and its value varies; 64 reads must give
	// at least two different ones.
	EXPECT_GT(seen.size(), 1u) << "open bus reads a constant";

	memset(c64->RAM + 0xc000, 0xee, 16);
	transfer(FETCH, 0xc000, 0, 16);
	// The second attempt waits for $FF00, so both ways of starting a transfer are tried; neither
	// may change the marked bytes.
	transfer(0x81, 0xc000, 0, 16);
	poke(0xff00, 0);
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(c64->RAM[0xc000 + i], 0xee);
}

TEST_F(ReuTest, NewPrefsResizes)
{
	make_machine(REU_128K);
	c64->RAM[0xc000] = 0x77;
	// The address wraps at 128K and reaches byte 5. After growing to 512K the same address must be
	// a byte of its own.
	transfer(STASH, 0xc000, 0x020005, 1);
	ASSERT_EQ(reu_byte(5), 0x77);

	Prefs same = ThePrefs;
	c64->TheREU->NewPrefs(&same);
	EXPECT_EQ(reu_byte(5), 0x77) << "an unchanged size keeps the contents";

	Prefs bigger = ThePrefs;
	bigger.REUSize = REU_512K;
	// NewPrefs() gets the new settings while ThePrefs still holds the old ones, and the global is
	// replaced afterwards. Each resize here keeps that order.
	c64->TheREU->NewPrefs(&bigger);
	ThePrefs = bigger;
	peek(0xdf00);
	EXPECT_EQ(peek(0xdf00), 0x10);
	// 0x080005 wraps to byte 5 on 512K too. Byte 5 is written anew, so the test does not ask
	// whether growing keeps the contents.
	transfer(STASH, 0xc000, 0x080005, 1);
	c64->RAM[0xc000] = 0x66;
	transfer(STASH, 0xc000, 0x020005, 1);
	EXPECT_EQ(reu_byte(5), 0x77);
	EXPECT_EQ(reu_byte(0x020005), 0x66);

	Prefs smaller = ThePrefs;
	smaller.REUSize = REU_128K;
	c64->TheREU->NewPrefs(&smaller);
	ThePrefs = smaller;
	EXPECT_EQ(peek(0xdf00) & 0x10, 0) << "size bit left set";

	Prefs none = ThePrefs;
	none.REUSize = REU_NONE;
	c64->TheREU->NewPrefs(&none);
	ThePrefs = none;
	c64->RAM[0xcfff] = 0xee;
	transfer(FETCH, 0xcfff, 5, 1);
	EXPECT_EQ(c64->RAM[0xcfff], 0xee) << "a removed unit still transfers";
}

// The behaviour test program tools/testprograms/reutest.a, run on each size: it finds the size and every
// class of checks passes
class ReuProgramTest : public ReuTest, public ::testing::WithParamInterface<int> {
protected:
	// Where the program leaves its results: DONE becomes 0xa5 at the end, SIZE_FOUND holds the
	// size it detected, FAILED the number of classes that failed, and RESULTS one byte per class
	// with 0 for passed.
	static const uint16 DONE = 0x033c, SIZE_FOUND = 0x033d, FAILED = 0x033e, RESULTS = 0x0340;

	// Loads the program, starts it as SYS 2061 would and runs it to its end, line by line in the
	// machine (whose interrupts come at their cycles)
	void run_program(int reu_size)
	{
		ResetConsole();
		make_machine(reu_size);
		// A failed ASSERT here returns from run_program() alone; the calling test still goes on to
		// its own checks.
		ASSERT_TRUE(load_test_program(c64, "reutest")) << "tests/reutest.prg";

		MOS6510State s;
		cpu->GetState(&s);
		s.pc = 2061;
		s.ddr = 0x2f;
		s.pr = 0x37;
		cpu->SetState(&s);
		// The bound of 100,000 lines, some 320 frames of 312 lines, ends the loop if the program
		// hangs.
		for (int line = 0; line < 100000 && c64->RAM[DONE] != 0xa5; line++)
			c64->emulate_line();
		ASSERT_EQ(c64->RAM[DONE], 0xa5) << "the program did not finish";
	}
};

TEST_P(ReuProgramTest, EveryClassPasses)
{
	const char *const classes[] = { "register read-back and mirrors", "length 0 = 64 KB", "address wrap",
		"autoload", "fixed addresses", "transfer types", "verify errors", "$FF00 trigger", "status bits",
		"interrupt" };
	run_program(GetParam());
	// The program reports sizes with the same numbers as the REU_ constants, so changing those
	// constants means changing the program as well.
	EXPECT_EQ(c64->RAM[SIZE_FOUND], GetParam());
	for (int i = 0; i < 10; i++)
		EXPECT_EQ(c64->RAM[RESULTS + i], 0) << classes[i] << ": first failing check";
	EXPECT_EQ(c64->RAM[FAILED], 0);
}

TEST_F(ReuProgramTest, WithoutAUnitEveryClassFails)
{
	run_program(REU_NONE);
	EXPECT_EQ(c64->RAM[SIZE_FOUND], 0);
	// All ten classes must fail without a unit, which shows that none of them passes merely
	// because nothing happens.
	EXPECT_EQ(c64->RAM[FAILED], 10);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReuProgramTest, ::testing::Values(REU_128K, REU_256K, REU_512K));

}  // namespace
