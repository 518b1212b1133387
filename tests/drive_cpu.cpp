// The drive processor with its RAM, a test ROM, CIA 2's serial bus byte and a GCR layer without a
// disk: memory map, serial port lines, disk port, timers, interrupts, byte-ready, traps, state.
#include <gtest/gtest.h>

#include "C64.h"
#include "CPUC64.h"
#include "bare_drive.h"
#include "harness.h"

namespace {

const uint8 FLAG_V = 0x40, FLAG_B = 0x10, FLAG_I = 0x04;

// A word in the drive's ROM (its 16 KB mirrored through $C000-$FFFF)
void set_rom_word(uint8 *rom, uint16 adr, uint16 value)
{
	rom[adr & 0x3fff] = value;
	rom[(adr + 1) & 0x3fff] = value >> 8;
}

// Each ROM byte its address's low byte; the reset vector $C123, the interrupt vector $C456
void counting_rom(uint8 *rom)
{
	for (int i = 0; i < DRIVE_ROM_SIZE; i++)
		rom[i] = i & 0xff;
	set_rom_word(rom, 0xfffc, 0xc123);
	set_rom_word(rom, 0xfffe, 0xc456);
}

class BareDrive : public ::testing::Test, protected BareDriveChips {
protected:
	BareDrive() : BareDriveChips(counting_rom) {}

	void set_word(uint16 adr, uint16 value) { set_rom_word(rom, adr, value); }

	MOS6502State state()
	{
		MOS6502State s;
		drive.GetState(&s);
		return s;
	}

	void set_pc(uint16 pc, uint8 p = 0x20 | FLAG_I)
	{
		MOS6502State s = state();
		s.pc = pc;
		s.p = p;
		drive.SetState(&s);
	}

