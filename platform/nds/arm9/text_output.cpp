// The text console on the sub engine: consoleInitDefault and the output of stdout and stderr.
#include <nds.h>

#include "common/text_console.h"
#include "text_output.h"

static common::TextConsole console;
static bool console_ready = false;

void consoleInitDefault(u16 *map, u16 *charBase, u8 bitDepth)
{
    console.Init(map, charBase, bitDepth);
    console_ready = true;
}

void TextOutput(const char *text, u32 bytes)
{
    if (console_ready)
        console.Write(text, bytes);
}
