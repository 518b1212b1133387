/*
 * Puts the simulated console, its memory card and a whole C64 into a known state for a test, then
 * drives the machine by raster lines and frames. Front-end and machine set-up both start from
 * ResetConsole. RunningC64 publishes its machine in the global TheC64, so two must not be alive at
 * once. Typed text goes in through the global keyboard feed and is read back from screen RAM, with
 * frames run in between.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <nds.h>

#include "Display.h"
#include "Prefs.h"
#include "file.h"
#include "host/console.h"
#include "host/memory_card.h"

#include <filesystem>
#include <fstream>
#include <sstream>

void ResetConsole()
{
	host::TheConsole.Reset(host::ClockMode::Virtual);
}

bool ResetFrontEnd()
{
	ResetConsole();
	ThePrefs = Prefs();

	memset(keystate, 0, sizeof(keystate));
	ThePen.down = false;
	TheKeyboardPicture = KeyboardPicture::Plain;
	lastc64key = -1;
	freeFileList();
	fileName[0] = 0;
	cursorLine = LIST_FIRST_ROW;
	menufirsttime = 0;
	free(bufmem);
	// Cleared so that the next call does not free the same block again.
	bufmem = nullptr;
	bool graphics = init_graphics();

	current_joystick = 1;
	switchstick = 0;
	space = 0;
	kbd_feedbuf[0] = 0;
	kbd_feedbuf_pos = 0;
	return graphics;
}

TestCard::TestCard()
{
	// A writable array, because mkdtemp replaces the X characters in place.
	char templ[] = "/tmp/tevro-card-XXXXXX";
	dir = mkdtemp(templ);
	host::TheMemoryCard.Configure(dir);
	host::TheMemoryCard.Mount();
}

TestCard::~TestCard()
{
	host::TheMemoryCard.Unmount();
	std::filesystem::remove_all(dir);
}

void TestCard::WriteFile(const std::string &name, const std::string &contents) const
{
	std::ofstream(dir + "/" + name, std::ios::binary) << contents;
}

std::string TestCard::ReadFile(const std::string &name) const
{
	std::ifstream in(dir + "/" + name, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

bool ReadSharedRom(const char *name, uint8 *where, unsigned size)
{
	std::string path = std::string(TEVRO_SHARED_DIR) + "/roms/" + name;
	FILE *f = ::fopen(path.c_str(), "rb");
	size_t got = 0;
	if (f) {
		got = ::fread(where, 1, size, f);
		::fclose(f);
	}
	// A missing file leaves got at 0 and fails here too; after a short read, where already holds
	// the bytes that were read.
	if (got != size) {
		ADD_FAILURE() << "ROM image missing or short: " << path;
		return false;
	}
	return true;
}

bool CopySharedRoms(const std::string &host_dir)
{
	const struct {
		const char *name;
		unsigned size;
	} roms[] = {
		{ .name = "Basic ROM", .size = BASIC_ROM_SIZE },
		{ .name = "Kernal ROM", .size = KERNAL_ROM_SIZE },
		{ .name = "Char ROM", .size = CHAR_ROM_SIZE },
		{ .name = "1541 ROM", .size = DRIVE_ROM_SIZE },
	};
	for (const auto &rom : roms) {
		std::string image(rom.size, 0);
		if (!ReadSharedRom(rom.name, reinterpret_cast<uint8 *>(&image[0]), rom.size))
			return false;
		std::ofstream(host_dir + "/" + rom.name, std::ios::binary) << image;
	}
	return true;
}

RunningC64::RunningC64()
{
	ResetConsole();
	c64 = TheC64 = new C64;
	// The first failure skips the remaining images, yet the machine is still powered on, so tests
	// must check roms_loaded().
	roms_ok = ReadSharedRom("Basic ROM", c64->Basic, BASIC_ROM_SIZE)
		&& ReadSharedRom("Kernal ROM", c64->Kernal, KERNAL_ROM_SIZE)
		&& ReadSharedRom("Char ROM", c64->Char, CHAR_ROM_SIZE)
		&& ReadSharedRom("1541 ROM", c64->ROM1541, DRIVE_ROM_SIZE);
	c64->power_on();
}

RunningC64::~RunningC64()
{
	delete c64;
	TheC64 = nullptr;
}

void RunningC64::RunLines(int lines)
{
	for (int i = 0; i < lines; i++)
		c64->emulate_line();
}

void RunningC64::RunFrames(int frames)
{
	RunLines(frames * TOTAL_RASTERS);
}

// Looks before running each frame and once after the last. Every row ends in a newline, so text
// wrapped across two rows is not found.
bool RunningC64::WaitForText(const std::string &text, int max_frames)
{
	for (int i = 0; i < max_frames; i++) {
		if (ScreenText().find(text) != std::string::npos)
			return true;
		RunFrames(1);
	}
	return ScreenText().find(text) != std::string::npos;
}

void RunningC64::Type(const std::string &text)
{
	strncpy(kbd_feedbuf, text.c_str(), KBD_FEEDBUF_SIZE - 1);
	// strncpy adds no terminator when the text fills the buffer; longer text is cut.
	kbd_feedbuf[KBD_FEEDBUF_SIZE - 1] = 0;
	kbd_feedbuf_pos = 0;
	for (int i = 0; i < 4 * KBD_FEEDBUF_SIZE && kbd_feedbuf[kbd_feedbuf_pos]; i++)
		RunFrames(1);
	// The feed position moves on when a character enters the KERNAL's buffer, so the last one
	// still needs time to be read.
	RunFrames(2);
}

std::string RunningC64::ScreenLine(int row) const
{
	std::string line;
	for (int col = 0; col < 40; col++) {
		// Dropping bit 7 removes reverse video: 0x81 becomes 1, shown as 'A'.
		uint8 code = c64->RAM[0x400 + row * 40 + col] & 0x7f;
		if (code == 0)
			line += '@';
		else if (code < 27)
			line += static_cast<char>('A' + code - 1);
		else if (code < 64)
			line += static_cast<char>(code);
		else
			line += '?';
	}
	return line;
}

std::string RunningC64::ScreenText() const
{
	std::string text;
	for (int row = 0; row < 25; row++)
		text += ScreenLine(row) + "\n";
	return text;
}

bool load_test_program(C64 *c64, const std::string &name)
{
	std::string path = std::string(TEVRO_SOURCE_DIR) + "/tests/" + name + ".prg";
	FILE *f = fopen(path.c_str(), "rb");
	if (!f)
		return false;
	std::vector<uint8> prg(0x10000);
	prg.resize(fread(prg.data(), 1, prg.size(), f));
	fclose(f);
	load_prg(c64, prg.data(), static_cast<int>(prg.size()));
	return true;
}
