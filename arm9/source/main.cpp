// Program entry: platform set-up, forced settings, the machine and its ROM images.
#include "main.h"

#include <fat.h>

#include "C64.h"
#include "Display.h"
#include "Prefs.h"

// Brings the program up in a fixed order: graphics, the console's default settings, the
// preferences file on top of them, the C64 object, its ROM images, and then the run itself. The
// defaults must be in ThePrefs before ReadyToRun is called, because it loads the preferences file
// over them.
char Tevro::prefs_path[256] = "/rd/";

int main(int, char **)
{
	if (!init_graphics())
		return 0;

	Tevro *the_app = new Tevro();

	set_console_prefs();

	the_app->ReadyToRun();
	delete the_app;
	return 1;
}

Tevro::Tevro() : TheC64(nullptr) {}

void Tevro::ReadyToRun()
{
	strcpy(prefs_path, "/rd/Tevro.fpr");
	ThePrefs.Load(prefs_path);

	TheC64 = ::TheC64 = new C64;
	load_rom_files();

	TheC64->Run();

	delete TheC64;
	TheC64 = ::TheC64 = nullptr;
}

void Tevro::ArgvReceived(int argc, char **argv)
{
	if (argc == 2) {
		strncpy(prefs_path, argv[1], 255);
		prefs_path[255] = 0;
	}
}

Prefs *Tevro::reload_prefs()
{
	static Prefs newprefs;
	newprefs.Load(prefs_path);
	return &newprefs;
}

void Tevro::load_rom_files()
{
	load_rom("Basic", "/rd/Basic ROM", TheC64->Basic, BASIC_ROM_SIZE, builtin_basic_rom);
	load_rom("Kernal", "/rd/Kernal ROM", TheC64->Kernal, KERNAL_ROM_SIZE, builtin_kernal_rom);
	load_rom("Char", "/rd/Char ROM", TheC64->Char, CHAR_ROM_SIZE, builtin_char_rom);
	load_rom("1541", "/rd/1541 ROM", TheC64->ROM1541, DRIVE_ROM_SIZE, builtin_drive_rom);
}

void load_rom(const char *which, const char *path, uint8 *where, unsigned size, const uint8 *builtin)
{
	FILE *file = fopen(path, "rb");
	if (file) {
		// A short read may already have overwritten part of the buffer. Copying the whole builtin
		// image below replaces those bytes, so a file that is too short leaves no mixture behind.
		size_t actual = fread(where, 1, size, file);
		fclose(file);
		if (actual == size)
			return;
	}
	printf("%s ROM file (%s) not readable, using builtin.\n", which, path);
	memcpy(where, builtin, size);
}
