// A cartridge from a .crt file: loading its banks, the bank registers of each type, EasyFlash's
// flash chips and RAM, saving the flash back and the snapshot state.
#include "Cartridge.h"

#include "Flash.h"

#include <fat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct TypeInfo {
	uint16 type;
	unsigned max_banks;
};

const TypeInfo TYPES[] = {
	{ CRT_NORMAL, 1 },
	{ CRT_SIMONS_BASIC, 1 },
	{ CRT_OCEAN, 64 },
	{ CRT_EPYX_FASTLOAD, 1 },
	{ CRT_SYSTEM3, 64 },
	{ CRT_DINAMIC, 16 },
	{ CRT_MAGIC_DESK, 128 },
	{ CRT_EASYFLASH, 64 },
};

// A type absent from TYPES gives nullptr, which read_chips reports as unsupported, so a new type
// needs an entry here as well as its cases in the switches below.
const TypeInfo *type_info(uint16 type)
{
	for (const TypeInfo &t : TYPES)
		if (t.type == type)
			return &t;
	return nullptr;
}

// The capacitor of the Epyx FastLoad keeps the ROM on for about 500 cycles after an access
const uint32 EPYX_ON_LINES = 8;
const uint32 LINES_PER_FRAME = 312;
// The clock before SetClock: it stands still
const uint32 NO_FRAMES = 0;
const int NO_LINE = 0;

// EasyFlash control register $DE02
const uint8 EF_GAME = 0x01;
const uint8 EF_EXROM = 0x02;
const uint8 EF_MODE = 0x04;
const uint8 EF_CONTROL_BITS = 0x87;
const unsigned EF_BANKS = 64;

// Magic Desk: bit 7 of the bank register turns the ROM off
const uint8 MAGIC_DESK_OFF = 0x80;

// The bank count has to be a power of two because set_bank wraps with a mask: an image using 5
// banks gets 8.
unsigned power_of_two_at_least(unsigned n)
{
	unsigned p = 1;
	while (p < n)
		p <<= 1;
	return p;
}

// Filling with 0xff, the erased state of flash, makes banks without a packet read as empty, and
// all_erased relies on it. The result may be null; the destructor releases it with free.
uint8 *bank_memory(unsigned banks)
{
	uint8 *m = static_cast<uint8 *>(malloc(banks * CART_BANK_SIZE));
	if (m)
		memset(m, 0xff, banks * CART_BANK_SIZE);
	return m;
}

bool all_erased(const uint8 *p)
{
	for (int i = 0; i < CART_BANK_SIZE; i++)
		if (p[i] != 0xff)
			return false;
	return true;
}

// Static, so the text outlives the Cartridge that Load deletes on failure; the next unsupported
// type overwrites it.
char problem_text[80];

} // namespace

Cartridge::Cartridge()
	: roml(nullptr), romh(nullptr), roml_banks(0), romh_banks(0), flash_l(nullptr), flash_h(nullptr),
	  clock_frames(&NO_FRAMES), clock_line(&NO_LINE), bank(0), control(0), epyx_off_at(0), exrom(true), game(true),
	  changed(true)
{
	path[0] = 0;
	memset(&header, 0, sizeof(header));
	memset(ram, 0, sizeof(ram));
}

// Also runs for a half-loaded cartridge: delete and free both accept the null pointers set by the
// constructor.
Cartridge::~Cartridge()
{
	delete flash_l;
	delete flash_h;
	free(roml);
	free(romh);
}

// Performs a complete load and discards it, so it finds whatever Load would, including lack of
// memory.
const char *Cartridge::Problem(const char *path)
{
	const char *problem;
	Cartridge *c = Load(path, &problem);
	delete c;
	return c ? nullptr : problem;
}

Cartridge *Cartridge::Load(const char *file, const char **problem)
{
	// The strcpy below and the temporary name in SaveFlash both depend on this limit.
	if (strlen(file) >= CART_PATH_SIZE) {
		*problem = "has a path too long for a cartridge";
		return nullptr;
	}
	FILE *f = fopen(file, "rb");
	if (!f) {
		*problem = "cannot be opened";
		return nullptr;
	}
	Cartridge *c = new Cartridge;
	strcpy(c->path, file);
	uint8 bytes[CRT_HEADER_SIZE];
	*problem = fread(bytes, 1, sizeof(bytes), f) == sizeof(bytes) ? ParseCrtHeader(bytes, &c->header)
								     : "is not a cartridge image (too short)";
	if (!*problem)
		*problem = c->read_chips(f);
	fclose(f);
	if (*problem) {
		delete c;
		return nullptr;
	}
	// Reset needs the header, the bank count and the flash chips, so it can only come after
	// read_chips has succeeded.
	c->Reset();
	return c;
}

