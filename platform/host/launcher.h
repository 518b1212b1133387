// The launcher: parses the command line and starts both programs on the
// simulated console under the window or the headless front end; probes are what the front
// ends may read of the main program (its monitor for --monitor, its drive LED ...).
#pragma once

#include "host/probes.h"

namespace host {

int LauncherMain(int argc, char **argv, int (*arm9)(int, char **), int (*arm7)(),
                 const ProgramProbes &probes = ProgramProbes());

}  // namespace host
