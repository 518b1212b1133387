// Start-up: the application object, ROM loading and small services for the drives.
#ifndef MAIN_H
#define MAIN_H

#include "sysdeps.h"

class C64;
class Prefs;

class Tevro {
public:
	Tevro();
	void ReadyToRun();
	void ArgvReceived(int argc, char **argv);
	Prefs *reload_prefs();

	C64 *TheC64;

	static char prefs_path[256];

private:
	void load_rom_files();
};

extern const uint8 builtin_basic_rom[0x2000];
extern const uint8 builtin_kernal_rom[0x2000];
extern const uint8 builtin_char_rom[0x1000];
extern const uint8 builtin_drive_rom[0x4000];

void load_rom(const char *which, const char *path, uint8 *where, unsigned size, const uint8 *builtin);
bool IsDirectory(const char *path);
// The settings main() starts with, before the preferences file
void set_console_prefs();
void printdbg(char *s);

#endif