// Two passes over the CHIP packets: the banks they use, then their data
const char *Cartridge::read_chips(FILE *f)
{
	const TypeInfo *info = type_info(header.type);
	if (!info) {
		snprintf(problem_text, sizeof(problem_text), "is a cartridge of type %u: this cartridge type is not supported",
			unsigned(header.type));
		return problem_text;
	}
	// EasyFlash gets all 64 banks on both chips whatever the file holds, since programs can write
	// to empty banks and SaveFlash walks through all of them.
	bool easyflash = header.type == CRT_EASYFLASH;
	unsigned banks = easyflash ? EF_BANKS : 0;
	bool has_romh = easyflash;
	CrtChip chip;
	const char *problem;
	if (fseek(f, header.header_length, SEEK_SET) != 0)
		return "ends inside its header";
	while (!(problem = ReadCrtChip(f, &chip))) {
		if (chip.bank >= info->max_banks)
			return "has a CHIP packet for a bank this cartridge type does not have";
		if (chip.bank >= banks)
			banks = chip.bank + 1;
		// ROMH memory is needed when a chip loads anywhere but $8000, or when a 16 KB chip runs on
		// from ROML into ROMH.
		has_romh = has_romh || chip.load_address != 0x8000 || chip.size == 0x4000;
		if (fseek(f, chip.packet_length - CRT_CHIP_HEADER_SIZE, SEEK_CUR) != 0)
			return "ends inside a CHIP packet";
	}
	// CRT_END marks the normal end of the packets and is recognised by its pointer, not its text;
	// anything else is a real error.
	if (problem != CRT_END)
		return problem;
	if (banks == 0)
		return "holds no CHIP packet";

	roml_banks = power_of_two_at_least(banks);
	// Without ROMH data one erased bank is still allocated, so romh is not null in a loaded
	// cartridge.
	romh_banks = has_romh ? roml_banks : 1;
	roml = bank_memory(roml_banks);
	romh = bank_memory(romh_banks);
	if (!roml || !romh)
		return "does not fit in memory";
	// The first pass has already checked the bank numbers and sized the arrays, so this one can
	// index with them directly.
	fseek(f, header.header_length, SEEK_SET);
	while (ReadCrtChip(f, &chip) == nullptr) {
		uint8 *at = (chip.load_address == 0x8000 ? roml : romh) + chip.bank * CART_BANK_SIZE;
		// The first 8 KB of a 16 KB chip go to ROML here, then the shared read below puts the
		// other 8 KB in the same bank of ROMH.
		if (chip.size == 0x4000) {
			if (fread(at, 1, CART_BANK_SIZE, f) != CART_BANK_SIZE)
				return "ends inside a CHIP packet";
			at = romh + chip.bank * CART_BANK_SIZE;
		}
		uint16 size = chip.size == 0x4000 ? CART_BANK_SIZE : chip.size;
		if (fread(at, 1, size, f) != size)
			return "ends inside a CHIP packet";
		// A 4 KB chip shows in both halves of its 8 KB
		if (size < CART_BANK_SIZE)
			memcpy(at + size, at, CART_BANK_SIZE - size);
		// A packet may be longer than its chip data; the rest is skipped to reach the next one.
		if (fseek(f, chip.packet_length - CRT_CHIP_HEADER_SIZE - chip.size, SEEK_CUR) != 0)
			return "ends inside a CHIP packet";
	}
	if (easyflash) {
		flash_l = new AM29F040(roml);
		flash_h = new AM29F040(romh);
	}
	return nullptr;
}

// The arguments are line levels, true for high. changed is only ever raised here, so an earlier
// change is not lost when a later call alters nothing.
void Cartridge::set_lines(bool ex, bool ga)
{
	if (ex != exrom || ga != game)
		changed = true;
	exrom = ex;
	game = ga;
}

void Cartridge::set_bank(unsigned b)
{
	// Bank numbers past the end wrap: with 8 banks, 9 selects bank 1.
	b &= roml_banks - 1;
	if (b != bank)
		changed = true;
	bank = b;
}

void Cartridge::Reset()
{
	set_bank(0);
	control = 0;
	if (flash_l) {
		flash_l->Reset();
		flash_h->Reset();
	}
	// Raised even if bank and lines stay the same, because resetting the flash can alter what ROML
	// and ROMH return.
	changed = true;
	switch (header.type) {
	case CRT_NORMAL:
	case CRT_OCEAN:
		set_lines(header.exrom, header.game);
		break;
	case CRT_SIMONS_BASIC:
		set_lines(false, false);
		break;
	case CRT_EASYFLASH:
		easyflash_control(0);
		break;
	case CRT_EPYX_FASTLOAD:
		charge_epyx();
		break;
	default:
		set_lines(false, true);
		break;
	}
}

