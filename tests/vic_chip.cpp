// The video chip's register file: read-back rules, raster compare, interrupt latch, light pen, bank decoding, snapshots.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "vic_fixture.h"

namespace {

// The tests drive the chip through the inherited helpers: register writes and reads, runs to a
// raster line, and the processor's interrupt request.
class VICChip : public VICMachine {
protected:
	VICChip() : VICMachine(0) {}
};

TEST_F(VICChip, RegistersReadBackWithTheirFixedBits)
{
	// Bits that a register lacks read as ones whatever was written: 0x1f in $16 gives 0x1f | 0xc0
	// = 0xdf, and 0xa1 in $22 keeps only its low nibble, giving 0xf1. Registers $13 and $14 ignore
	// writes and read 0 until a light pen trigger. $11, $12 and $19 are left out because their
	// reads depend on the raster line or the interrupt latch.
	struct Case {
		uint16 reg;
		uint8 written, read;
	} cases[] = {
		{ .reg = 0x00, .written = 0x5a, .read = 0x5a }, { .reg = 0x0f, .written = 0xa5, .read = 0xa5 },
		{ .reg = 0x10, .written = 0x81, .read = 0x81 }, { .reg = 0x15, .written = 0x3c, .read = 0x3c },
		{ .reg = 0x16, .written = 0x00, .read = 0xc0 }, { .reg = 0x16, .written = 0x1f, .read = 0xdf },
		{ .reg = 0x17, .written = 0x42, .read = 0x42 }, { .reg = 0x18, .written = 0x14, .read = 0x15 },
		{ .reg = 0x1a, .written = 0x00, .read = 0xf0 }, { .reg = 0x1a, .written = 0xff, .read = 0xff },
		{ .reg = 0x1b, .written = 0x11, .read = 0x11 }, { .reg = 0x1c, .written = 0x22, .read = 0x22 },
		{ .reg = 0x1d, .written = 0x44, .read = 0x44 }, { .reg = 0x20, .written = 0x0e, .read = 0xfe },
		{ .reg = 0x21, .written = 0x06, .read = 0xf6 }, { .reg = 0x22, .written = 0xa1, .read = 0xf1 },
		{ .reg = 0x23, .written = 0x02, .read = 0xf2 }, { .reg = 0x24, .written = 0x03, .read = 0xf3 },
		{ .reg = 0x25, .written = 0x04, .read = 0xf4 }, { .reg = 0x26, .written = 0x05, .read = 0xf5 },
		{ .reg = 0x27, .written = 0x07, .read = 0xf7 }, { .reg = 0x2e, .written = 0x08, .read = 0xf8 },
		{ .reg = 0x2f, .written = 0x12, .read = 0xff }, { .reg = 0x3f, .written = 0x00, .read = 0xff },
		{ .reg = 0x13, .written = 0x77, .read = 0x00 }, { .reg = 0x14, .written = 0x77, .read = 0x00 },
	};
	for (const Case &c : cases) {
		wr(c.reg, c.written);
		EXPECT_EQ(rd(c.reg), c.read) << "register $" << std::hex << c.reg;
	}
	// The registers repeat every 64 bytes
	wr(0x40, 0x33);
	// Register 0 held 0x5a from the table, so 0x33 here proves that the write to 0x40 landed in
	// it.
	EXPECT_EQ(rd(0x00), 0x33);
	EXPECT_EQ(rd(0x40), 0x33);
}

TEST_F(VICChip, RasterCounterReadsThroughD011AndD012)
{
	run_to(0x123);
	EXPECT_EQ(rd(0x12), 0x23);
	wr(0x11, 0x1b);
	EXPECT_EQ(rd(0x11), 0x9b);
	run_to(0x23);
	EXPECT_EQ(rd(0x11), 0x1b);
}

TEST_F(VICChip, WritingTheCurrentLineAsCompareValueInterruptsOnce)
{
	wr(0x1a, 0x01);
	run_to(100);
	wr(0x19, 0xff);
	EXPECT_EQ(rd(0x19), 0x70);
	wr(0x12, 100);
	// 0xf1 is the raster source (0x01), the fixed bits (0x70) and the summary bit 7 (0x80), which
	// is set because the source is enabled.
	EXPECT_EQ(rd(0x19), 0xf1);
	wr(0x19, 0x01);
	EXPECT_EQ(rd(0x19), 0x70);
	wr(0x12, 100);
	EXPECT_EQ(rd(0x19), 0x70) << "an unchanged compare value must not trigger";

	// Bit 8 of the compare value comes from $D011 bit 7
	wr(0x12, 0x04);
	run_to(0x104);
	wr(0x19, 0x0f);
	// The compare value goes from 0x004 to 0x104, the current line, so this write alone must
	// trigger.
	wr(0x11, 0x80);
	EXPECT_EQ(rd(0x19), 0xf1);
}

TEST_F(VICChip, RasterInterruptAtTheWrittenLine)
{
	wr(0x1a, 0x01);
	wr(0x12, 0x05);
	wr(0x11, 0x9b);
	// The compare value is 0x105: low byte 0x05, with bit 8 from bit 7 of 0x9b. Stopping one line
	// short shows that nothing fires early.
	run_to(0x104);
	EXPECT_EQ(rd(0x19) & 0x81, 0);
	vic->EmulateLine();
	EXPECT_EQ(raster(), 0x105);
	EXPECT_EQ(rd(0x19), 0xf1);

	// Masked: the source latches but bit 7 stays clear
	wr(0x19, 0xff);
	wr(0x1a, 0x00);
	run_to(0x105);
	EXPECT_EQ(rd(0x19), 0x71);
}

TEST_F(VICChip, AcknowledgeAndEnableFollowTheLatch)
{
	wr(0x1a, 0x01);
	EXPECT_EQ(rd(0x19), 0x70);
	run_to(10);
	wr(0x19, 0xff);
	wr(0x12, 10);
	EXPECT_EQ(rd(0x19), 0xf1);

	// Disabling the only pending source withdraws bit 7, enabling it again sets it at once
	wr(0x1a, 0x00);
	EXPECT_EQ(rd(0x19), 0x71);
	wr(0x1a, 0x01);
	EXPECT_EQ(rd(0x19), 0xf1);

	// Light pen latched too: acknowledging only the raster source keeps bit 7 for the other
	wr(0x1a, 0x09);
	vic->TriggerLightpen();
	EXPECT_EQ(rd(0x19), 0xf9);
	wr(0x19, 0x01);
	EXPECT_EQ(rd(0x19), 0xf8);
	wr(0x19, 0x08);
	EXPECT_EQ(rd(0x19), 0x70);
}

TEST_F(VICChip, ProcessorRequestFollowsTheLatch)
{
	run_to(10);
	wr(0x19, 0xff);
	wr(0x1a, 0x09);
	EXPECT_FALSE(cpu_request());
	wr(0x12, 10);
	EXPECT_TRUE(cpu_request());

	// Acknowledging one source withdraws the request even though the other one is pending
	vic->TriggerLightpen();
	wr(0x19, 0x01);
	// Bit 7 of $D019 and the processor's request differ here: the register still reads 0xf8 for
	// the enabled light pen while the request is gone.
	EXPECT_EQ(rd(0x19), 0xf8);
	EXPECT_FALSE(cpu_request());

	// Enabling a latched source requests again, disabling the last one withdraws
	wr(0x1a, 0x08);
	EXPECT_TRUE(cpu_request());
	wr(0x1a, 0x00);
	EXPECT_FALSE(cpu_request());
	EXPECT_EQ(rd(0x19), 0x78);

	// A raster match while running requests too
	wr(0x19, 0xff);
	wr(0x1a, 0x01);
	wr(0x12, 20);
	run_to(19);
	EXPECT_FALSE(cpu_request());
	vic->EmulateLine();
	EXPECT_TRUE(cpu_request());
}

TEST_F(VICChip, LightPenLatchesOncePerFrame)
{
	run_to(77);
	wr(0x19, 0xff);
	vic->TriggerLightpen();
	EXPECT_EQ(rd(0x13), 0);
	EXPECT_EQ(rd(0x14), 77);
	EXPECT_EQ(rd(0x19), 0x78) << "latched but not enabled";

	run_to(90);
	vic->TriggerLightpen();
	EXPECT_EQ(rd(0x14), 77);

	wr(0x1a, 0x08);
	run_to(0);
	run_to(0x120);
	wr(0x19, 0xff);
	vic->TriggerLightpen();
	EXPECT_EQ(rd(0x14), 0x20);
	EXPECT_EQ(rd(0x19), 0xf8);
}

// The character generator of a text screen tells where the chip reads from: ROM shadow or RAM
TEST_F(VICChip, BankAndBaseDecoding)
{
	// The upper nibble of $D018 counts 0x400 steps for the matrix and bits 1 to 3 count 0x800
	// steps for the characters, both within the 16K bank. With 0x14 in bank 1 that is 0x4000 +
	// 0x400 and 0x4000 + 0x1000. In banks 0 and 2 the character ROM appears at offsets 0x1000 to
	// 0x1fff.
	struct Case {
		uint16 bank;
		uint8 d018;
		uint16 matrix, chars;	// C64 addresses; chars 0 = the character ROM
	} cases[] = {
		{ .bank = 0, .d018 = 0x14, .matrix = 0x0400, .chars = 0 },
		{ .bank = 1, .d018 = 0x14, .matrix = 0x4400, .chars = 0x5000 },
		{ .bank = 2, .d018 = 0x14, .matrix = 0x8400, .chars = 0 },
		{ .bank = 3, .d018 = 0x14, .matrix = 0xc400, .chars = 0xd000 },
		{ .bank = 0, .d018 = 0x1c, .matrix = 0x0400, .chars = 0x3000 },
		{ .bank = 2, .d018 = 0x16, .matrix = 0x8400, .chars = 0 },
	};
	wr(0x11, 0x1b);
	wr(0x16, 0x08);
	wr(0x21, 6);
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "bank " << c.bank << " $D018 $" << std::hex << int(c.d018));
		// Clearing both memories leaves one glyph in one place, so a fetch from a wrong address
		// draws plain background.
		memset(c64->RAM, 0, C64_RAM_SIZE);
		memset(c64->Char, 0, CHAR_ROM_SIZE);
		c64->Color[0] = 1;
		c64->RAM[c.matrix] = 1;
		// Bit 1 of $D018 selects the second 2K half of the ROM, as 0x16 does.
		uint16 glyph_offset = (c.d018 & 0x02) ? 0x800 : 0;
		if (c.chars)
			c64->RAM[c.chars + 8] = 0xc3;
		else
			c64->Char[glyph_offset + 8] = 0xc3;

