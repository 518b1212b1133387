// The machine object: construction, the raster-line loop and the end-of-frame work.
#include "C64.h"

#include "1541job.h"
#include "CIA.h"
#include "CPU1541.h"
#include "CPUC64.h"
#include "Display.h"
#include "IEC.h"
#include "Prefs.h"
#include "REU.h"
#include "SID.h"
#include "VIC.h"
#include "file.h"

#include <fat.h>
#include <strings.h>

C64 *TheC64 = nullptr;

int time_start = 0;
int total_frames = 0;
int old_time = 0;

C64::C64()
{
	c64_ctor1();

	thread_running = false;
	quit_thyself = false;
	have_a_break = false;

	TheDisplay = new C64Display(this);

	RAM = new uint8[C64_RAM_SIZE];
	Basic = new uint8[BASIC_ROM_SIZE];
	Kernal = new uint8[KERNAL_ROM_SIZE];
	Char = new uint8[CHAR_ROM_SIZE];
	Color = new uint8[COLOR_RAM_SIZE];
	RAM1541 = new uint8[DRIVE_RAM_SIZE];
	ROM1541 = new uint8[DRIVE_ROM_SIZE];

	TheCPU = new MOS6510(this, RAM, Basic, Kernal, Char, Color);
	TheJob1541 = new Job1541(RAM1541);
	TheCPU1541 = new MOS6502_1541(this, TheJob1541, TheDisplay, RAM1541, ROM1541);
	TheVIC = TheCPU->TheVIC = new MOS6569(this, TheDisplay, TheCPU, RAM, Char, Color);
	TheSID = TheCPU->TheSID = new MOS6581(this);
	TheCIA1 = TheCPU->TheCIA1 = new MOS6526_1(TheCPU, TheVIC);
	TheCIA2 = TheCPU->TheCIA2 = TheCPU1541->TheCIA2 = new MOS6526_2(TheCPU, TheVIC, TheCPU1541);
	TheIEC = TheCPU->TheIEC = new IEC(TheDisplay);
	TheREU = TheCPU->TheREU = new REU(TheCPU);

	// RAM powers up as alternating 64-byte runs of $00 and $FF
	uint8 *p = RAM;
	for (unsigned i = 0; i < 512; i++) {
		memset(p, 0x00, 64);
		memset(p + 64, 0xff, 64);
		p += 128;
	}
	for (unsigned i = 0; i < COLOR_RAM_SIZE; i++)
		Color[i] = rand() & 0x0f;
	memset(RAM1541, 0, DRIVE_RAM_SIZE);

	joykey = 0xff;
	for (int i = 0; i < 2; i++)
		joy_minx[i] = joy_maxx[i] = joy_miny[i] = joy_maxy[i] = 0;
	orig_kernal_1d84 = orig_kernal_1d85 = 0;

	c64_ctor2();
}

C64::~C64()
{
	delete TheJob1541;
	delete TheREU;
	delete TheIEC;
	delete TheCIA2;
	delete TheCIA1;
	delete TheSID;
	delete TheVIC;
	delete TheCPU1541;
	delete TheCPU;
	delete TheDisplay;

	delete[] RAM;
	delete[] Basic;
	delete[] Kernal;
	delete[] Char;
	delete[] Color;
	delete[] RAM1541;
	delete[] ROM1541;

	c64_dtor();
}

void C64::Run()
{
	power_on();
	quit_thyself = false;
	thread_func();
}

// Resets the chips and patches the ROM copies before the first line
void C64::power_on()
{
	TheCPU->Reset();
	TheSID->Reset();
	TheCIA1->Reset();
	TheCIA2->Reset();
	TheCPU1541->Reset();

	orig_kernal_1d84 = Kernal[0x1d84];
	orig_kernal_1d85 = Kernal[0x1d85];
	PatchKernal(ThePrefs.FastReset, ThePrefs.Emul1541Proc);
}

void C64::thread_func()
{
	while (!quit_thyself) {
		while (have_a_break) {
			TheDisplay->BufSwap();
			if (quit_thyself)
				return;
		}
		emulate_line();
	}
}