uint32 Cartridge::now() const
{
	return *clock_frames * LINES_PER_FRAME + uint32(*clock_line);
}

bool Cartridge::epyx_expired() const
{
	// The signed difference keeps the comparison right across a wrap: now 0xfffffffe and off time
	// 5 give -7, not yet expired.
	return int32_t(now() - epyx_off_at) >= 0;
}

void Cartridge::charge_epyx()
{
	epyx_off_at = now() + EPYX_ON_LINES;
	set_lines(false, true);
}

// nullptr means there is no plain memory to read and each access must go through ReadROML: Epyx
// reads recharge the capacitor, and a flash chip in a command state does not answer with its
// contents.
const uint8 *Cartridge::ROML() const
{
	if (header.type == CRT_EPYX_FASTLOAD || (flash_l && !flash_l->ReadsMemory()))
		return nullptr;
	return roml + bank * CART_BANK_SIZE;
}

const uint8 *Cartridge::ROMH() const
{
	if (flash_h && !flash_h->ReadsMemory())
		return nullptr;
	return ROMHBank();
}

// A read of the Epyx FastLoad's ROM after its time is up finds it off (the caller sees the change
// and reads again); before, it charges the capacitor again
uint8 Cartridge::ReadROML(uint16 offset)
{
	if (header.type == CRT_EPYX_FASTLOAD) {
		if (!exrom && epyx_expired()) {
			set_lines(true, true);
			return 0xff;
		}
		charge_epyx();
	}
	if (flash_l)
		return flash_l->Read(bank * CART_BANK_SIZE + offset);
	return roml[bank * CART_BANK_SIZE + offset];
}

uint8 Cartridge::ReadROMH(uint16 offset)
{
	if (flash_h)
		return flash_h->Read(bank * CART_BANK_SIZE + offset);
	// romh may have a single bank while bank is higher, so bank itself could index past the array.
	return romh[bank_h() * CART_BANK_SIZE + offset];
}

void Cartridge::WriteROML(uint16 offset, uint8 byte)
{
	if (flash_l && flash_l->Write(bank * CART_BANK_SIZE + offset, byte))
		changed = true;
}

void Cartridge::WriteROMH(uint16 offset, uint8 byte)
{
	if (flash_h && flash_h->Write(bank * CART_BANK_SIZE + offset, byte))
		changed = true;
}

// A set bit pulls its line low: 0x07 makes both low, 0x06 leaves GAME high and 0x04 leaves both
// high. The 0 written by Reset gives EXROM high and GAME low.
void Cartridge::easyflash_control(uint8 byte)
{
	control = byte & EF_CONTROL_BITS;
	// Without the mode bit the boot jumper holds GAME low
	bool game_low = (control & EF_MODE) ? (control & EF_GAME) : true;
	set_lines(!(control & EF_EXROM), !game_low);
}

uint8 Cartridge::ReadIO1(uint16 adr, uint8 open_bus)
{
	switch (header.type) {
	case CRT_SIMONS_BASIC:
		set_lines(false, true);
		break;
	case CRT_EPYX_FASTLOAD:
		charge_epyx();
		break;
	case CRT_SYSTEM3:
		set_bank(0);
		break;
	case CRT_DINAMIC:
		// The address selects the bank, not the data: reading $DE05 selects bank 5.
		set_bank(adr & 0x0f);
		break;
	}
	return open_bus;
}

void Cartridge::WriteIO1(uint16 adr, uint8 byte)
{
	switch (header.type) {
	case CRT_SIMONS_BASIC:
		set_lines(false, false);
		break;
	case CRT_OCEAN:
		set_bank(byte & 0x3f);
		break;
	case CRT_SYSTEM3:
		set_bank(adr & 0x3f);
		break;
	case CRT_MAGIC_DESK:
		set_bank(byte & 0x7f);
		// Writing 0x83 selects bank 3 and raises EXROM, which hides the ROM.
		set_lines(byte & MAGIC_DESK_OFF, true);
		break;
	case CRT_EASYFLASH:
		// Address bit 1 separates the bank register at $DE00 from the control register at $DE02.
		if ((adr & 0x02) == 0)
			set_bank(byte & (EF_BANKS - 1));
		else
			easyflash_control(byte);
		break;
	}
}