		vic->ChangedVA(c.bank);
		wr(0x18, c.d018);
		MOS6569State st;
		vic->GetState(&st);
		EXPECT_EQ(st.bank_base, c.bank * 0x4000);
		EXPECT_EQ(st.matrix_base, c.matrix);

		run_to(51);
		const uint8 *line = frame.data() + (51 - FIRST_DISP_LINE) * 512 + 32;
		// The top row of glyph 1 is 0xc3, binary 11000011: colour 1 where bits are set, background
		// 6 elsewhere.
		const uint8 expect[8] = { 1, 1, 6, 6, 6, 6, 1, 1 };
		EXPECT_EQ(std::vector<uint8>(line, line + 8), std::vector<uint8>(expect, expect + 8));
	}
}

TEST_F(VICChip, SnapshotRecordLayout)
{
	// Pinning size and offsets makes a reordered field or changed padding fail here.
	EXPECT_EQ(sizeof(MOS6569State), 120u);
	EXPECT_EQ(offsetof(MOS6569State, mx8), 16u);
	EXPECT_EQ(offsetof(MOS6569State, ec), 32u);
	EXPECT_EQ(offsetof(MOS6569State, m0c), 39u);
	EXPECT_EQ(offsetof(MOS6569State, irq_raster), 48u);
	EXPECT_EQ(offsetof(MOS6569State, rc), 54u);
	EXPECT_EQ(offsetof(MOS6569State, mc), 57u);
	EXPECT_EQ(offsetof(MOS6569State, mc_base), 65u);
	EXPECT_EQ(offsetof(MOS6569State, display_state), 73u);
	EXPECT_EQ(offsetof(MOS6569State, bank_base), 78u);
	EXPECT_EQ(offsetof(MOS6569State, sprite_base), 86u);
	EXPECT_EQ(offsetof(MOS6569State, cycle), 104u);
	EXPECT_EQ(offsetof(MOS6569State, raster_x), 108u);
	EXPECT_EQ(offsetof(MOS6569State, ml_index), 112u);
	EXPECT_EQ(offsetof(MOS6569State, ref_cnt), 116u);
	EXPECT_EQ(offsetof(MOS6569State, ud_border_on), 118u);
}

