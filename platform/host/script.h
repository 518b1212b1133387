// Scripts of the headless front end: one event per line,
//   FRAME press KEY...      hold buttons (A B X Y L R START SELECT UP DOWN LEFT RIGHT LID)
//   FRAME release KEY...    let them go
//   FRAME tap X Y           pen down on the lower screen at (X, Y) for 3 frames, then up
//   FRAME pen X Y           pen down (held) at (X, Y)
//   FRAME penup             pen up
//   FRAME type TEXT         type the rest of the line on the touch keyboard
//                           (\n RETURN, \b INST/DEL, \\ backslash, {NAME} a key
//                           without a character, named as KeyByName takes it)
// '#' starts a comment line; blank lines are ignored. Events of the same
// frame keep their order.
#pragma once

#include <string>
#include <vector>

#include "nds/types.h"

namespace host {

struct ScriptEvent {
    enum Kind { Press, Release, Tap, Pen, PenUp, Type } kind;
    u64 frame;
    u32 keys;        // Press, Release
    int x, y;        // Tap, Pen
    std::string text;   // Type
};

// Parses a script; on failure returns false with a message naming the line.
bool ParseScript(const std::string &source, std::vector<ScriptEvent> *events, std::string *error);
// KEY_ bit of a button name (case-insensitive), 0 if unknown.
u32 ButtonByName(const std::string &name);

}  // namespace host