uint8 Cartridge::ReadIO2(uint16 adr, uint8 open_bus)
{
	switch (header.type) {
	case CRT_EPYX_FASTLOAD:
		// The last 256 bytes of the ROM show here even when EXROM is high, and reading them does
		// not charge the capacitor.
		return roml[0x1f00 + (adr & 0xff)];
	case CRT_EASYFLASH:
		return ram[adr & 0xff];
	default:
		return open_bus;
	}
}

void Cartridge::WriteIO2(uint16 adr, uint8 byte)
{
	if (header.type == CRT_EASYFLASH)
		ram[adr & 0xff] = byte;
}

bool Cartridge::FlashModified() const
{
	return flash_l && (flash_l->Modified() || flash_h->Modified());
}

// Every bank that holds anything, ROML as $8000 and ROMH as $A000 packets
const char *Cartridge::SaveFlash()
{
	if (!flash_l)
		return "has no flash memory";
	// The longest accepted path has CART_PATH_SIZE - 1 characters, so ".tmp" and the final zero
	// just fit.
	char temp[CART_PATH_SIZE + 4];
	snprintf(temp, sizeof(temp), "%s.tmp", path);
	FILE *f = fopen(temp, "wb");
	if (!f)
		return "cannot be written (no new file)";
	uint8 bytes[CRT_HEADER_SIZE];
	CrtHeader h = header;
	h.version_major = 1;
	h.version_minor = 0;
	EncodeCrtHeader(h, bytes);
	bool ok = fwrite(bytes, 1, CRT_HEADER_SIZE, f) == CRT_HEADER_SIZE;
	for (unsigned b = 0; b < EF_BANKS && ok; b++) {
		for (int chip = 0; chip < 2 && ok; chip++) {
			const uint8 *data = (chip ? romh : roml) + b * CART_BANK_SIZE;
			if (all_erased(data))
				continue;
			// Packets are written as 8 KB each, so a 16 KB chip in the loaded file comes back as
			// two.
			CrtChip c = { CRT_CHIP_HEADER_SIZE + CART_BANK_SIZE, CRT_CHIP_FLASH, uint16(b),
				uint16(chip ? 0xa000 : 0x8000), CART_BANK_SIZE };
			uint8 ch[CRT_CHIP_HEADER_SIZE];
			EncodeCrtChip(c, ch);
			ok = fwrite(ch, 1, sizeof(ch), f) == sizeof(ch) && fwrite(data, 1, CART_BANK_SIZE, f) == CART_BANK_SIZE;
		}
	}
	// Closing writes out buffered data, so a full disk may show only here; it must be checked
	// before the rename.
	if (fclose(f) != 0)
		ok = false;
	if (!ok || rename(temp, path) != 0) {
		remove(temp);
		return "cannot be written (the old file is kept)";
	}
	// Cleared only after success, so a failed save still counts as modified.
	flash_l->ClearModified();
	flash_h->ClearModified();
	return nullptr;
}

// State layout: bank (2 bytes, little-endian), control, EXROM, GAME, the Epyx lines left, the
// two flash command states, the type (2 bytes, little-endian; not loaded: it comes with the
// file), 6 bytes 0, then the 256 bytes of RAM
void Cartridge::GetState(uint8 *s) const
{
	memset(s, 0, STATE_SIZE);
	s[0] = uint8(bank);
	s[1] = uint8(bank >> 8);
	s[2] = control;
	s[3] = exrom;
	s[4] = game;
	s[5] = exrom || epyx_expired() ? 0 : uint8(epyx_off_at - now());
	s[6] = flash_l ? flash_l->State() : 0;
	s[7] = flash_h ? flash_h->State() : 0;
	s[8] = uint8(header.type);
	s[9] = uint8(header.type >> 8);
	memcpy(s + 16, ram, sizeof(ram));
}

void Cartridge::SetState(const uint8 *s)
{
	// set_bank masks the stored number, so a state with a larger bank still stays inside roml.
	set_bank(s[0] | (s[1] << 8));
	// Set directly rather than through easyflash_control, as the lines have their own bytes in the
	// state.
	control = s[2] & EF_CONTROL_BITS;
	set_lines(s[3] != 0, s[4] != 0);
	// Limited to 8 lines, the most a charge can give, then made relative to the current clock.
	epyx_off_at = now() + (s[5] <= EPYX_ON_LINES ? s[5] : EPYX_ON_LINES);
	if (flash_l) {
		flash_l->SetState(s[6]);
		flash_h->SetState(s[7]);
	}
	memcpy(ram, s + 16, sizeof(ram));
	changed = true;
}