void C64::emulate_line()
{
	int cycles = TheVIC->EmulateLine();
	TheSID->EmulateLine();
	TheCIA1->EmulateLine(ThePrefs.CIACycles);
	TheCIA2->EmulateLine(ThePrefs.CIACycles);

	if (ThePrefs.Emul1541Proc) {
		int cycles_1541 = ThePrefs.FloppyCycles;
		TheCPU1541->CountVIATimers(cycles_1541);

		if (!TheCPU1541->Idle) {
			// The processor with more budget left runs the next instruction, the drive on a tie
			while (cycles >= 0 || cycles_1541 >= 0) {
				if (cycles > cycles_1541)
					cycles -= TheCPU->EmulateLine(1);
				else
					cycles_1541 -= TheCPU1541->EmulateLine(1);
			}
			return;
		}
	}
	TheCPU->EmulateLine(cycles);
}

void C64::VBlank(bool draw_frame)
{
	kbd_buf_update(this);

	// The time-of-day clocks advance once per frame (50 Hz input)
	TheCIA1->CountTOD();
	TheCIA2->CountTOD();

	TheDisplay->PollKeyboard(TheCIA1->KeyMatrix, TheCIA1->RevMatrix, &joykey);

	TheCIA1->Joystick1 = poll_joystick(0);
	TheCIA1->Joystick2 = poll_joystick(1);

	if (!draw_frame)
		return;

	TheDisplay->Update();
	TheDisplay->BufSwap();

	// Speed measurement. A limited frame ends at its deadline, and the next frame is measured from
	// there: counting the whole wait in the next frame would let every other frame run unlimited,
	// and measuring from the end of the wait would add every oversleep. The microsecond count
	// wraps, so the difference is taken without sign.
	const int frame_us = ThePrefs.SkipFrames * 20000;
	uint32 now = GetMicroseconds();
	int elapsed = static_cast<int>(now - static_cast<uint32>(time_start));
	double speed_index = 20000.0 / (elapsed + 1) * ThePrefs.SkipFrames * 100;
	if (speed_index > 100 && ThePrefs.LimitSpeed) {
		usleep(static_cast<unsigned long>(frame_us - elapsed));
		time_start = static_cast<int>(static_cast<uint32>(time_start) + frame_us);
		speed_index = 100;
	} else {
		time_start = static_cast<int>(now);
	}
	TheDisplay->Speedometer(static_cast<int>(speed_index));

	total_frames++;
	int sec = GetTicks() / 1000;
	if (sec != old_time) {
		char str[64];
		sprintf(str, "fps %d - Skip %d\n", total_frames, ThePrefs.SkipFrames);
		total_frames = 0;
		printf("%s", str);
		old_time = sec;
	}
}

void C64::Reset()
{
	TheCPU->AsyncReset();
	TheCPU1541->AsyncReset();
	TheSID->Reset();
	TheCIA1->Reset();
	TheCIA2->Reset();
	TheIEC->Reset();
}

void C64::NMI()
{
	TheCPU->AsyncNMI();
}

void C64::Pause()
{
	have_a_break = true;
	TheSID->PauseSound();
}

void C64::Resume()
{
	have_a_break = false;
	TheSID->ResumeSound();
}

void C64::NewPrefs(Prefs *prefs)
{
	PatchKernal(prefs->FastReset, prefs->Emul1541Proc);

	TheDisplay->NewPrefs(prefs);

	// The bus gives up its drives before the job layer takes the image, and the reverse
	if (prefs->Emul1541Proc) {
		TheIEC->NewPrefs(prefs);
		TheJob1541->NewPrefs(prefs);
	} else {
		TheJob1541->NewPrefs(prefs);
		TheIEC->NewPrefs(prefs);
	}

	TheREU->NewPrefs(prefs);
	TheSID->NewPrefs(prefs);

	if (!ThePrefs.Emul1541Proc && prefs->Emul1541Proc)
		TheCPU1541->AsyncReset();
}

namespace {

struct KernalPatch {
	uint16 offset;
	uint8 trap;
	uint8 orig[2];
};

// Serial bus routines of the KERNAL and the trap number that replaces each
const KernalPatch iec_patches[] = {
	{ 0x0d40, 0x00, { 0x78, 0x20 } }, // Out
	{ 0x0d23, 0x01, { 0x78, 0x20 } }, // OutATN
	{ 0x0d36, 0x02, { 0x78, 0x20 } }, // OutSec
	{ 0x0e13, 0x03, { 0x78, 0xa9 } }, // In
	{ 0x0def, 0x04, { 0x78, 0x20 } }, // SetATN
	{ 0x0dbe, 0x05, { 0xad, 0x00 } }, // RelATN
	{ 0x0dcc, 0x06, { 0x78, 0x20 } }, // Turnaround
	{ 0x0e03, 0x07, { 0x20, 0xbe } }, // Release
};

} // namespace

