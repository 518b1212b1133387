// How the programs reach registers and fixed memory areas of the console: PLATFORM_REG16/32,
// PLATFORM_REGS16/32 (usable as REG_X = v; v = REG_X; REG_X |= m;) and platformArea(address),
// defined by each layer's platform_access.h.
#pragma once

#include "nds/types.h"

#include <platform_access.h>
