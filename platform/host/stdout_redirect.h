// Standard output of the programs: every byte goes to the text console, and a copy without
// escape sequences to the host's standard error: all of it, or only the messages (the
// program's diagnostic lines and its drawing on the text console left out).
#pragma once

#include <stdio.h>

#include <string>

namespace host {

enum class Echo { All, Messages };

// Replaces stdout; returns a stream on the original standard output for the
// launcher's own reports.
FILE *RedirectStdout(Echo echo = Echo::All);

// Whether a line the program printed is one of its diagnostics (the frames-per-second line, a
// ROM fall-back, snapshot section names, drive head moves).
bool IsDiagnosticLine(const std::string &line);

}  // namespace host