void C64::PatchKernal(bool fast_reset, bool emul_1541_proc)
{
	// Fast reset: test one byte per page in the KERNAL's RAM test
	if (fast_reset) {
		Kernal[0x1d84] = 0xa0;
		Kernal[0x1d85] = 0x00;
	} else {
		Kernal[0x1d84] = orig_kernal_1d84;
		Kernal[0x1d85] = orig_kernal_1d85;
	}

	for (const KernalPatch &p : iec_patches) {
		if (emul_1541_proc) {
			Kernal[p.offset] = p.orig[0];
			Kernal[p.offset + 1] = p.orig[1];
		} else {
			Kernal[p.offset] = 0xf2;
			Kernal[p.offset + 1] = p.trap;
		}
	}

	// 1541 ROM: skip the checksum test, trap the idle loop, write sector and format track
	ROM1541[0x2ae4] = 0xea;
	ROM1541[0x2ae5] = 0xea;
	ROM1541[0x2ae8] = 0xea;
	ROM1541[0x2ae9] = 0xea;
	ROM1541[0x2c9b] = 0xf2;
	ROM1541[0x2c9c] = 0x00;
	ROM1541[0x3594] = 0x20;
	ROM1541[0x3595] = 0xf2;
	ROM1541[0x3596] = 0xf5;
	ROM1541[0x3597] = 0xf2;
	ROM1541[0x3598] = 0x01;
	ROM1541[0x3b0c] = 0xf2;
	ROM1541[0x3b0d] = 0x02;
}

// Snapshot files. Every record is written byte by byte, multi-byte fields little-endian,
// padding as 0, so a file written on one machine loads on any other.

