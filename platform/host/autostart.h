// Starting a C64 file given on the command line, from outside the programs:
// the memory card shows the file as drive 8's medium and a preferences file
// naming it, and the typist types the LOAD command once the C64 is READY and
// RUN once the load has ended (READY again). A program file (.prg) is served
// as a directory holding a copy of it, kept after the run if the C64 saved
// files there; any other file (disk image or archive) as itself, so writes
// reach it.
#pragma once

#include <string>

namespace host {

class Autostart {
public:
    // check: why the main program cannot serve a card path as drive 8 (nullptr if it can); used
    // by Prepare for files other than programs.
    void SetFileCheck(const char *(*check)(const char *card_path)) { file_check = check; }
    // check: why the main program cannot use a card path as a cartridge (nullptr if it can).
    void SetCartridgeCheck(const char *(*check)(const char *card_path)) { cartridge_check = check; }
    // rd: the card's host directory. False with a message when the file cannot be served. A
    // cartridge (a .crt file, or any file with as_cartridge) is put in the expansion port
    // instead: the machine starts into it, nothing is typed, and saving its flash replaces the file.
    bool Prepare(const std::string &file, const std::string &rd, std::string *error, bool as_cartridge = false);
    // Removes the files made for the run; a directory that drive 8 saved files into is kept
    // (and named on standard error).
    void Cleanup();

private:
    std::string work;      // temporary host directory
    std::string program;   // name of the program file in it, when drive 8 is a directory
    std::string source;    // the program file it is a copy of
    const char *(*file_check)(const char *) = nullptr;
    const char *(*cartridge_check)(const char *) = nullptr;
};

extern Autostart TheAutostart;

}  // namespace host
