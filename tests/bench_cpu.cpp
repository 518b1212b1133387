// Speed of the 6510 instruction core on a fixed instruction mix, in emulated MHz.
//
// The processor runs a loop of loads, stores, arithmetic, read-modify-write, branches, a
// subroutine call and stack operations from RAM, with the usual configuration (BASIC, KERNAL and
// I/O visible), in budgets of 63 cycles as the machine's line loop gives them. Each call counts
// as the 63 cycles of one raster line.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "CPUC64.h"

namespace {

const uint8 program[] = {
	0xa2, 0x00,	  // $1000 start: LDX #$00
	0xbd, 0x00, 0x20, // $1002 loop:  LDA $2000,X
	0x18,		  // $1005        CLC
	0x69, 0x01,	  // $1006        ADC #$01
	0x9d, 0x00, 0x21, // $1008        STA $2100,X
	0xb1, 0xfb,	  // $100B        LDA ($FB),Y
	0x45, 0x02,	  // $100D        EOR $02
	0x85, 0x03,	  // $100F        STA $03
	0xee, 0x00, 0x22, // $1011        INC $2200
	0x06, 0x04,	  // $1014        ASL $04
	0x20, 0x27, 0x10, // $1016        JSR sub
	0x48,		  // $1019        PHA
	0x68,		  // $101A        PLA
	0xc9, 0x80,	  // $101B        CMP #$80
	0x90, 0x01,	  // $101D        BCC skip
	0xea,		  // $101F        NOP
	0xe8,		  // $1020 skip:  INX
	0xd0, 0xdf,	  // $1021        BNE loop
	0xc8,		  // $1023        INY
	0x4c, 0x00, 0x10, // $1024        JMP start
	0xa4, 0x05,	  // $1027 sub:   LDY $05
	0x88,		  // $1029        DEY
	0x84, 0x05,	  // $102A        STY $05
	0x60,		  // $102C        RTS
};

const int CYCLES_PER_LINE = 63;
const int LINES = 312 * 50 * 200; // 200 emulated seconds
const double PAL_C64_MHZ = 0.985248;

uint8 ram[0x10000], basic[0x2000], kernal[0x2000], chr[0x1000], color[0x400];

} // namespace

int main()
{
	double best = 0;
	for (int run = 0; run < 3; run++) {
		memset(ram, 0, sizeof(ram));
		memcpy(ram + 0x1000, program, sizeof(program));
		ram[0xfb] = 0x00;
		ram[0xfc] = 0x30;

		MOS6510 cpu(nullptr, ram, basic, kernal, chr, color);
		MOS6510State s;
		cpu.GetState(&s);
		s.ddr = 0x2f;
		s.pr = 0x37;
		s.pc = 0x1000;
		s.sp = 0x1ff;
		s.p = 0x24;
		cpu.SetState(&s);

		auto start = std::chrono::steady_clock::now();
		for (int line = 0; line < LINES; line++)
			cpu.EmulateLine(CYCLES_PER_LINE);
		std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

		double mhz = static_cast<double>(LINES) * CYCLES_PER_LINE / took.count() / 1e6;
		printf("run %d: %.3f s for %d lines, %.1f emulated MHz\n", run + 1, took.count(), LINES, mhz);
		if (mhz > best)
			best = mhz;
	}
	printf("bench_cpu: %.1f emulated MHz, %.0f times a PAL C64\n", best, best / PAL_C64_MHZ);
	return 0;
}
