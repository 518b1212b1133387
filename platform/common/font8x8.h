// 8 x 8 font of the text console, characters 32..126; other codes are blank.
#pragma once

#include "nds/types.h"

namespace common {

// Row y (0 = top) of character c; bit 7 is the leftmost pixel.
u8 FontRow(unsigned char c, int y);

}  // namespace common