namespace {

const char SNAPSHOT_HEADER[] = "TevroSnapshot";
const int SNAPSHOT_1541 = 1;

const int CPU_STATE_SIZE = 18;
const int CPU1541_STATE_SIZE = 50;
const int VIC_STATE_SIZE = 120;
const int SID_STATE_SIZE = 29;
const int CIA_STATE_SIZE = 26;
const int JOB_STATE_SIZE = 12;

class RecordWriter {
public:
	RecordWriter(uint8 *buf, int size) : p(buf) { memset(buf, 0, size); }
	void u8(uint8 v) { *p++ = v; }
	void u16(uint16 v)
	{
		u8(v & 0xff);
		u8(v >> 8);
	}
	void u32(uint32 v)
	{
		u16(v & 0xffff);
		u16(v >> 16);
	}
	void bytes(const uint8 *v, int n)
	{
		memcpy(p, v, n);
		p += n;
	}
	void skip(int n) { p += n; }

private:
	uint8 *p;
};

class RecordReader {
public:
	explicit RecordReader(const uint8 *buf) : p(buf) {}
	uint8 u8() { return *p++; }
	bool flag() { return u8() != 0; }
	uint16 u16()
	{
		uint16 lo = u8();
		return lo | (u8() << 8);
	}
	uint32 u32()
	{
		uint32 lo = u16();
		return lo | (static_cast<uint32>(u16()) << 16);
	}
	void bytes(uint8 *v, int n)
	{
		memcpy(v, p, n);
		p += n;
	}
	void skip(int n) { p += n; }

private:
	const uint8 *p;
};

bool write_block(FILE *f, const uint8 *buf, size_t size)
{
	return fwrite(buf, 1, size, f) == size;
}

bool read_block(FILE *f, uint8 *buf, size_t size)
{
	return fread(buf, 1, size, f) == size;
}

void encode(const MOS6510State &s, uint8 *buf)
{
	RecordWriter w(buf, CPU_STATE_SIZE);
	w.u8(s.a);
	w.u8(s.x);
	w.u8(s.y);
	w.u8(s.p);
	w.u8(s.ddr);
	w.u8(s.pr);
	w.u16(s.pc);
	w.u16(s.sp);
	w.bytes(s.intr, 4);
	w.u8(s.nmi_state);
	w.u8(s.dfff_byte);
	w.u8(s.instruction_complete);
}

void decode(const uint8 *buf, MOS6510State &s)
{
	RecordReader r(buf);
	s.a = r.u8();
	s.x = r.u8();
	s.y = r.u8();
	s.p = r.u8();
	s.ddr = r.u8();
	s.pr = r.u8();
	s.pc = r.u16();
	s.sp = r.u16();
	r.bytes(s.intr, 4);
	s.nmi_state = r.flag();
	s.dfff_byte = r.u8();
	s.instruction_complete = r.flag();
}

void encode(const MOS6502State &s, uint8 *buf)
{
	RecordWriter w(buf, CPU1541_STATE_SIZE);
	w.u8(s.a);
	w.u8(s.x);
	w.u8(s.y);
	w.u8(s.p);
	w.u16(s.pc);
	w.u16(s.sp);
	w.bytes(s.intr, 4);
	w.u8(s.instruction_complete);
	w.u8(s.idle);
	w.u8(s.via1_pra);
	w.u8(s.via1_ddra);
	w.u8(s.via1_prb);
	w.u8(s.via1_ddrb);
	w.u16(s.via1_t1c);
	w.u16(s.via1_t1l);
	w.u16(s.via1_t2c);
	w.u16(s.via1_t2l);
	w.u8(s.via1_sr);
	w.u8(s.via1_acr);
	w.u8(s.via1_pcr);
	w.u8(s.via1_ifr);
	w.u8(s.via1_ier);
	w.u8(s.via2_pra);
	w.u8(s.via2_ddra);
	w.u8(s.via2_prb);
	w.u8(s.via2_ddrb);
	w.skip(1);
	w.u16(s.via2_t1c);
	w.u16(s.via2_t1l);
	w.u16(s.via2_t2c);
	w.u16(s.via2_t2l);
	w.u8(s.via2_sr);
	w.u8(s.via2_acr);
	w.u8(s.via2_pcr);
	w.u8(s.via2_ifr);
	w.u8(s.via2_ier);
}

void decode(const uint8 *buf, MOS6502State &s)
{
	RecordReader r(buf);
	s.a = r.u8();
	s.x = r.u8();
	s.y = r.u8();
	s.p = r.u8();
	s.pc = r.u16();
	s.sp = r.u16();
	r.bytes(s.intr, 4);
	s.instruction_complete = r.flag();
	s.idle = r.flag();
	s.via1_pra = r.u8();
	s.via1_ddra = r.u8();
	s.via1_prb = r.u8();
	s.via1_ddrb = r.u8();
	s.via1_t1c = r.u16();
	s.via1_t1l = r.u16();
	s.via1_t2c = r.u16();
	s.via1_t2l = r.u16();
	s.via1_sr = r.u8();
	s.via1_acr = r.u8();
	s.via1_pcr = r.u8();
	s.via1_ifr = r.u8();
	s.via1_ier = r.u8();
	s.via2_pra = r.u8();
	s.via2_ddra = r.u8();
	s.via2_prb = r.u8();
	s.via2_ddrb = r.u8();
	r.skip(1);
	s.via2_t1c = r.u16();
	s.via2_t1l = r.u16();
	s.via2_t2c = r.u16();
	s.via2_t2l = r.u16();
	s.via2_sr = r.u8();
	s.via2_acr = r.u8();
	s.via2_pcr = r.u8();
	s.via2_ifr = r.u8();
	s.via2_ier = r.u8();
}

// The one-byte fields of the video record from mx8 to md, and from ec to the sprite colours
#define VIC_BYTES_1(F) F(mx8) F(ctrl1) F(raster) F(lpx) F(lpy) F(me) F(ctrl2) F(mye) F(vbase) F(irq_flag) \
	F(irq_mask) F(mdp) F(mmc) F(mxe) F(mm) F(md) F(ec) F(b0c) F(b1c) F(b2c) F(b3c) F(mm0) F(mm1) \
	F(m0c) F(m1c) F(m2c) F(m3c) F(m4c) F(m5c) F(m6c) F(m7c)
#define VIC_POSITIONS(F) F(m0x) F(m0y) F(m1x) F(m1y) F(m2x) F(m2y) F(m3x) F(m3y) \
	F(m4x) F(m4y) F(m5x) F(m5y) F(m6x) F(m6y) F(m7x) F(m7y)
#define VIC_FLAGS(F) F(display_state) F(bad_line) F(bad_line_enable) F(lp_triggered) F(border_on)
#define VIC_BASES(F) F(bank_base) F(matrix_base) F(char_base) F(bitmap_base)

void encode(const MOS6569State &s, uint8 *buf)
{
	RecordWriter w(buf, VIC_STATE_SIZE);
#define PUT8(f) w.u8(s.f);
#define PUT16(f) w.u16(s.f);
	VIC_POSITIONS(PUT8)
	VIC_BYTES_1(PUT8)
	w.skip(1);
	PUT16(irq_raster) PUT16(vc) PUT16(vc_base)
	PUT8(rc) PUT8(spr_dma) PUT8(spr_disp)
	w.bytes(s.mc, 8);
	w.bytes(s.mc_base, 8);
	VIC_FLAGS(PUT8)
	VIC_BASES(PUT16)
	for (int i = 0; i < 8; i++)
		w.u16(s.sprite_base[i]);
	w.skip(2);
	w.u32(static_cast<uint32>(s.cycle));
	PUT16(raster_x)
	w.skip(2);
	w.u32(static_cast<uint32>(s.ml_index));
	PUT8(ref_cnt) PUT8(last_vic_byte) PUT8(ud_border_on)
#undef PUT8
#undef PUT16
}

void decode(const uint8 *buf, MOS6569State &s)
{
	RecordReader r(buf);
	memset(&s, 0, sizeof(s));
#define GET8(f) s.f = r.u8();
#define GETFLAG(f) s.f = r.flag();
#define GET16(f) s.f = r.u16();
	VIC_POSITIONS(GET8)
	VIC_BYTES_1(GET8)
	r.skip(1);
	GET16(irq_raster) GET16(vc) GET16(vc_base)
	GET8(rc) GET8(spr_dma) GET8(spr_disp)
	r.bytes(s.mc, 8);
	r.bytes(s.mc_base, 8);
	VIC_FLAGS(GETFLAG)
	VIC_BASES(GET16)
	for (int i = 0; i < 8; i++)
		s.sprite_base[i] = r.u16();
	r.skip(2);
	s.cycle = static_cast<int32>(r.u32());
	GET16(raster_x)
	r.skip(2);
	s.ml_index = static_cast<int32>(r.u32());
	GET8(ref_cnt) GET8(last_vic_byte) GET8(ud_border_on)
#undef GET8
#undef GETFLAG
#undef GET16
}

#define SID_BYTES(F) F(freq_lo_1) F(freq_hi_1) F(pw_lo_1) F(pw_hi_1) F(ctrl_1) F(AD_1) F(SR_1) \
	F(freq_lo_2) F(freq_hi_2) F(pw_lo_2) F(pw_hi_2) F(ctrl_2) F(AD_2) F(SR_2) \
	F(freq_lo_3) F(freq_hi_3) F(pw_lo_3) F(pw_hi_3) F(ctrl_3) F(AD_3) F(SR_3) \
	F(fc_lo) F(fc_hi) F(res_filt) F(mode_vol) F(pot_x) F(pot_y) F(osc_3) F(env_3)

void encode(const MOS6581State &s, uint8 *buf)
{
	RecordWriter w(buf, SID_STATE_SIZE);
#define PUT8(f) w.u8(s.f);
	SID_BYTES(PUT8)
#undef PUT8
}

void decode(const uint8 *buf, MOS6581State &s)
{
	RecordReader r(buf);
#define GET8(f) s.f = r.u8();
	SID_BYTES(GET8)
#undef GET8
}

#define CIA_BYTES_1(F) F(pra) F(ddra) F(prb) F(ddrb) F(ta_lo) F(ta_hi) F(tb_lo) F(tb_hi) \
	F(tod_10ths) F(tod_sec) F(tod_min) F(tod_hr) F(sdr) F(int_data) F(cra) F(crb)
#define CIA_BYTES_2(F) F(alm_10ths) F(alm_sec) F(alm_min) F(alm_hr) F(int_mask)

void encode(const MOS6526State &s, uint8 *buf)
{
	RecordWriter w(buf, CIA_STATE_SIZE);
#define PUT8(f) w.u8(s.f);
	CIA_BYTES_1(PUT8)
	w.u16(s.latcha);
	w.u16(s.latchb);
	CIA_BYTES_2(PUT8)
#undef PUT8
}

void decode(const uint8 *buf, MOS6526State &s)
{
	RecordReader r(buf);
#define GET8(f) s.f = r.u8();
	CIA_BYTES_1(GET8)
	s.latcha = r.u16();
	s.latchb = r.u16();
	CIA_BYTES_2(GET8)
#undef GET8
}

void encode(const Job1541State &s, uint8 *buf)
{
	RecordWriter w(buf, JOB_STATE_SIZE);
	w.u32(static_cast<uint32>(s.current_halftrack));
	w.u32(s.gcr_ptr);
	w.u8(s.write_protected);
	w.u8(s.disk_changed);
}

void decode(const uint8 *buf, Job1541State &s)
{
	RecordReader r(buf);
	s.current_halftrack = static_cast<int32>(r.u32());
	s.gcr_ptr = r.u32();
	s.write_protected = r.flag();
	s.disk_changed = r.flag();
}

} // namespace