	int halftrack()
	{
		Job1541State s;
		job.GetState(&s);
		return s.current_halftrack;
	}
};

TEST_F(BareDrive, MemoryMapMirrorsAndOpenReads)
{
	ram[0x0000] = 0x11;
	drive.ExtWriteByte(0x0fff, 0x22);
	EXPECT_EQ(ram[0x07ff], 0x22);
	drive.ExtWriteByte(0x2000, 0x33);
	drive.ExtWriteByte(0xc000, 0x44);
	EXPECT_EQ(rom[0], 0x00);

	const struct {
		uint16 adr;
		uint8 value;
	} reads[] = {
		{ .adr = 0x0800, .value = 0x11 },
		{ .adr = 0x07ff, .value = 0x22 },
		{ .adr = 0x1234, .value = 0x12 },
		{ .adr = 0x17ff, .value = 0x17 },
		{ .adr = 0x2000, .value = 0x20 },
		{ .adr = 0x8000, .value = 0x80 },
		{ .adr = 0xbfff, .value = 0xbf },
		{ .adr = 0xc000, .value = 0x00 },
		{ .adr = 0xc0fe, .value = 0xfe },
		{ .adr = 0xfffc, .value = 0x23 },
		{ .adr = 0x1801, .value = 0xff },
		{ .adr = 0x1bff, .value = 0xff },
		{ .adr = 0x180f, .value = 0xff },
	};
	for (const auto &r : reads)
		EXPECT_EQ(drive.ExtReadByte(r.adr), r.value) << std::hex << r.adr;

	// Each VIA repeats its 16 registers through its 1 KB
	drive.ExtWriteByte(0x1803, 0x5a);
	EXPECT_EQ(drive.ExtReadByte(0x1813), 0x5a);
	EXPECT_EQ(drive.ExtReadByte(0x1bf3), 0x5a);
	EXPECT_EQ(drive.ExtReadByte(0x1810), drive.ExtReadByte(0x1800));
	drive.ExtWriteByte(0x1ff3, 0xa5);
	EXPECT_EQ(drive.ExtReadByte(0x1c03), 0xa5);
	EXPECT_EQ(state().via2_ddra, 0xa5);
	EXPECT_EQ(state().via1_ddra, 0x5a);
}

// Drive lines and port B as the drive reads them, for given C64 lines and drive port settings
// A halting opcode or an unknown trap is reported to the machine, which decides what follows:
// the processor itself goes on behind it, neither reset nor showing anything
TEST_F(BareDrive, HaltsAreReportedToTheMachine)
{
	const struct {
		uint16 at;
		uint8 bytes[2];
		uint8 opcode;
	} cases[] = {
		{ .at = 0x0300, .bytes = { 0x02, 0x00 }, .opcode = 0x02 },
		{ .at = 0x0310, .bytes = { 0xd2, 0x00 }, .opcode = 0xd2 },
		{ .at = 0x0320, .bytes = { 0xf2, 0x05 }, .opcode = 0xf2 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.at);
		events.halts.clear();
		ram[c.at] = c.bytes[0];
		ram[c.at + 1] = c.bytes[1];
		set_pc(c.at);
		testing::internal::CaptureStdout();
		drive.EmulateLine(1);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
		ASSERT_EQ(events.halts.size(), 1u);
		EXPECT_EQ(events.halts[0].which, Processor::Drive);
		EXPECT_EQ(events.halts[0].opcode, c.opcode);
		EXPECT_EQ(events.halts[0].address, c.at);
		EXPECT_NE(state().pc, 0xc123);
	}
}

TEST_F(BareDrive, SerialPortLinesAndPortB)
{
	const struct {
		uint8 c64_lines, prb, ddrb;
		uint8 drive_lines, port_b;
	} cases[] = {
		// port B all inputs: both drive lines count as pulled
		{ .c64_lines = 0xd0, .prb = 0x00, .ddrb = 0x00, .drive_lines = 0x00, .port_b = 0x05 },
		// outputs low, acknowledge 0 while ATN is released: all released
		{ .c64_lines = 0xd0, .prb = 0x00, .ddrb = 0x1a, .drive_lines = 0xc0, .port_b = 0x00 },
		// PB4 an input counts as 1, equal to the released ATN: DATA drops
		{ .c64_lines = 0xd0, .prb = 0x00, .ddrb = 0x0a, .drive_lines = 0x40, .port_b = 0x01 },
		// the drive pulls CLK (PB3) and DATA (PB1)
		{ .c64_lines = 0xd0, .prb = 0x0a, .ddrb = 0x1a, .drive_lines = 0x00, .port_b = 0x0f },
		// the C64 pulls CLK and DATA
		{ .c64_lines = 0x10, .prb = 0x00, .ddrb = 0x1a, .drive_lines = 0xc0, .port_b = 0x05 },
		// the C64 pulls ATN, acknowledge 0: the drive answers with DATA low
		{ .c64_lines = 0xc0, .prb = 0x00, .ddrb = 0x1a, .drive_lines = 0x40, .port_b = 0x81 },
		// the C64 pulls ATN, acknowledge 1: DATA released
		{ .c64_lines = 0xc0, .prb = 0x10, .ddrb = 0x1a, .drive_lines = 0xc0, .port_b = 0x90 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << "c64 " << int(c.c64_lines) << " prb " << int(c.prb)
						<< " ddrb " << int(c.ddrb));
		cia2.IECLines = c.c64_lines;
		drive.ExtWriteByte(0x1802, c.ddrb);
		drive.ExtWriteByte(0x1800, c.prb);
		EXPECT_EQ(drive.IECLines, c.drive_lines);
		EXPECT_EQ(drive.ExtReadByte(0x1800), c.port_b);
	}

}

TEST_F(BareDrive, AtnAcknowledgeIsAutomatic)
{
	drive.ExtWriteByte(0x1802, 0x1a);
	drive.ExtWriteByte(0x1800, 0x00);
	cia2.IECLines = IEC_DATA | IEC_CLK;
	drive.NewATNState();
	EXPECT_EQ(drive.IECLines & IEC_DATA, 0);
	EXPECT_EQ(cia2.IECLines & drive.IECLines & IEC_DATA, 0) << "the C64 reads DATA low";
	EXPECT_EQ(drive.ExtReadByte(0x1800) & 0x80, 0x80);

	drive.ExtWriteByte(0x1800, 0x10);
	EXPECT_EQ(drive.IECLines & IEC_DATA, IEC_DATA);

	// ATN released again: it now equals the acknowledge output and DATA drops
	cia2.IECLines = IEC_DATA | IEC_CLK | IEC_ATN;
	drive.NewATNState();
	EXPECT_EQ(drive.IECLines & IEC_DATA, 0);
}

TEST_F(BareDrive, IdleTrapAndAtnWakeUp)
{
	rom[0x2c9b] = 0xf2;
	rom[0x2c9c] = 0x00;

	ram[DOS_ATN_PENDING] = 1;
	set_pc(0xec9b);
	drive.EmulateLine(1);
	EXPECT_FALSE(drive.Idle);
	EXPECT_EQ(state().pc, 0xebff);

	ram[DOS_ATN_PENDING] = 0;
	ram[DOS_IDLE_BUSY] = 1;
	set_pc(0xec9b);
	drive.EmulateLine(1);
	EXPECT_FALSE(drive.Idle);

	ram[DOS_IDLE_BUSY] = 0;
	set_pc(0xec9b);
	drive.EmulateLine(1);
	EXPECT_TRUE(drive.Idle);
	EXPECT_EQ(state().pc, 0xebff);
	EXPECT_TRUE(state().idle);

	// The acknowledge still answers ATN while the drive sleeps; the falling edge wakes it, and
	// sets the DOS's flag once the DOS has enabled its ATN interrupt
	drive.ExtWriteByte(0x1802, 0x1a);
	cia2.IECLines = IEC_DATA | IEC_CLK;
	drive.NewATNState();
	drive.IECInterrupt();
	EXPECT_EQ(drive.IECLines & IEC_DATA, 0);
	EXPECT_EQ(ram[DOS_ATN_PENDING], 0);
	EXPECT_FALSE(drive.Idle);
	// An ATN still held when the interrupt is enabled is pending
	drive.ExtWriteByte(0x180e, 0x82);
	EXPECT_EQ(ram[DOS_ATN_PENDING], 1);

	ram[DOS_ATN_PENDING] = 0;
	cia2.IECLines = IEC_RELEASED;
	drive.NewATNState();
	cia2.IECLines = IEC_DATA | IEC_CLK;
	drive.NewATNState();
	drive.IECInterrupt();
	EXPECT_EQ(ram[DOS_ATN_PENDING], 1);
}

TEST_F(BareDrive, WriteAndFormatTrapsContinueBehindTheRoutines)
{
	const struct {
		uint16 at;
		uint8 service;
		uint16 next;
	} traps[] = {
		{ .at = 0xf597, .service = 1, .next = 0xf5dc },
		{ .at = 0xfb0c, .service = 2, .next = 0xfd8b },
	};
	for (const auto &t : traps) {
		rom[t.at & 0x3fff] = 0xf2;
		rom[(t.at + 1) & 0x3fff] = t.service;
		set_pc(t.at);
		drive.EmulateLine(1);
		EXPECT_EQ(state().pc, t.next);
	}
}

TEST_F(BareDrive, DiskPortStepperLedAndWriteProtect)
{
	// phase 0 -> 1 in, 1 -> 2 in, 2 -> 1 out, 1 -> 3 nothing, 3 -> 0 in, 0 -> 3 out
	const struct {
		uint8 phase;
		int halftrack;
	} steps[] = {
		{ .phase = 1, .halftrack = 3 },
		{ .phase = 2, .halftrack = 4 },
		{ .phase = 1, .halftrack = 3 },
		{ .phase = 3, .halftrack = 3 },
		{ .phase = 0, .halftrack = 4 },
		{ .phase = 3, .halftrack = 3 },
		{ .phase = 1, .halftrack = 3 },
	};
	testing::internal::CaptureStdout();
	for (const auto &s : steps) {
		drive.ExtWriteByte(0x1c00, s.phase);
		EXPECT_EQ(halftrack(), s.halftrack) << "phase " << int(s.phase);
	}
	testing::internal::GetCapturedStdout();

	drive.ExtWriteByte(0x1c00, 0x08 | 0x01);
	EXPECT_EQ(events.led_state[0], 1);
	drive.ExtWriteByte(0x1c00, 0x01);
	EXPECT_EQ(events.led_state[0], 0);

	// Bit 4 comes from the sensor, never from the written value; the new disk shows once as protected
	drive.ExtWriteByte(0x1c00, 0x10 | 0x04 | 0x01);
	EXPECT_EQ(state().via2_prb, 0x05);
	EXPECT_EQ(drive.ExtReadByte(0x1c00), 0x80 | 0x05);
	EXPECT_EQ(drive.ExtReadByte(0x1c00), 0x80 | 0x10 | 0x05);
}

TEST_F(BareDrive, TimersCountWrapAndReload)
{
	// One-shot timer 1 of VIA 1: 20 left, a line of 64 cycles
	drive.ExtWriteByte(0x1804, 20);
	drive.ExtWriteByte(0x1805, 0);
	drive.CountVIATimers(64);
	EXPECT_EQ(state().via1_t1c, 65492);
	EXPECT_EQ(drive.ExtReadByte(0x180d) & 0x40, 0x40);
	EXPECT_EQ(drive.ExtReadByte(0x1804), 65492 & 0xff);
	EXPECT_EQ(drive.ExtReadByte(0x180d) & 0x40, 0x00);
	drive.CountVIATimers(64);
	EXPECT_EQ(state().via1_t1c, 65428);
	EXPECT_EQ(drive.ExtReadByte(0x180d) & 0x40, 0x00);

	// Free-running: reload from the latch on underflow
	drive.ExtWriteByte(0x180b, 0x40);
	drive.ExtWriteByte(0x1806, 100);
	drive.ExtWriteByte(0x1807, 0);
	drive.ExtWriteByte(0x1805, 0);
	EXPECT_EQ(state().via1_t1c, 100);
	drive.CountVIATimers(64);
	EXPECT_EQ(state().via1_t1c, 36);
	drive.CountVIATimers(64);
	EXPECT_EQ(state().via1_t1c, 100);

	// Timer 2 counts unless it is set to count pulses; it never reloads
	drive.ExtWriteByte(0x1c08, 10);
	drive.ExtWriteByte(0x1c09, 0);
	drive.CountVIATimers(64);
	EXPECT_EQ(state().via2_t2c, 65482);
	EXPECT_EQ(drive.ExtReadByte(0x1c0d) & 0x20, 0x20);
	drive.ExtReadByte(0x1c08);
	EXPECT_EQ(drive.ExtReadByte(0x1c0d) & 0x20, 0x00);
	drive.ExtWriteByte(0x1c0b, 0x20);
	drive.CountVIATimers(64);
	EXPECT_EQ(state().via2_t2c, 65482);
}

TEST_F(BareDrive, InterruptFlagAndEnableRegisters)
{
	drive.ExtWriteByte(0x1c0e, 0x80 | 0x40 | 0x02);
	EXPECT_EQ(drive.ExtReadByte(0x1c0e), 0xc2);
	drive.ExtWriteByte(0x1c0e, 0x02);
	EXPECT_EQ(drive.ExtReadByte(0x1c0e), 0xc0);
	EXPECT_EQ(state().via2_ier, 0x40);

	// Bit 7 shows an enabled flag
	drive.ExtWriteByte(0x1c05, 0);
	drive.CountVIATimers(1);
	EXPECT_EQ(drive.ExtReadByte(0x1c0d) & 0xc0, 0xc0);
	drive.ExtWriteByte(0x1c0e, 0x40);
	EXPECT_EQ(drive.ExtReadByte(0x1c0d) & 0xc0, 0x40);
	drive.ExtWriteByte(0x1c0d, 0x40);
	EXPECT_EQ(drive.ExtReadByte(0x1c0d) & 0x40, 0x00);
}

TEST_F(BareDrive, JobInterruptWakesAndIsAcknowledgedByReadingT1Low)
{
	rom[0x2c9b] = 0xf2;
	rom[0x2c9c] = 0x00;
	set_pc(0xec9b, 0x20);
	drive.EmulateLine(1);
	ASSERT_TRUE(drive.Idle);

	// Without the enable bit an underflow only sets the flag
	drive.ExtWriteByte(0x1c04, 10);
	drive.ExtWriteByte(0x1c05, 0);
	drive.CountVIATimers(64);
	EXPECT_TRUE(drive.Idle);
	EXPECT_EQ(state().intr[INT_JOB1541], 0);

	drive.ExtWriteByte(0x1c0e, 0xc0);
	drive.ExtWriteByte(0x1c05, 0);
	drive.CountVIATimers(64);
	EXPECT_FALSE(drive.Idle);
	EXPECT_EQ(state().intr[INT_JOB1541], 1);

	drive.ExtWriteByte(0x1c0d, 0x7f);
	EXPECT_EQ(state().intr[INT_JOB1541], 1) << "writing the flag register does not acknowledge";

	// Taken at the next step while I is clear: status pushed with B clear, vector $FFFE
	ram[0x0300] = 0xea;
	set_pc(0x0300, 0x20);
	EXPECT_EQ(drive.EmulateLine(1), 7);
	MOS6502State s = state();
	EXPECT_EQ(s.pc, 0xc456);
	EXPECT_EQ(s.sp, 0x01fc);
	EXPECT_EQ(ram[0x01ff], 0x03);
	EXPECT_EQ(ram[0x01fe], 0x00);
	EXPECT_EQ(ram[0x01fd] & (FLAG_B | 0x20), 0x20);
	EXPECT_TRUE(s.p & FLAG_I);

	drive.ExtReadByte(0x1c04);
	EXPECT_EQ(state().intr[INT_JOB1541], 0);
	EXPECT_EQ(drive.ExtReadByte(0x1c0d) & 0x40, 0);
}

// BVC/BVS: with byte-ready enabled in VIA 2's PCR, BVC branches on V set and BVS always
TEST_F(BareDrive, ByteReadyRuleInTheOverflowBranches)
{
	const struct {
		uint8 opcode, pcr;
		bool v, taken;
	} cases[] = {
		{ .opcode = 0x50, .pcr = 0x0e, .v = false, .taken = false },
		{ .opcode = 0x50, .pcr = 0x0e, .v = true, .taken = true },
		{ .opcode = 0x70, .pcr = 0x0e, .v = false, .taken = true },
		{ .opcode = 0x70, .pcr = 0x0e, .v = true, .taken = true },
		{ .opcode = 0x50, .pcr = 0xe0, .v = false, .taken = true },
		{ .opcode = 0x50, .pcr = 0x0c, .v = true, .taken = false },
		{ .opcode = 0x70, .pcr = 0x00, .v = false, .taken = false },
		{ .opcode = 0x70, .pcr = 0x02, .v = true, .taken = true },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << "opcode " << int(c.opcode) << " pcr " << int(c.pcr)
						<< " V " << c.v);
		drive.ExtWriteByte(0x1c0c, c.pcr);
		ram[0x0400] = c.opcode;
		ram[0x0401] = 0x10;
		set_pc(0x0400, 0x20 | FLAG_I | (c.v ? FLAG_V : 0));
		drive.EmulateLine(1);
		EXPECT_EQ(state().pc, c.taken ? 0x0412 : 0x0402);
	}
}

