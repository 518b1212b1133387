// The machine-code monitor on a machine built from its parts: command lines in, text out.
#include <gtest/gtest.h>

#include <string>

#include "C64.h"
#include "CPU1541.h"
#include "CIA.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "SAM.h"
#include "VIC.h"
#include "harness.h"

namespace {

// Feeds command lines to SAM() through a replaced stdin, collects its output through a replaced
// stdout, and compares the text and the machine's memory and registers with the expected result.
// SetUp() builds a new machine with marked ROMs, zeros at $C000-$CFFF and a known processor state,
// so whole output lines can be compared. run() returns the full session, command() cuts out what
// the given lines print, and disassembly() reduces that to one listing line. Input is not echoed,
// so a prompt is followed directly by output or by the next prompt.
const char C64_HEADER[] = " PC  A  X  Y   SP  DR PR NVDIZC  Instruction\n";

class MonitorTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ResetConsole();
		c64 = new C64;
		// Each ROM is filled with one byte of its own, so a dump shows which of them, or the RAM,
		// is visible at an address. MemoryConfiguration relies on these values.
		memset(c64->Basic, 0xb0, BASIC_ROM_SIZE);
		memset(c64->Kernal, 0xe0, KERNAL_ROM_SIZE);
		memset(c64->Char, 0xc0, CHAR_ROM_SIZE);
		// The tests work in this block: zeros disassemble to one-byte instructions and make the
		// rest of a dump predictable.
		memset(c64->RAM + 0xc000, 0, 0x1000);
		set_cpu(0xc000, 0x2f, 0x37);
	}
	void TearDown() override { delete c64; }

	void set_cpu(uint16 pc, uint8 ddr, uint8 pr)
	{
		MOS6510State s;
		// Reads the current state first so that fields not set here keep their values. The stack
		// pointer is the full address 0x1ff, and status 0x20 shows all six displayed flags as 0.
		c64->TheCPU->GetState(&s);
		s.pc = pc;
		s.ddr = ddr;
		s.pr = pr;
		s.a = s.x = s.y = 0;
		s.p = 0x20;
		s.sp = 0x1ff;
		c64->TheCPU->SetState(&s);
	}

	MOS6510State cpu_state()
	{
		MOS6510State s;
		c64->TheCPU->GetState(&s);
		return s;
	}

	// Everything the monitor prints for the command lines, up to its return
	std::string run(const std::string &lines)
	{
		// An empty buffer is not portable with fmemopen(), so an empty session becomes a single
		// blank line.
		std::string text = lines.empty() ? "\n" : lines;
		// The stream reads directly from text, which has to live until fclose(in). It is opened
		// for reading only, so the cast does not lead to a write.
		FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
		char *buffer = nullptr;
		size_t size = 0;
		FILE *out = open_memstream(&buffer, &size);
		FILE *saved_in = stdin, *saved_out = stdout;
		// The monitor uses the standard streams, so both are exchanged for the time of the call
		// and put back before the temporary ones are closed.
		stdin = in;
		stdout = out;
		SAM(c64);
		stdin = saved_in;
		stdout = saved_out;
		fclose(in);
		// Closing the memory stream makes buffer and size final; before that they may lag behind
		// what was printed. The buffer then has to be freed here.
		fclose(out);
		std::string output(buffer, size);
		free(buffer);
		return output;
	}

	// What the command lines print between the first prompt and the prompt for the final "x"
	std::string command(const std::string &lines)
	{
		std::string out = run(lines + "\nx\n");
		// Skips the banner, the register lines and the first prompt, which is 5 characters long.
		size_t start = out.find("C64> ") + 5;
		// The prompt before the final "x" is the last in the text, but its kind depends on the
		// processor selected by then, so the later of the two is taken. The local c64 is a text
		// position and hides the machine pointer.
		size_t c64 = out.rfind("C64> "), drive = out.rfind("1541> ");
		size_t end = drive == std::string::npos || c64 > drive ? c64 : drive;
		return out.substr(start, end - start);
	}

	// The listing line of the instruction at adr
	std::string disassembly(uint16 adr)
	{
		char cmd[32];
		// Start and end are the same address, which lists just the instruction that begins there.
		snprintf(cmd, sizeof(cmd), "d %04x %04x", adr, adr);
		std::string out = command(cmd);
		return out.substr(0, out.find('\n'));
	}

	// Writes straight to RAM, whatever ROM or I/O is mapped over the address.
	void poke(uint16 adr, std::initializer_list<uint8> bytes)
	{
		for (uint8 b : bytes)
			c64->RAM[adr++] = b;
	}

	C64 *c64 = nullptr;
};

size_t count(const std::string &text, const std::string &what)
{
	size_t n = 0;
	// The search goes on one character after each hit, so overlapping matches would count too.
	for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
		n++;
	return n;
}

// Error lines after the banner
size_t errors(const std::string &out)
{
	// The banner itself contains "*** ", so counting starts at the first prompt.
	return count(out.substr(out.find("C64> ")), "*** ");
}