bool C64::SaveCPUState(FILE *f)
{
	MOS6510State state;
	TheCPU->GetState(&state);
	if (!state.instruction_complete)
		return false;
	uint8 buf[CPU_STATE_SIZE];
	encode(state, buf);
	return write_block(f, RAM, C64_RAM_SIZE) && write_block(f, Color, COLOR_RAM_SIZE)
		&& write_block(f, buf, CPU_STATE_SIZE);
}

bool C64::LoadCPUState(FILE *f)
{
	uint8 buf[CPU_STATE_SIZE];
	if (read_block(f, RAM, C64_RAM_SIZE) && read_block(f, Color, COLOR_RAM_SIZE)
		&& read_block(f, buf, CPU_STATE_SIZE)) {
		MOS6510State state;
		decode(buf, state);
		TheCPU->SetState(&state);
		return true;
	}
	printf("LoadCPUState\n");
	return false;
}

bool C64::Save1541State(FILE *f)
{
	MOS6502State state;
	TheCPU1541->GetState(&state);
	if (!state.instruction_complete)
		return false;
	uint8 buf[CPU1541_STATE_SIZE];
	encode(state, buf);
	return write_block(f, RAM1541, DRIVE_RAM_SIZE) && write_block(f, buf, CPU1541_STATE_SIZE);
}

