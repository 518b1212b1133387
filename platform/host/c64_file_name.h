// The name of the first program in a C64 file, where its format keeps one: the first file of a
// disk image's directory (D64, X64), the first entry of a tape archive (T64), the C64 name in a
// P00 header. Only names that the touch keyboard can type are given.
#pragma once

#include <string>

namespace host {

// The name in ASCII (C64 capitals as capitals); "" when the format keeps none or it cannot be
// typed.
std::string FirstProgramName(const std::string &path);
// The command that loads that program from drive 8: LOAD"NAME",8,1, or LOAD"*",8,1 without a
// name; with a newline (RETURN).
std::string LoadCommandFor(const std::string &path);

}  // namespace host