TEST_F(BareDrive, ResetClearsPortsAndKeepsTimers)
{
	drive.ExtWriteByte(0x1802, 0x1a);
	drive.ExtWriteByte(0x1800, 0x02);
	drive.ExtWriteByte(0x1c0c, 0xee);
	drive.ExtWriteByte(0x1c0e, 0xc0);
	drive.ExtWriteByte(0x1c04, 0x34);
	drive.ExtWriteByte(0x1c05, 0x12);
	drive.ExtWriteByte(0x180a, 0x77);
	MOS6502State s = state();
	s.a = 0x42;
	s.intr[INT_JOB1541] = 1;
	drive.SetState(&s);

	drive.AsyncReset();
	EXPECT_EQ(state().intr[INT_RESET1541], 1);
	rom[0x0123] = 0xea;
	drive.EmulateLine(1);
	s = state();
	EXPECT_EQ(s.pc, 0xc124) << "reset vector, then one instruction";
	EXPECT_EQ(s.a, 0x42);
	EXPECT_EQ(s.intr[INT_RESET1541] | s.intr[INT_JOB1541], 0);
	EXPECT_EQ(s.via1_prb | s.via1_ddrb | s.via2_pcr | s.via2_ier, 0);
	EXPECT_EQ(s.via2_t1c, 0x1234);
	EXPECT_EQ(s.via2_t1l, 0x1234);
	EXPECT_EQ(s.via1_sr, 0x77);
	EXPECT_EQ(drive.IECLines, IEC_DATA | IEC_CLK);
	EXPECT_FALSE(drive.Idle);
}