bool C64::Load1541State(FILE *f)
{
	uint8 buf[CPU1541_STATE_SIZE];
	if (read_block(f, RAM1541, DRIVE_RAM_SIZE) && read_block(f, buf, CPU1541_STATE_SIZE)) {
		MOS6502State state;
		decode(buf, state);
		TheCPU1541->SetState(&state);
		return true;
	}
	printf("Load1541State\n");
	return false;
}

bool C64::Save1541JobState(FILE *f)
{
	Job1541State state;
	TheJob1541->GetState(&state);
	uint8 buf[JOB_STATE_SIZE];
	encode(state, buf);
	return write_block(f, buf, JOB_STATE_SIZE);
}

bool C64::Load1541JobState(FILE *f)
{
	uint8 buf[JOB_STATE_SIZE];
	if (read_block(f, buf, JOB_STATE_SIZE)) {
		Job1541State state;
		decode(buf, state);
		TheJob1541->SetState(&state);
		return true;
	}
	printf("Load1541JobState\n");
	return false;
}

bool C64::SaveVICState(FILE *f)
{
	MOS6569State state;
	TheVIC->GetState(&state);
	uint8 buf[VIC_STATE_SIZE];
	encode(state, buf);
	return write_block(f, buf, VIC_STATE_SIZE);
}

bool C64::LoadVICState(FILE *f)
{
	uint8 buf[VIC_STATE_SIZE];
	if (read_block(f, buf, VIC_STATE_SIZE)) {
		MOS6569State state;
		decode(buf, state);
		TheVIC->SetState(&state);
		return true;
	}
	printf("LoadVICState %d\n", 0);
	return false;
}

bool C64::SaveSIDState(FILE *f)
{
	MOS6581State state;
	TheSID->GetState(&state);
	uint8 buf[SID_STATE_SIZE];
	encode(state, buf);
	return write_block(f, buf, SID_STATE_SIZE);
}

