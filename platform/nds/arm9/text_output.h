// Output of stdout and stderr to the text console (nothing before consoleInitDefault).
#pragma once

#include "nds/types.h"

void TextOutput(const char *text, u32 bytes);
