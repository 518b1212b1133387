// Output of stdout and stderr to the text console. What is written before the console first
// exists (the start-up line naming the card) is kept and heads the console each time it is
// set up, so the file browser's screen shows it in its first two rows.
#pragma once

#include "nds/types.h"

void TextOutput(const char *text, u32 bytes);