bool C64::LoadSIDState(FILE *f)
{
	uint8 buf[SID_STATE_SIZE];
	if (read_block(f, buf, SID_STATE_SIZE)) {
		MOS6581State state;
		decode(buf, state);
		TheSID->SetState(&state);
		return true;
	}
	printf("LoadSIDState\n");
	return false;
}

bool C64::SaveCIAState(FILE *f)
{
	MOS6526State state;
	uint8 buf[CIA_STATE_SIZE];
	TheCIA1->GetState(&state);
	encode(state, buf);
	if (!write_block(f, buf, CIA_STATE_SIZE))
		return false;
	TheCIA2->GetState(&state);
	encode(state, buf);
	return write_block(f, buf, CIA_STATE_SIZE);
}

bool C64::LoadCIAState(FILE *f)
{
	uint8 buf[CIA_STATE_SIZE];
	MOS6526State state;
	if (!read_block(f, buf, CIA_STATE_SIZE)) {
		printf("LoadCIAState2\n");
		return false;
	}
	decode(buf, state);
	TheCIA1->SetState(&state);
	if (!read_block(f, buf, CIA_STATE_SIZE)) {
		printf("LoadCIAState1\n");
		return false;
	}
	decode(buf, state);
	TheCIA2->SetState(&state);
	return true;
}

// The snapshot is written to a temporary file beside the old one, which it replaces only when
// every write and the close have succeeded; a failed save keeps the old file
bool C64::SaveSnapshot(char *filename)
{
	char temp[256];
	int len = snprintf(temp, sizeof(temp), "%s.tmp", filename);
	FILE *f = len >= 0 && len < int(sizeof(temp)) ? fopen(temp, "wb") : nullptr;
	if (!f) {
		ShowRequester("Unable to open snapshot file", "OK", nullptr);
		return false;
	}

	bool ok = fprintf(f, "%s%c", SNAPSHOT_HEADER, 10) > 0;
	ok = ok && fputc(0, f) != EOF;
	ok = ok && fputc(ThePrefs.Emul1541Proc ? SNAPSHOT_1541 : 0, f) != EOF;
	ok = ok && SaveVICState(f) && SaveSIDState(f) && SaveCIAState(f) && SaveCPUState(f);
	ok = ok && fputc(0, f) != EOF;

	if (ThePrefs.Emul1541Proc) {
		ok = ok && fwrite(ThePrefs.DrivePath[0], 1, 256, f) == 256;
		ok = ok && Save1541State(f);
		ok = ok && fputc(0, f) != EOF;
		ok = ok && Save1541JobState(f);
	}
	if (fclose(f) != 0)
		ok = false;
	if (!ok || rename(temp, filename) != 0) {
		remove(temp);
		ShowRequester("Unable to write snapshot file", "OK", nullptr);
		return false;
	}
	return true;
}

namespace {

// The kinds of file a snapshot names its disk by, in the order they are looked for
const char *const SNAPSHOT_DISK_EXTENSIONS[] = { ".d64", ".x64", ".t64" };

// Length of `path` without the extension of its last part (and without trailing slashes)
size_t base_length(const char *path)
{
	size_t len = strlen(path);
	while (len > 1 && path[len - 1] == '/')
		len--;
	for (size_t i = len; i > 0 && path[i - 1] != '/'; i--)
		if (path[i - 1] == '.')
			return i - 1;
	return len;
}

// The disk file beside `snapshot` with its base name and a disk extension, the names compared
// in any case; false if there is none
bool find_snapshot_disk(const char *snapshot, char *disk, size_t size)
{
	const char *slash = strrchr(snapshot, '/');
	size_t dir_len = slash ? slash - snapshot : 0;
	size_t base_len = base_length(snapshot) - dir_len - 1;
	if (!slash || dir_len >= size || base_len + 5 > 256)
		return false;
	char dir[256], wanted[256], name[256];
	memcpy(dir, snapshot, dir_len);
	dir[dir_len] = 0;
	DIR_ITER *it = diropen(dir_len ? dir : "/");
	if (!it)
		return false;
	const int kinds = sizeof(SNAPSHOT_DISK_EXTENSIONS) / sizeof(SNAPSHOT_DISK_EXTENSIONS[0]);
	int best = kinds;
	struct stat st;
	while (dirnext(it, name, &st) == 0) {
		if (S_ISDIR(st.st_mode))
			continue;
		for (int i = 0; i < best; i++) {
			memcpy(wanted, slash + 1, base_len);
			strcpy(wanted + base_len, SNAPSHOT_DISK_EXTENSIONS[i]);
			if (strcasecmp(name, wanted) == 0 && snprintf(disk, size, "%s/%s", dir, name) < int(size)) {
				best = i;
				break;
			}
		}
	}
	dirclose(it);
	return best < kinds;
}

} // namespace

