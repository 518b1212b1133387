// Starting a C64 file given on the command line, from outside the programs:
// the memory card shows the file as drive 8's medium and a preferences file
// naming it, and the typist types the LOAD command once the C64 is READY and
// RUN once the load has ended (READY again). A program file (.prg) is served
// as a one-file directory; any other file (disk image or archive) as itself,
// so writes reach it.
#pragma once

#include <string>

namespace host {

class Autostart {
public:
    // rd: the card's host directory. False with a message when the file cannot be served.
    bool Prepare(const std::string &file, const std::string &rd, std::string *error);
    // Removes the files made for the run.
    void Cleanup();

private:
    std::string work;   // temporary host directory
};

extern Autostart TheAutostart;

}  // namespace host
