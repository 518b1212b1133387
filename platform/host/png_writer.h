// PNG files of 0xRRGGBB pictures: 8-bit RGB, no interlace, every option
// fixed, so the same picture always gives the same bytes.
#pragma once

#include <string>
#include <vector>

#include "nds/types.h"

namespace host {

std::vector<u8> EncodePng(const u32 *rgb, int width, int height);
bool WritePng(const std::string &path, const u32 *rgb, int width, int height);

}  // namespace host
