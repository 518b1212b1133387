// A whole machine with the real ROM images, driven line by line from a test.
#ifndef TESTS_HARNESS_H
#define TESTS_HARNESS_H

#include <string>

#include "C64.h"

// Puts the simulated console into its power-on state (virtual clock, the test's thread as the ARM9).
void ResetConsole();

// ResetConsole, default preferences, the display set up and the file browser in its start-up
// state, no button, key or typed text pending; false when the display cannot be set up.
bool ResetFrontEnd();

// A fresh empty directory mounted as the memory card "/rd"; removed again by the destructor.
class TestCard {
public:
	TestCard();
	~TestCard();
	const std::string &host_dir() const { return dir; }
	// Writes a file into the card directory (name relative to it).
	void WriteFile(const std::string &name, const std::string &contents) const;
	std::string ReadFile(const std::string &name) const;

private:
	std::string dir;
};

// Reads the ROM image `name` of the shared ROM directory into `where`; false (and a test
// failure naming the file) when it is missing or short.
bool ReadSharedRom(const char *name, uint8 *where, unsigned size);

// Copies the four shared ROM images into a host directory under the memory card's file names;
// false (and a test failure naming the file) when one is missing or short.
bool CopySharedRoms(const std::string &host_dir);

class RunningC64 {
public:
	// Resets the console, builds the machine with the settings in ThePrefs, loads the real ROMs
	// and powers it on.
	RunningC64();
	~RunningC64();

	bool roms_loaded() const { return roms_ok; }
	void RunLines(int lines);
	void RunFrames(int frames);
	// Runs until `text` appears on the text screen at $0400; false after max_frames.
	bool WaitForText(const std::string &text, int max_frames);
	// Types `text` through the keyboard feed (PETSCII; '\r' is RETURN) and waits until it is taken.
	void Type(const std::string &text);
	// The 25 lines of the text screen at $0400, screen codes shown as ASCII, reversed as normal.
	std::string ScreenLine(int row) const;
	std::string ScreenText() const;

	C64 *c64;

private:
	bool roms_ok;
};

// Loads the committed test program tests/NAME.prg (tools/testprograms) into the machine's memory
// as LOAD does; false when the file cannot be read
bool load_test_program(C64 *c64, const std::string &name);

#endif