// A snapshot named after the disk in drive 8: its path with ".fss" for the extension
void C64::SaveDiskSnapshot()
{
	char name[256];
	size_t base = base_length(ThePrefs.DrivePath[0]);
	if (base == 0 || base + 5 > sizeof(name)) {
		ShowRequester("Drive 8 has no disk to name the snapshot after", "OK", nullptr);
		return;
	}
	memcpy(name, ThePrefs.DrivePath[0], base);
	strcpy(name + base, ".fss");
	if (SaveSnapshot(name)) {
		char msg[300];
		snprintf(msg, sizeof(msg), "Snapshot saved as %s", name);
		ShowRequester(msg, "OK", nullptr);
	}
}

// A snapshot chosen in the file browser. One taken with the drive processor brings back its own
// disk; for any other the disk beside it with the same base name becomes drive 8, if there is one.
void C64::LoadSnapshotAndDisk(char *filename)
{
	char disk[256];
	if (!LoadSnapshot(filename) || ThePrefs.Emul1541Proc || !find_snapshot_disk(filename, disk, sizeof(disk)))
		return;
	Prefs *prefs = new Prefs(ThePrefs);
	strcpy(prefs->DrivePath[0], disk);
	NewPrefs(prefs);
	ThePrefs = *prefs;
	delete prefs;
}

bool C64::LoadSnapshot(char *filename)
{
	FILE *f = fopen(filename, "rb");
	if (!f) {
		ShowRequester("Can't open snapshot file", "OK", nullptr);
		return false;
	}

	for (int i = 0; SNAPSHOT_HEADER[i]; i++) {
		if (fgetc(f) != SNAPSHOT_HEADER[i]) {
			fclose(f);
			ShowRequester("Not a Tevro snapshot file", "OK", nullptr);
			return false;
		}
	}
	int c;
	while ((c = fgetc(f)) != EOF && c != 10) {}

	if (fgetc(f) != 0) {
		ShowRequester("Unknown snapshot format", "OK", nullptr);
		fclose(f);
		return false;
	}

	int flags = fgetc(f);
	long vic_pos = ftell(f);

	bool error = false;
	error |= !LoadVICState(f);
	error |= !LoadSIDState(f);
	error |= !LoadCIAState(f);
	error |= !LoadCPUState(f);
	fgetc(f);

	if (flags != EOF && (flags & SNAPSHOT_1541)) {
		Prefs *prefs = new Prefs(ThePrefs);
		if (fread(prefs->DrivePath[0], 1, 256, f) != 256) {
			printf("flags & SNAPSHOT_1541\n");
			error = true;
		}
		prefs->DrivePath[0][255] = 0;
		prefs->Emul1541Proc = true;
		NewPrefs(prefs);
		ThePrefs = *prefs;
		delete prefs;

		error |= !Load1541State(f);
		fgetc(f);
		Load1541JobState(f);
	} else if (ThePrefs.Emul1541Proc) {
		Prefs *prefs = new Prefs(ThePrefs);
		prefs->Emul1541Proc = false;
		NewPrefs(prefs);
		ThePrefs = *prefs;
		delete prefs;
	}

	fseek(f, vic_pos, SEEK_SET);
	LoadVICState(f);
	fclose(f);

	if (error) {
		ShowRequester("Error reading snapshot file", "OK", nullptr);
		Reset();
		return false;
	}
	return true;
}

void C64::SaveRAM(char *filename)
{
	FILE *f = fopen(filename, "wb");
	if (!f) {
		ShowRequester("RAM save failed.", "OK", nullptr);
		return;
	}
	fwrite(RAM, 1, C64_RAM_SIZE, f);
	fwrite(Color, 1, COLOR_RAM_SIZE, f);
	if (ThePrefs.Emul1541Proc)
		fwrite(RAM1541, 1, DRIVE_RAM_SIZE, f);
	fclose(f);
}