TEST_F(VICChip, GetStateRecordsRegistersCountersAndAddresses)
{
	struct Write {
		uint16 reg;
		uint8 value;
	} const writes[] = {
		{ .reg = 0x00, .value = 0x10 }, { .reg = 0x01, .value = 0x20 }, { .reg = 0x0e, .value = 0x7e },
		{ .reg = 0x0f, .value = 0x7f }, { .reg = 0x10, .value = 0x81 }, { .reg = 0x11, .value = 0x3b },
		{ .reg = 0x15, .value = 0x81 }, { .reg = 0x16, .value = 0x1d }, { .reg = 0x17, .value = 0x02 },
		{ .reg = 0x18, .value = 0x3a }, { .reg = 0x1a, .value = 0x0e }, { .reg = 0x1b, .value = 0x04 },
		{ .reg = 0x1c, .value = 0x08 }, { .reg = 0x1d, .value = 0x10 }, { .reg = 0x20, .value = 0x1e },
		{ .reg = 0x21, .value = 0x06 }, { .reg = 0x22, .value = 0x07 }, { .reg = 0x23, .value = 0x08 },
		{ .reg = 0x24, .value = 0x09 }, { .reg = 0x25, .value = 0xfa }, { .reg = 0x26, .value = 0x0b },
		{ .reg = 0x27, .value = 0xfc }, { .reg = 0x2e, .value = 0x0d }, { .reg = 0x12, .value = 0x33 },
	};
	for (const Write &w : writes)
		wr(w.reg, w.value);
	vic->ChangedVA(2);
	// The sprite pointers are the last eight bytes of the 1K matrix, and each counts 64-byte
	// blocks within the bank.
	c64->RAM[0x8c00 + 0x3f8] = 0x12;
	c64->RAM[0x8c00 + 0x3ff] = 0xff;
	run_to(100);

	MOS6569State st;
	vic->GetState(&st);
	EXPECT_EQ(st.m0x, 0x10);
	EXPECT_EQ(st.m0y, 0x20);
	EXPECT_EQ(st.m7x, 0x7e);
	EXPECT_EQ(st.m7y, 0x7f);
	EXPECT_EQ(st.mx8, 0x81);
	EXPECT_EQ(st.ctrl1, 0x3b);
	EXPECT_EQ(st.raster, 100);
	EXPECT_EQ(st.ctrl2, 0x1d);
	EXPECT_EQ(st.vbase, 0x3a);
	EXPECT_EQ(st.irq_mask, 0x0e);
	// The record keeps the whole byte written, while reading the register would give 0xfe.
	EXPECT_EQ(st.ec, 0x1e);
	EXPECT_EQ(st.b3c, 0x09);
	EXPECT_EQ(st.mm0, 0xfa);
	EXPECT_EQ(st.m0c, 0xfc);
	EXPECT_EQ(st.m7c, 0x0d);
	EXPECT_EQ(st.irq_raster, 0x33);
	EXPECT_EQ(st.bank_base, 0x8000);
	EXPECT_EQ(st.matrix_base, 0x8c00);
	// Bits 1 to 3 of 0x3a are 5, so the characters lie at 0x8000 + 5 * 0x800; bit 3 alone puts the
	// bitmap at 0x8000 + 0x2000.
	EXPECT_EQ(st.char_base, 0xa800);
	EXPECT_EQ(st.bitmap_base, 0xa000);
	EXPECT_EQ(st.sprite_base[0], 0x8000 | (0x12 << 6));
	EXPECT_EQ(st.sprite_base[7], 0x8000 | (0xff << 6));
	EXPECT_EQ(st.vc_base, 240) << "six rows of 40 done by line 100 with y scroll 3";
	EXPECT_TRUE(st.display_state);
	EXPECT_FALSE(st.border_on);
	EXPECT_TRUE(st.bad_line_enable);
	// With y scroll 3 the last bad line was 99, the next is 107.
	EXPECT_FALSE(st.bad_line);
	EXPECT_EQ(st.cycle, 1);
	EXPECT_EQ(st.ref_cnt, 0xff);
}