TEST_F(BareDrive, StateRecordRoundTrip)
{
	MOS6502State s = state();
	s.a = 1;
	s.x = 2;
	s.y = 3;
	s.p = 0xff;
	s.pc = 0xe000;
	s.sp = 0x01a0;
	s.intr[INT_JOB1541] = 1;
	s.idle = true;
	s.via1_t1c = 0x1111;
	s.via1_t2l = 0x2222;
	s.via2_prb = 0x6f;
	s.via2_t2c = 0x3333;
	s.via2_acr = 0x41;
	s.via2_ier = 0x40;
	drive.SetState(&s);
	EXPECT_TRUE(drive.Idle);

	MOS6502State t = state();
	EXPECT_EQ(t.p, 0xef) << "bit 5 set, bit 4 clear";
	EXPECT_EQ(t.sp, 0x01a0);
	EXPECT_TRUE(t.instruction_complete);
	s.p = 0xef;
	EXPECT_EQ(memcmp(&s.a, &t.a, 4), 0);
	EXPECT_EQ(t.pc, s.pc);
	EXPECT_EQ(memcmp(s.intr, t.intr, 4), 0);
	EXPECT_EQ(t.via1_t1c, s.via1_t1c);
	EXPECT_EQ(t.via1_t2l, s.via1_t2l);
	EXPECT_EQ(t.via2_prb, s.via2_prb);
	EXPECT_EQ(t.via2_t2c, s.via2_t2c);
	EXPECT_EQ(t.via2_acr, s.via2_acr);
	EXPECT_EQ(t.via2_ier, s.via2_ier);

	s.idle = false;
	drive.SetState(&s);
	EXPECT_FALSE(drive.Idle);
}

