// Starting with C64 files given on the command line, from outside the programs: the memory card
// shows each file as a drive's medium and a preferences file naming them, and the typist types
// the LOAD command of the program to start once the C64 is READY and RUN once the load has ended
// (READY again). A program file (.prg) is served as a directory holding a copy of it, kept after
// the run if the C64 saved files there; any other file (disk image or archive) as itself, so
// writes reach it. With the defaults asked for, the card's own preferences are not read.
#pragma once

#include <string>
#include <vector>

namespace host {

class Autostart {
public:
    // check: why the main program cannot serve a card path as drive 8 (nullptr if it can); used
    // for files other than programs.
    void SetFileCheck(const char *(*check)(const char *card_path)) { file_check = check; }
    // check: why the main program cannot use a card path as a cartridge (nullptr if it can).
    void SetCartridgeCheck(const char *(*check)(const char *card_path)) { cartridge_check = check; }
    // File as the medium of device 8 to 11 from the start; false with a message when it cannot
    // be served.
    bool Attach(int device, const std::string &file, std::string *error);
    // File (a .crt) in the expansion port from the start: the machine starts into it, and saving
    // its flash replaces the file; false with a message when it cannot be used.
    bool AttachCartridge(const std::string &file, std::string *error);
    // The card path that serves the file as a drive's medium (the ARM9's thread once the
    // programs run, as the card is theirs then); false with a message.
    bool Serve(int device, const std::string &file, std::string *card_path, std::string *error);
    // Types the LOAD command of the file's first program and RUN.
    void Start(const std::string &file);
    // The machine starts from the built-in preferences instead of the card's.
    void UseDefaults() { defaults = true; }
    // rd: the card's host directory. Presents the preferences with the drives attached.
    bool Finish(const std::string &rd, std::string *error);
    // Removes the files made for the run; a directory that a drive saved files into is kept
    // (and named on standard error).
    void Cleanup();

private:
    struct Copy {
        int device;
        std::string dir;       // host directory served as the drive
        std::string program;   // name of the program file in it
        std::string source;    // the program file it is a copy of
    };
    bool make_work(std::string *error);

    std::string work;                  // temporary host directory
    std::vector<Copy> copies;
    std::vector<std::string> drive_lines;
    int served = 0;
    bool defaults = false;
    const char *(*file_check)(const char *) = nullptr;
    const char *(*cartridge_check)(const char *) = nullptr;
};

extern Autostart TheAutostart;

}  // namespace host
