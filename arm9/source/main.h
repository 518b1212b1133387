// Start-up: the application object and ROM loading.
#ifndef MAIN_H
#define MAIN_H

#include "sysdeps.h"

#include "BuiltinROMs.h"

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

void load_rom(const char *which, const char *path, uint8 *where, unsigned size, const uint8 *builtin);
// The settings main() starts with, before the preferences file
void set_console_prefs();
void printdbg(char *s);

#endif
