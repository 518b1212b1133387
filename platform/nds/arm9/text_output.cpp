// The text console on the sub engine: consoleInitDefault and the output of stdout and stderr.
#include <nds.h>
#include <string.h>

#include "common/text_console.h"
#include "text_output.h"

static common::TextConsole console;
static bool console_ready = false;

// What was written before the console first existed: the start-up lines, which take the
// console's first two rows
static char startup_text[2 * common::TextConsole::COLUMNS];
static u32 startup_bytes = 0;

void consoleInitDefault(u16 *map, u16 *charBase, u8 bitDepth)
{
    console.Init(map, charBase, bitDepth);
    console.Write(startup_text, startup_bytes);
    console_ready = true;
}

void TextOutput(const char *text, u32 bytes)
{
    if (console_ready) {
        console.Write(text, bytes);
        return;
    }
    u32 room = sizeof startup_text - startup_bytes;
    u32 kept = bytes < room ? bytes : room;
    memcpy(startup_text + startup_bytes, text, kept);
    startup_bytes += kept;
}