TEST_F(MonitorTest, EntryShowsTheBannerAndRegisters)
{
	// The register display ends with the instruction at the program counter, so these two bytes
	// appear in the expected text as lda #12.
	poke(0xc000, { 0xa9, 0x12 });
	std::string out = run("x\n");
	EXPECT_EQ(out,
		"\n *** SAM - Simple Assembler and Monitor ***\n ***         Press 'h' for help         ***\n\n"
		+ std::string(C64_HEADER) + "c000 00 00 00 01ff 2f 37 000000  a9 12      lda #12\nC64> ");
}

TEST_F(MonitorTest, Expressions)
{
	set_cpu(0xc123, 0x2f, 0x37);
	struct Case {
		// Numbers are hexadecimal: 10*2+ff is 32 + 255 = 287. Results keep 16 bits, so 2-3 gives
		// ffff and the leading digit of 12345 is lost.
		const char *line, *output;
	} cases[] = {
		{ .line = "? 10*2+ff", .output = "Hex: 011f\nDec: 287\n" },
		{ .line = "?10*(2+ff)", .output = "Hex: 1010\nDec: 4112\n" },
		{ .line = "? 5/0", .output = "*** Division by 0\n" },
		{ .line = "? 2-3", .output = "Hex: ffff\nDec: 65535\n" },
		{ .line = "? 12345", .output = "Hex: 2345\nDec: 9029\n" },
		{ .line = "? 7/2", .output = "Hex: 0003\nDec: 3\n" },
		// Products wrap modulo $10000 (ffff * ffff = fffe0001)
		{ .line = "? ffff*ffff", .output = "Hex: 0001\nDec: 1\n" },
		{ .line = "? pc+1", .output = "Hex: c124\nDec: 49444\n" },
		{ .line = "? sp", .output = "Hex: 01ff\nDec: 511\n" },
		{ .line = "? (1+2", .output = "*** Missing ')'\n" },
		{ .line = "?", .output = "*** Required argument missing\n" },
		{ .line = "? 5 5", .output = "*** Error in expression\n" },
		{ .line = "? 5+", .output = "*** 'pc', 'sp', '(' or number expected\n" },
		{ .line = "? 5 & 3", .output = "*** Unrecognized token\n" },
		{ .line = "? A", .output = "*** Unrecognized token\n" },
		{ .line = "? \"abc", .output = "*** Unterminated string\n" },
		{ .line = "q", .output = "*** Unknown command\n" },
		{ .line = "vq", .output = "*** Unknown command\n" },
		{ .line = "   ", .output = "" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(command(c.line), c.output) << c.line;
}

TEST_F(MonitorTest, AssemblesEachAddressingMode)
{
	struct Case {
		// Branch offsets count from the following instruction: bne c000 at c000 is c000 - c002 =
		// -2, stored as fe, and bf82 is the lowest target in reach, -128 or 80. An operand below
		// 100 takes the zero-page form if the instruction has one; lda with y has none, so 12,y
		// becomes the absolute b9 12 00.
		const char *line;
		std::vector<uint8> bytes;
	} cases[] = {
		{ .line = "bne c000", .bytes = { 0xd0, 0xfe } },
		{ .line = "beq c005", .bytes = { 0xf0, 0x03 } },
		{ .line = "bcc bf82", .bytes = { 0x90, 0x80 } },
		{ .line = "lda #12", .bytes = { 0xa9, 0x12 } },
		{ .line = "lda 12", .bytes = { 0xa5, 0x12 } },
		{ .line = "lda 1234", .bytes = { 0xad, 0x34, 0x12 } },
		{ .line = "lda 12,x", .bytes = { 0xb5, 0x12 } },
		{ .line = "lda 1234,y", .bytes = { 0xb9, 0x34, 0x12 } },
		{ .line = "ldx 12,y", .bytes = { 0xb6, 0x12 } },
		{ .line = "lda 12,y", .bytes = { 0xb9, 0x12, 0x00 } },
		{ .line = "jmp 0010", .bytes = { 0x4c, 0x10, 0x00 } },
		{ .line = "jsr ffd2", .bytes = { 0x20, 0xd2, 0xff } },
		{ .line = "jmp (0314)", .bytes = { 0x6c, 0x14, 0x03 } },
		{ .line = "sta (fb,x)", .bytes = { 0x81, 0xfb } },
		{ .line = "sta (fb),y", .bytes = { 0x91, 0xfb } },
		{ .line = "asl", .bytes = { 0x0a } },
		{ .line = "ror a", .bytes = { 0x6a } },
		{ .line = "rts", .bytes = { 0x60 } },
		{ .line = "nop", .bytes = { 0xea } },
		{ .line = "nop #12", .bytes = { 0x80, 0x12 } },
		{ .line = "nop 1234,x", .bytes = { 0x1c, 0x34, 0x12 } },
		{ .line = "sbc #12", .bytes = { 0xe9, 0x12 } },
		{ .line = "lax (12),y", .bytes = { 0xb3, 0x12 } },
		{ .line = "jam", .bytes = { 0x02 } },
		{ .line = "lda #10*2+1", .bytes = { 0xa9, 0x21 } },
		{ .line = "  lda pc", .bytes = { 0xad, 0x00, 0xc0 } },
	};
	for (const Case &c : cases) {
		// The marker bytes show how much was stored: the first one after the expected bytes must
		// still be 0xff.
		memset(c64->RAM + 0xc000, 0xff, 4);
		// The empty line leaves the assembler's input mode, so that the x after it is taken as a
		// command.
		std::string out = run(std::string("a c000\n") + c.line + "\n\nx\n");
		SCOPED_TRACE(c.line);
		EXPECT_EQ(errors(out), 0u) << out;
		for (size_t i = 0; i < c.bytes.size(); i++)
			EXPECT_EQ(c64->RAM[0xc000 + i], c.bytes[i]) << "byte " << i;
		EXPECT_EQ(c64->RAM[0xc000 + c.bytes.size()], 0xff) << "too long";
		char next[16];
		// The assembler prompts with the next free address: after a two-byte instruction at c000
		// it shows "c002> ".
		snprintf(next, sizeof(next), "%04x> ", 0xc000 + int(c.bytes.size()));
		EXPECT_NE(out.find(next), std::string::npos) << "address did not advance";
	}
}

TEST_F(MonitorTest, AssemblerShowsTheStoredInstruction)
{
	std::string out = run("a c000\nbne c000\nlda #01\n\nx\n");
	// The listing repeats the stored bytes after each line, and the prompt that follows it carries
	// the advanced address.
	EXPECT_NE(out.find("c000> \vc000: d0 fe      bne c000\nc002> \vc002: a9 01      lda #01\nc004> "),
		std::string::npos)
		<< out;
}

TEST_F(MonitorTest, AssemblerErrors)
{
	struct Case {
		// The first two lie just outside the reach of a branch or further: from c002, c0c8 is +198
		// with 127 allowed, and bf81 is -129 with -128 allowed. A fault inside an operand prints
		// its own message and then the general one about the addressing mode.
		const char *line, *errors;
	} cases[] = {
		{ .line = "bne c0c8", .errors = "*** Branch too long\n" },
		{ .line = "bne bf81", .errors = "*** Branch too long\n" },
		{ .line = "foo", .errors = "*** Unknown instruction\n" },
		{ .line = "??? 12", .errors = "*** Unknown instruction\n" },
		{ .line = "lda", .errors = "*** Addressing mode not supported by instruction\n" },
		{ .line = "sta #12", .errors = "*** Addressing mode not supported by instruction\n" },
		{ .line = "jmp (12),y", .errors = "*** Addressing mode not supported by instruction\n" },
		{ .line = "lda 1234,a", .errors = "*** Illegal index register\n*** Unrecognized addressing mode\n" },
		{ .line = "lda (12,y)", .errors = "*** Only 'x' index register allowed\n*** Unrecognized addressing mode\n" },
		{ .line = "lda (12),x", .errors = "*** Only 'y' index register allowed\n*** Unrecognized addressing mode\n" },
		{ .line = "lda (12,x", .errors = "*** ')' expected\n*** Unrecognized addressing mode\n" },
		{ .line = "lda (12", .errors = "*** ')' or ',' expected\n*** Unrecognized addressing mode\n" },
		{ .line = "lda (12,x)1", .errors = "*** Illegal characters after ')'\n*** Unrecognized addressing mode\n" },
		{ .line = "lda (12)1", .errors = "*** Illegal characters after ')'\n*** Unrecognized addressing mode\n" },
		{ .line = "lda ,", .errors = "*** '(', '#' or number expected\n*** Unrecognized addressing mode\n" },
		{ .line = "lda #5/0", .errors = "*** Division by 0\n*** Unrecognized addressing mode\n" },
		{ .line = "lda 12 13", .errors = "*** Unrecognized addressing mode\n" },
		{ .line = "lda %", .errors = "*** Unrecognized token\n*** Unrecognized addressing mode\n" },
	};
	for (const Case &c : cases) {
		memset(c64->RAM + 0xc000, 0xff, 4);
		std::string out = run(std::string("a c000\n") + c.line + "\n\nx\n");
		// The same prompt before and after the messages shows that the address did not advance,
		// and the marker byte that nothing was stored.
		EXPECT_NE(out.find(std::string("c000> ") + c.errors + "c000> "), std::string::npos) << c.line << "\n" << out;
		EXPECT_EQ(c64->RAM[0xc000], 0xff) << c.line;
	}
}

TEST_F(MonitorTest, DisassemblesUndocumentedOpcodes)
{
	struct Case {
		std::vector<uint8> bytes;
		// An asterisk before the mnemonic marks an undocumented opcode: eb is listed as *sbc and
		// e9 as sbc. A jam takes one byte, so the 00 after f2 does not appear on its line.
		const char *line;
	} cases[] = {
		{ .bytes = { 0x0b, 0x12 }, .line = "c000: 0b 12     *anc #12" },
		{ .bytes = { 0x02 }, .line = "c000: 02        *jam " },
		{ .bytes = { 0xf2, 0x00 }, .line = "c000: f2        *jam " },
		{ .bytes = { 0xeb, 0x01 }, .line = "c000: eb 01     *sbc #01" },
		{ .bytes = { 0xe9, 0x01 }, .line = "c000: e9 01      sbc #01" },
		{ .bytes = { 0x80, 0x05 }, .line = "c000: 80 05     *nop #05" },
		{ .bytes = { 0x1a }, .line = "c000: 1a        *nop " },
		{ .bytes = { 0xea }, .line = "c000: ea         nop " },
		{ .bytes = { 0x04, 0x10 }, .line = "c000: 04 10     *nop 10" },
		{ .bytes = { 0xa7, 0x34 }, .line = "c000: a7 34     *lax 34" },
		{ .bytes = { 0xb7, 0x34 }, .line = "c000: b7 34     *lax 34,y" },
		{ .bytes = { 0x97, 0x34 }, .line = "c000: 97 34     *sax 34,y" },
		{ .bytes = { 0x83, 0x34 }, .line = "c000: 83 34     *sax (34,x)" },
		{ .bytes = { 0x93, 0x10 }, .line = "c000: 93 10     *sha (10),y" },
		{ .bytes = { 0x9f, 0x00, 0x20 }, .line = "c000: 9f 00 20  *sha 2000,y" },
		{ .bytes = { 0x9b, 0x00, 0x30 }, .line = "c000: 9b 00 30  *shs 3000,y" },
		{ .bytes = { 0x9c, 0x00, 0x20 }, .line = "c000: 9c 00 20  *shy 2000,x" },
		{ .bytes = { 0x9e, 0x00, 0x20 }, .line = "c000: 9e 00 20  *shx 2000,y" },
		{ .bytes = { 0xbb, 0x00, 0x20 }, .line = "c000: bb 00 20  *las 2000,y" },
		{ .bytes = { 0x8b, 0x12 }, .line = "c000: 8b 12     *ane #12" },
		{ .bytes = { 0xab, 0x12 }, .line = "c000: ab 12     *lxa #12" },
		{ .bytes = { 0xcb, 0x12 }, .line = "c000: cb 12     *sbx #12" },
		{ .bytes = { 0x4b, 0x12 }, .line = "c000: 4b 12     *asr #12" },
		{ .bytes = { 0x6b, 0x12 }, .line = "c000: 6b 12     *arr #12" },
		{ .bytes = { 0x07, 0x12 }, .line = "c000: 07 12     *slo 12" },
		{ .bytes = { 0x5b, 0x00, 0x20 }, .line = "c000: 5b 00 20  *sre 2000,y" },
		{ .bytes = { 0x23, 0x12 }, .line = "c000: 23 12     *rla (12,x)" },
		{ .bytes = { 0x77, 0x12 }, .line = "c000: 77 12     *rra 12,x" },
		{ .bytes = { 0xdf, 0x00, 0x20 }, .line = "c000: df 00 20  *dcp 2000,x" },
		{ .bytes = { 0xe3, 0x12 }, .line = "c000: e3 12     *isb (12,x)" },
		{ .bytes = { 0x0a }, .line = "c000: 0a         asl a" },
		{ .bytes = { 0x6c, 0x14, 0x03 }, .line = "c000: 6c 14 03   jmp (0314)" },
		{ .bytes = { 0x10, 0x80 }, .line = "c000: 10 80      bpl bf82" },
	};
	for (const Case &c : cases) {
		// Clears what a longer instruction of the case before may have left.
		memset(c64->RAM + 0xc000, 0, 3);
		for (size_t i = 0; i < c.bytes.size(); i++)
			c64->RAM[0xc000 + i] = c.bytes[i];
		EXPECT_EQ(disassembly(0xc000), c.line);
	}
}

// Every opcode, disassembled, assembles back to an instruction with the same listing
TEST_F(MonitorTest, AssemblerAcceptsWhatTheDisassemblerPrints)
{
	// A line has the address and colon (5 characters), three byte fields of 3 each, and two
	// spaces. Index 16 therefore holds the asterisk or a space, and the mnemonic starts at 17.
	const int mnemonic_column = 5 + 9 + 2;
	for (int op = 0; op < 256; op++) {
		// The operand bytes are the same for each opcode; one-byte and two-byte instructions leave
		// the rest unused.
		poke(0xc000, { static_cast<uint8>(op), 0x12, 0x34 });
		std::string listed = disassembly(0xc000);
		// Makes sure that there is a mnemonic after the column, since substr() throws when its
		// start lies beyond the end.
		ASSERT_GT(listed.size(), size_t(mnemonic_column + 3)) << listed;
		std::string text = listed.substr(mnemonic_column + 1);
		// Removes the original bytes, so the second listing can come only from what the assembler
		// stored.
		memset(c64->RAM + 0xc000, 0xff, 3);
		std::string out = run("a c000\n" + text + "\n\nx\n");
		ASSERT_EQ(errors(out), 0u) << listed << "\n" << out;
		std::string again = disassembly(0xc000);
		// Text is compared rather than bytes because several opcodes share a spelling. Assembling
		// at the original address keeps the branch targets in reach.
		EXPECT_EQ(again.substr(mnemonic_column + 1), text) << "opcode " << std::hex << op << ": " << listed << " / "
								    << again;
		// Of the two spellings of nop and sbc the documented opcode is taken
		if (text.compare(0, 3, "nop") != 0 && text.compare(0, 3, "sbc") != 0) {
			// For example, eb lists as *sbc, but its text assembles to e9, which has no asterisk;
			// that is why nop and sbc are left out here.
			EXPECT_EQ(again[mnemonic_column], listed[mnemonic_column]) << "documented mark of " << listed;
		}
	}
}

TEST_F(MonitorTest, DisassemblyCoversTheEndAddress)
{
	poke(0xc000, { 0xa9, 0x01, 0x8d, 0x20, 0xd0, 0x60 });
	// c003 is the second byte of the sta, and the instruction is still listed whole.
	EXPECT_EQ(command("d c000 c003"),
		"c000: a9 01      lda #01\n"
		"c002: 8d 20 d0   sta d020\n");
	// The range holds 3 instructions in the first 6 bytes and 26 zero bytes with a line each, 29
	// lines in all.
	EXPECT_EQ(count(command("d c000"), "\n"), 32u - 6 + 3) << "default range is 32 bytes";
	// The second d has no address and starts at c002, after the instruction that the first one
	// listed.
	std::string out = run("d c000 c001\nd\nx\n");
	EXPECT_NE(out.find("C64> c002: 8d 20 d0   sta d020\nc005: 60         rts \n"), std::string::npos)
		<< "continues after the last listing\n"
		<< out;
}

TEST_F(MonitorTest, MemoryDumps)
{
	// The text columns translate the bytes: 41 shows as a small a, 61 as a capital A, and values
	// without a printable form as a dot.
	poke(0xc000, { 0x41, 0x42, 0x61, 0x00, 0x7e, 0x7f, 0x20, 0xa5, 0x01, 0x1a, 0x40, 0x59, 0x5a, 0xff, 0x22, 0x31 });
	EXPECT_EQ(command("m c000 c00f"), "c000: 41 42 61 00 7e 7f 20 a5 01 1a 40 59 5a ff 22 31  'abA.~. ...@yz.\"1'\n");
	// A comma separates arguments as well as a space does. The end address c010 is the first byte
	// of the second line, which is shown in full.
	EXPECT_EQ(command("m c000,c010"),
		"c000: 41 42 61 00 7e 7f 20 a5 01 1a 40 59 5a ff 22 31  'abA.~. ...@yz.\"1'\n"
		"c010: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  '................'\n");
	// Without an end address 16 lines of 16 bytes are shown, 256 bytes.
	EXPECT_EQ(count(command("m c000"), "\n"), 16u);

	std::string ascii = command("i c000 c000");
	// A line holds 64 characters: the 16 bytes poked above and 48 zeros, which show as dots in
	// this view.
	EXPECT_EQ(ascii, "c000: 'abA.~. ...@yz.\"1" + std::string(48, '.') + "'\n");
	EXPECT_EQ(count(command("i c000"), "\n"), 16u);

	std::string screen = command("n c000 c000");
	// Here the bytes are read as screen codes, so a zero shows as @ and 41 as a capital A.
	EXPECT_EQ(screen, "c000: 'ab.@.. .AZ`y..\"1" + std::string(48, '@') + "'\n");

	// One byte per line, highest bit first: a5 is 10100101.
	EXPECT_EQ(command("b c007 c008"), "c007: #.#..#.#\nc008: .......#\n");
	EXPECT_EQ(count(command("b c000"), "\n"), 8u);
	// Three bytes make a line of 24 dots. The default of 21 lines is 63 bytes, the size of a
	// sprite.
	EXPECT_EQ(command("p c00d c00f"), "c00d: ########..#...#...##...#\n");
	EXPECT_EQ(count(command("p c000"), "\n"), 21u);

	std::string out = run("m c000 c00f\nm\nx\n");
	EXPECT_NE(out.find("C64> c010:"), std::string::npos) << "dumps continue where the last one ended";
}

TEST_F(MonitorTest, TransferMovesOverlappingBlocksIntact)
{
	for (int i = 0; i < 0x100; i++)
		c64->RAM[0x1000 + i] = i;
	c64->RAM[0x1100] = 0xee;
	// The target begins one byte above the source. Copying upwards from the start would read bytes
	// already overwritten and spread the first 00 over the whole block, so the order has to depend
	// on the direction.
	command("t 1000 10ff 1001");
	EXPECT_EQ(c64->RAM[0x1000], 0x00);
	for (int i = 0; i < 0x100; i++)
		ASSERT_EQ(c64->RAM[0x1001 + i], i) << "up, at " << i;

	command("t 1001 1100 1000");
	for (int i = 0; i < 0x100; i++)
		ASSERT_EQ(c64->RAM[0x1000 + i], i) << "down, at " << i;
	// The first transfer put the block's last byte, ff, here in place of ee. The second one reads
	// this address but ends its target at 10ff, so the value stays.
	EXPECT_EQ(c64->RAM[0x1100], 0xff);
}

TEST_F(MonitorTest, FillModifyCompare)
{
	// The end address belongs to the range: c00f is filled and c010 keeps its zero.
	command("f c000 c00f aa");
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(c64->RAM[0xc000 + i], 0xaa);
	EXPECT_EQ(c64->RAM[0xc010], 0x00);

	command(": c100 aa,aa 55 aa");
	// The addresses printed are those of the first block: the 55 is at c102 and is reported as
	// c002.
	EXPECT_EQ(command("c c000 c003 c100"), "c002 \n1 byte(s) different\n");
	EXPECT_EQ(command("c c000 c00f c000"), "0 byte(s) different\n");
	// c200 holds zeros, so all 16 bytes differ; after eight addresses the line is broken.
	EXPECT_EQ(command("c c000 c00f c200"),
		"c000 c001 c002 c003 c004 c005 c006 c007 \nc008 c009 c00a c00b c00c c00d c00e c00f \n"
		"16 byte(s) different\n");
	EXPECT_EQ(command("f c000 c00f"), "*** Required argument missing\n");
	EXPECT_EQ(command(": c100 01 5/0 03"), "*** Division by 0\n");
	EXPECT_EQ(c64->RAM[0xc100], 0x01) << "bytes before the error are stored";
	EXPECT_EQ(c64->RAM[0xc101], 0xaa);
}

TEST_F(MonitorTest, SwitchesBetweenTheC64AndThe1541)
{
	for (int i = 0; i < 16; i++) {
		c64->RAM1541[i] = 0x80 + i;
		// The C64's pattern starts at address 2 because 0 and 1 belong to the processor port.
		c64->RAM[i + 2] = 0x40 + i;
	}
	std::string out = run("1541\nm 0 f\n64\nm 2 11\nx\n");
	// Two prompts stand side by side because the command that switches the processor prints
	// nothing.
	EXPECT_NE(out.find("C64> 1541> 0000: 80 81 82 83 84 85 86 87 88 89 8a 8b 8c 8d 8e 8f"), std::string::npos) << out;
	EXPECT_NE(out.find("1541> C64> 0002: 40 41 42"), std::string::npos) << out;

	// "1" is accepted as a short form of "1541". The bytes must reach the drive's RAM, and the
	// same address in the C64 must not take them.
	command("1\n: 10 12 34");
	EXPECT_EQ(c64->RAM1541[0x10], 0x12);
	EXPECT_EQ(c64->RAM1541[0x11], 0x34);
	EXPECT_NE(c64->RAM[0x10], 0x12);
}

TEST_F(MonitorTest, MemoryConfiguration)
{
	struct Case {
		int config;
		const char *a000, *d000, *e000;
		// The first byte expected in a dump at each address: 0x11 from RAM, b0, c0 or e0 from a
		// ROM, and 00 from the I/O area.
		uint8 at_a000, at_d000, at_e000;
	} cases[] = {
		{ .config = 0, .a000 = "RAM", .d000 = "RAM", .e000 = "RAM", .at_a000 = 0x11, .at_d000 = 0x11, .at_e000 = 0x11 },
		{ .config = 1, .a000 = "RAM", .d000 = "Char", .e000 = "RAM", .at_a000 = 0x11, .at_d000 = 0xc0, .at_e000 = 0x11 },
		{ .config = 2, .a000 = "RAM", .d000 = "Char", .e000 = "Kernal", .at_a000 = 0x11, .at_d000 = 0xc0, .at_e000 = 0xe0 },
		{ .config = 3, .a000 = "Basic", .d000 = "Char", .e000 = "Kernal", .at_a000 = 0xb0, .at_d000 = 0xc0, .at_e000 = 0xe0 },
		{ .config = 4, .a000 = "RAM", .d000 = "RAM", .e000 = "RAM", .at_a000 = 0x11, .at_d000 = 0x11, .at_e000 = 0x11 },
		{ .config = 5, .a000 = "RAM", .d000 = "I/O", .e000 = "RAM", .at_a000 = 0x11, .at_d000 = 0x00, .at_e000 = 0x11 },
		{ .config = 6, .a000 = "RAM", .d000 = "I/O", .e000 = "Kernal", .at_a000 = 0x11, .at_d000 = 0x00, .at_e000 = 0xe0 },
		{ .config = 7, .a000 = "Basic", .d000 = "I/O", .e000 = "Kernal", .at_a000 = 0xb0, .at_d000 = 0x00, .at_e000 = 0xe0 },
	};
	// Stored below the ROMs and the I/O area, so 0x11 appears only where the configuration shows
	// RAM.
	c64->RAM[0xa000] = c64->RAM[0xd000] = c64->RAM[0xe000] = 0x11;
	for (const Case &c : cases) {
		char line[80], expected[200];
		snprintf(line, sizeof(line), "k %d\nm a000 a000\nm d000 d000\nm e000 e000", c.config);
		snprintf(expected, sizeof(expected),
			"Configuration: %d\nA000-BFFF: %s\nD000-DFFF: %s\nE000-FFFF: %s\nC64> a000: %02x",
			c.config, c.a000, c.d000, c.e000, c.at_a000);
		std::string out = command(line);
		// The text must begin with the reply to k, followed by the prompt and the dump of a000;
		// the other two dumps are searched for separately.
		EXPECT_EQ(out.find(expected), 0u) << out;
		snprintf(expected, sizeof(expected), "d000: %02x", c.at_d000);
		EXPECT_NE(out.find(expected), std::string::npos) << out;
		snprintf(expected, sizeof(expected), "e000: %02x", c.at_e000);
		EXPECT_NE(out.find(expected), std::string::npos) << out;
	}
	// The configuration chosen with k holds for the monitor's own accesses. After the exit
	// ExtConfig is 7, the low three bits of port value 0x37.
	EXPECT_EQ(c64->TheCPU->ExtConfig, 7);
	EXPECT_EQ(cpu_state().pr, 0x37) << "the processor's own configuration changed";

	// The low three bits of 0x35 are 5, which a bare k then reports.
	set_cpu(0xc000, 0x2f, 0x35);
	EXPECT_EQ(command("k"), "Configuration: 5\nA000-BFFF: RAM\nD000-DFFF: I/O\nE000-FFFF: RAM\n")
		<< "taken from the processor port at entry";
}

TEST_F(MonitorTest, InterruptVectors)
{
	// The ROM starts at $E000, so offsets 1ffa and 1ffe are the vectors at $FFFA and $FFFE, low
	// byte first. IRQ and BRK share the second, which is why ff48 appears twice.
	c64->Kernal[0x1ffa] = 0x43;
	c64->Kernal[0x1ffb] = 0xfe;
	c64->Kernal[0x1ffe] = 0x48;
	c64->Kernal[0x1fff] = 0xff;
	// The KERNAL's own vectors in RAM, in the order IRQ, BRK, NMI and low byte first: 31 ea is
	// ea31.
	poke(0x0314, { 0x31, 0xea, 0x66, 0xfe, 0x47, 0xfe });
	EXPECT_EQ(command("e"), "        IRQ  BRK  NMI\n6510  : ff48 ff48 fe43\nKernal: ea31 fe66 fe47\n");
	// Under the KERNAL, the RAM's power-up pattern
	EXPECT_EQ(command("k 5\ne").substr(command("k 5").size()),
		"C64>         IRQ  BRK  NMI\n6510  : ffff ffff 0000\n");
}

TEST_F(MonitorTest, RegistersAreShownSetAndWrittenBackOnExit)
{
	poke(0xc123, { 0xea });
	// The stack pointer is given as one byte and shown within page 1: f0 becomes 01f0.
	std::string out = run("r a 42\nr x 1\nr y ff\nr pc c123\nr sp f0\nr dr 2f\nr pr 35\nr\nx\n");
	EXPECT_NE(out.find(std::string("C64> ") + C64_HEADER + "c123 42 01 ff 01f0 2f 35 000000  ea         nop \n"),
		std::string::npos)
		<< out;
	// One header at entry, one after each of the seven assignments and one for the bare r.
	EXPECT_EQ(count(out, C64_HEADER), 9u) << "shown at entry and after each r";

	// The processor is read after run() has returned, since the values are checked as written back
	// on leaving the monitor.
	MOS6510State s = cpu_state();
	EXPECT_EQ(s.a, 0x42);
	EXPECT_EQ(s.x, 0x01);
	EXPECT_EQ(s.y, 0xff);
	EXPECT_EQ(s.pc, 0xc123);
	EXPECT_EQ(s.sp, 0x1f0);
	EXPECT_EQ(s.ddr, 0x2f);
	EXPECT_EQ(s.pr, 0x35);

	EXPECT_EQ(command("r q 1"), "*** 'a', 'x', 'y', 'pc', 'sp', 'dr' or 'pr' expected\n");
	EXPECT_EQ(command("r a"), "*** Required argument missing\n");
	// The first 6 characters are the "1541> " prompt that follows the switch. The drive's
	// processor has no port, so dr and pr are missing from the list.
	EXPECT_EQ(command("1541\nr dr 1").substr(6), "*** 'a', 'x', 'y', 'pc' or 'sp' expected\n");

	// The end of the input leaves the monitor like "x"
	run("r a 7\n");
	EXPECT_EQ(cpu_state().a, 0x07);
}

TEST_F(MonitorTest, FlagsOfTheStatusRegister)
{
	MOS6510State s = cpu_state();
	// 0xcd is 11001101: of the displayed flags only Z, bit 1, is clear, which gives 111101 in the
	// order NVDIZC.
	s.p = 0xcd;  // N V D I C
	c64->TheCPU->SetState(&s);
	std::string out = run("x\n");
	EXPECT_NE(out.find("c000 00 00 00 01ff 2f 37 111101 "), std::string::npos) << out;
}

TEST_F(MonitorTest, FilesAndRedirection)
{
	TestCard card;
	poke(0xc000, { 1, 2, 3, 4, 5 });
	// The end address is included: c000 to c003 makes a file of 4 bytes, and the 05 after them
	// stays out.
	EXPECT_EQ(command("s c000 c003 \"dump.bin\""), "");
	EXPECT_EQ(card.ReadFile("dump.bin"), std::string("\1\2\3\4"));

	card.WriteFile("in.bin", "\x11\x22\x33");
	EXPECT_EQ(command("l c100 \"/rd/in.bin\""), "");
	EXPECT_EQ(c64->RAM[0xc100], 0x11);
	EXPECT_EQ(c64->RAM[0xc102], 0x33);
	// Three bytes were in the file; the byte after them must be untouched.
	EXPECT_EQ(c64->RAM[0xc103], 0x00);

	// The first o sends output to the file and the bare o brings it back, so the first two results
	// go to the file and the last to the console.
	std::string out = run("o \"out.txt\"\nm c000 c00f\n? 1\no\n? 2\nx\n");
	EXPECT_EQ(card.ReadFile("out.txt"),
		"c000: 01 02 03 04 05 00 00 00 00 00 00 00 00 00 00 00  '................'\nHex: 0001\nDec: 1\n");
	EXPECT_EQ(out.find("c000: 01"), std::string::npos) << "redirected output reached the console";
	EXPECT_NE(out.find("Hex: 0002"), std::string::npos);
	EXPECT_NE(out.find("C64> C64> C64> C64> Hex: 0002"), std::string::npos) << "prompts stay on the console";

	// This session ends without the closing o, so the file must be completed by x.
	run("o \"open.txt\"\n? 3\nx\n");
	EXPECT_EQ(card.ReadFile("open.txt"), "Hex: 0003\nDec: 3\n") << "x closes the redirection";

	struct Case {
		const char *line, *error;
	} cases[] = {
		{ .line = "l c000 \"missing.bin\"", .error = "*** Unable to open file\n" },
		{ .line = "l c000", .error = "*** Missing file name\n" },
		{ .line = "l c000 ff", .error = "*** '\"' around file name expected\n" },
		{ .line = "s c000 c001 \"/rd/no/such/dir\"", .error = "*** Unable to create file\n" },
		{ .line = "o \"/rd/no/such/dir\"", .error = "*** Unable to create file\n" },
		{ .line = "s c000", .error = "*** Required argument missing\n" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(command(c.line), c.error) << c.line;
}

TEST_F(MonitorTest, HelpAndStateViews)
{
	std::string help = command("h");
	EXPECT_EQ(count(help, "\n"), 26u);
	EXPECT_EQ(help.find("a [start]           Assemble\n"), 0u);
	EXPECT_NE(help.find("s start end \"file\"  Save data\n"), std::string::npos);
	EXPECT_NE(help.find("x                   Return to Tevro\n"), std::string::npos);
	EXPECT_NE(help.find("? expression        Calculate expression\n"), std::string::npos);

	// Starts from the reset state so that registers not written below have known contents.
	c64->TheCIA1->Reset();
	c64->TheCIA1->WriteRegister(0x04, 0x34, c64->TheCPU->Clock());
	// With the timer stopped, writing the latch's high byte also loads the counter, so both show
	// 1234.
	c64->TheCIA1->WriteRegister(0x05, 0x12, c64->TheCPU->Clock());
	c64->TheCIA1->WriteRegister(0x0e, 0x08, c64->TheCPU->Clock());
	c64->TheCIA1->WriteRegister(0x0d, 0x81, c64->TheCPU->Clock());
	// Bit 7 means PM and the rest is the hour in decimal digits: 0x91 is 11 PM.
	c64->TheCIA1->WriteRegister(0x0b, 0x91, c64->TheCPU->Clock());
	std::string cia = command("vc1");
	EXPECT_EQ(cia.find("Timer A  : Off\n Counter : 1234  Latch: 1234\n Run mode: One-shot\n"), 0u) << cia;
	EXPECT_NE(cia.find("TOD      : 11:00:00.0 PM\n"), std::string::npos) << cia;
	EXPECT_NE(cia.find("Pending interrupts: None\nEnabled interrupts: Timer A\n"), std::string::npos) << cia;

	c64->TheVIC->WriteRegister(0x11, 0x1b);
	c64->TheVIC->WriteRegister(0x16, 0x08);
	// The upper four bits count steps of 0400 and bits 1 to 3 steps of 0800: 0x14 gives a video
	// matrix at 0400 and characters at 1000.
	c64->TheVIC->WriteRegister(0x18, 0x14);
	c64->TheVIC->WriteRegister(0x15, 0x01);
	c64->TheVIC->WriteRegister(0x1a, 0x01);
	std::string vic = command("vv");
	for (const char *line : { "Horizontal border : 40 columns\n", "Vertical border   : 25 rows\n",
		     "Display mode      : Standard text\n", "Video matrix base : 0400\n", "Character base    : 1000\n",
		     "Enabled: Yes    No     No", "Enabled interrupts: Raster\n" })
		EXPECT_NE(vic.find(line), std::string::npos) << line << "\n" << vic;

	// For the drive's chips and the sound chip just the headings and their order are checked, not
	// the values under them.
	EXPECT_EQ(command("vf").find("VIA 1:\nTimer 1 Counter: "), 0u);
	EXPECT_NE(command("vf").find("\nVIA 2:\nTimer 1 Counter: "), std::string::npos);
	EXPECT_EQ(command("vs").find("Voice 1\n Frequency  : "), 0u);
	EXPECT_NE(command("vs").find("\nFilter/Volume\n"), std::string::npos);
}

}  // namespace
