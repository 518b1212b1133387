// Standard output of the programs: every byte goes to the text console, and
// a copy without escape sequences to the host's standard error.
#pragma once

#include <stdio.h>

namespace host {

// Replaces stdout; returns a stream on the original standard output for the
// launcher's own reports.
FILE *RedirectStdout();

}  // namespace host