// What a step prints on the console output
template <typename F> std::string captured(F step)
{
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	step();
	std::string out = testing::internal::GetCapturedStdout();
	return out + testing::internal::GetCapturedStderr();
}

// Illegal opcodes and unknown traps reset the drive and, with the requester's answer, the C64
TEST(DriveIllegalOpcode, ReportsAndResets)
{
	ThePrefs = Prefs();
	RunningC64 machine;
	ASSERT_TRUE(machine.roms_loaded());
	MOS6502_1541 *drive = machine.c64->TheCPU1541;
	uint8 *ram = machine.c64->RAM1541;
	uint16 reset_vector = machine.c64->ROM1541[0x3ffc] | (machine.c64->ROM1541[0x3ffd] << 8);

	const struct {
		uint16 at;
		uint8 bytes[2];
		const char *message;
	} cases[] = {
		{ .at = 0x0300, .bytes = { 0xf2, 0x01 }, .message = "1541: Illegal opcode f2 at 0300." },
		{ .at = 0x0310, .bytes = { 0x02, 0x00 }, .message = "1541: Illegal opcode 02 at 0310." },
		{ .at = 0x0320, .bytes = { 0xd2, 0x00 }, .message = "1541: Illegal opcode d2 at 0320." },
	};
	for (const auto &c : cases) {
		ram[c.at] = c.bytes[0];
		ram[c.at + 1] = c.bytes[1];
		MOS6502State s;
		drive->GetState(&s);
		s.pc = c.at;
		drive->SetState(&s);
		drive->ExtWriteByte(0x1c0c, 0xee);

		std::string out = captured([&] { drive->EmulateLine(1); });
		EXPECT_NE(out.find(c.message), std::string::npos) << out;

		drive->GetState(&s);
		EXPECT_EQ(s.pc, reset_vector);
		EXPECT_EQ(s.via2_pcr, 0);
		MOS6510State c64;
		machine.c64->TheCPU->GetState(&c64);
		EXPECT_EQ(c64.intr[3], 1) << "the C64 resets at its next step";
	}

	// An unknown service number in the ROM area: the address is that of the $F2 byte
	uint16 at = 0xe123;
	machine.c64->ROM1541[at & 0x3fff] = 0xf2;
	machine.c64->ROM1541[(at + 1) & 0x3fff] = 0x03;
	MOS6502State s;
	drive->GetState(&s);
	s.pc = at;
	drive->SetState(&s);
	std::string out = captured([&] { drive->EmulateLine(1); });
	EXPECT_NE(out.find("1541: Illegal opcode f2 at e123."), std::string::npos) << out;

	// A halting opcode answered by the decode: VIA 1's port A direction register holding $02
	drive->ExtWriteByte(0x1803, 0x02);
	drive->GetState(&s);
	s.pc = 0x1803;
	drive->SetState(&s);
	out = captured([&] { drive->EmulateLine(1); });
	EXPECT_NE(out.find("1541: Illegal opcode 02 at 1803."), std::string::npos) << out;
}

} // namespace
