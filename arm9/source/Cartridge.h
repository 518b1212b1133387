// A cartridge in the expansion port, from a .crt file: its ROM banks, bank registers, the
// EXROM and GAME lines it drives, what it answers in I/O1 ($DE00-$DEFF) and I/O2 ($DF00-$DFFF),
// and for EasyFlash its RAM and two flash chips, whose contents can be saved back to the file.
//
// Types: normal 8 KB, 16 KB and Ultimax (0); Simons' BASIC (4: reading I/O1 gives 8 KB, writing
// it 16 KB); Ocean type 1 (5: bank in bits 0-5 of an I/O1 write); Epyx FastLoad (10: reading
// I/O1 or ROML turns the ROM on, about 500 cycles without either turn it off; I/O2 shows the
// ROM's last page); C64 Game System / System 3 (15: a write to $DE00+n selects bank n, a read of
// I/O1 bank 0); Dinamic (17: a read of $DE00+n selects bank n); Magic Desk, Domark, HES
// Australia (19: bank in bits 0-6 of an I/O1 write, bit 7 turns the ROM off); EasyFlash (32:
// bank register $DE00, control register $DE02 with the GAME, EXROM and mode bits, 256 bytes of
// RAM at $DF00, two AM29F040 flash chips written in Ultimax mode). Not emulated: the LED of
// EasyFlash, the boot jumper (always in its boot position), RAM chips in .crt files.
#ifndef CARTRIDGE_H
#define CARTRIDGE_H

#include "CrtFile.h"
#include "sysdeps.h"

class AM29F040;

const int CART_BANK_SIZE = 0x2000;
const int CART_PATH_SIZE = 256;

class Cartridge {
public:
	// The cartridge of the .crt file at path; nullptr with the reason in *problem (a phrase that
	// follows the file's name) when it cannot be used
	static Cartridge *Load(const char *path, const char **problem);
	// Why the file at path cannot be used as a cartridge, or nullptr
	static const char *Problem(const char *path);
	~Cartridge();

	const char *Path() const { return path; }
	uint16 Type() const { return header.type; }

	// The power-on state of the registers and the lines (EasyFlash keeps its RAM)
	void Reset();
	// The machine's time for the Epyx FastLoad's capacitor: frames (counted at each frame's start)
	// and the raster line in the frame. The ROM notices at its next access that it has turned
	// itself off, so that nothing runs per line for it.
	void SetClock(const uint32 *frames, const int *raster_line)
	{
		clock_frames = frames;
		clock_line = raster_line;
	}

	// The lines as the cartridge drives them, true when high (not asserted)
	bool Exrom() const { return exrom; }
	bool Game() const { return game; }
	// The bank at ROML and ROMH as plain memory, nullptr when a read takes ReadROML/ReadROMH
	const uint8 *ROML() const;
	const uint8 *ROMH() const;
	// The ROMH bank whatever the reads see, for the VIC's view in Ultimax mode
	uint8 *ROMHBank() const { return romh + bank_h() * CART_BANK_SIZE; }
	uint8 ReadROML(uint16 offset);
	uint8 ReadROMH(uint16 offset);
	// Writes in Ultimax mode, which the PLA passes to the cartridge instead of RAM
	void WriteROML(uint16 offset, uint8 byte);
	void WriteROMH(uint16 offset, uint8 byte);
	// I/O1 and I/O2; open_bus is what a read no chip answers returns
	uint8 ReadIO1(uint16 adr, uint8 open_bus);
	uint8 ReadIO2(uint16 adr, uint8 open_bus);
	void WriteIO1(uint16 adr, uint8 byte);
	void WriteIO2(uint16 adr, uint8 byte);

	// True once after each change of the lines or of what ROML or ROMH show
	bool TakeChanged()
	{
		bool c = changed;
		changed = false;
		return c;
	}

	// The flash chips were written since the last save
	bool FlashModified() const;
	// Writes the flash contents back to the file (a new file that replaces the old one only when it
	// is complete); nullptr, or the reason it failed
	const char *SaveFlash();

	// The state of the registers, the RAM and the flash command states, for snapshots. The flash
	// contents are not part of it: they belong to the file.
	static const int STATE_SIZE = 16 + 256;
	void GetState(uint8 *state) const;
	void SetState(const uint8 *state);

private:
	Cartridge();
	const char *read_chips(FILE *f);
	void set_lines(bool ex, bool ga);
	void set_bank(unsigned b);
	void easyflash_control(uint8 byte);
	unsigned bank_h() const { return romh_banks > 1 ? bank & (romh_banks - 1) : 0; }
	void charge_epyx();
	uint32 now() const;
	bool epyx_expired() const;

	char path[CART_PATH_SIZE];
	CrtHeader header;
	uint8 *roml, *romh;
	unsigned roml_banks, romh_banks;
	AM29F040 *flash_l, *flash_h;
	uint8 ram[256];

	const uint32 *clock_frames;
	const int *clock_line;
	unsigned bank;
	uint8 control;
	uint32 epyx_off_at;	// the line from which the Epyx ROM is off (unless accessed before)
	bool exrom, game;
	bool changed;
};

// A snapshot's cartridge, opened with its state before anything of the machine changes; it owns
// the cartridge until the machine takes it
struct StagedCartridge {
	StagedCartridge() = default;
	StagedCartridge(const StagedCartridge &) = delete;
	StagedCartridge &operator=(const StagedCartridge &) = delete;
	~StagedCartridge() { delete cartridge; }

	bool present = false;
	char part[CART_PATH_SIZE + 16] = "cartridge";	// how an error names the part: with its file once known
	Cartridge *cartridge = nullptr;
	uint8 state[Cartridge::STATE_SIZE] = {};
};

#endif