TEST_F(VICChip, SetStateRestoresAllButTheRasterLine)
{
	for (int reg = 0; reg < 0x2f; reg++)
		if (reg != 0x19 && reg != 0x1a && reg != 0x11 && reg != 0x12)
			wr(reg, static_cast<uint8>(reg * 37 + 5));
	wr(0x11, 0x1b);
	wr(0x12, 0x40);
	vic->ChangedVA(1);
	wr(0x15, 0x01);
	wr(0x01, 70);
	// A line above 255 sets bit 8 of the counter, which the check of ctrl1 below relies on.
	run_to(0x130);
	MOS6569State saved;
	vic->GetState(&saved);

	// Scramble, then restore
	for (int reg = 0; reg < 0x2f; reg++)
		wr(reg, 0);
	vic->ChangedVA(3);
	run_to(60);
	vic->SetState(&saved);
	MOS6569State restored;
	vic->GetState(&restored);

	EXPECT_EQ(restored.raster, 0);
	EXPECT_EQ(restored.ctrl1, saved.ctrl1 & 0x7f);
	// Once the two fields that may differ are evened out, the comparison covers every other byte
	// of the record.
	restored.raster = saved.raster;
	restored.ctrl1 = saved.ctrl1;
	EXPECT_EQ(memcmp(&saved, &restored, sizeof(saved)), 0);
	for (int reg = 0x20; reg < 0x2f; reg++)
		EXPECT_EQ(rd(reg), static_cast<uint8>(reg * 37 + 5) | 0xf0);
}

TEST_F(VICChip, SetStateKeepsFileValuesInRange)
{
	MOS6569State st;
	// Starting from a real state keeps the fields not overwritten below plausible.
	vic->GetState(&st);
	st.rc = 0xff;
	st.b0c = 0xff;
	st.bank_base = 0xffff;
	for (int i = 0; i < 8; i++)
		st.mc[i] = 0xfe;
	st.spr_dma = 0xff;
	st.irq_raster = 0xffff;
	vic->SetState(&st);
	vic->GetState(&st);
	EXPECT_EQ(st.rc, 7);
	EXPECT_EQ(st.b0c, 0x0f);
	EXPECT_EQ(st.bank_base, 0xc000);
	// The counter is limited, not masked: 0xfe & 0x3f would give 62.
	EXPECT_EQ(st.mc[3], 63);
	EXPECT_EQ(st.irq_raster, 0x1ff);
	// A whole frame from such a state draws without leaving the memory blocks
	run_to(0);
}

} // namespace
