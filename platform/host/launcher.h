// The launcher: parses the command line and starts both programs on the
// simulated console under the window or the headless front end. monitor, if given, runs the
// main program's machine-code monitor (--monitor).
#pragma once

namespace host {

int LauncherMain(int argc, char **argv, int (*arm9)(int, char **), int (*arm7)(), void (*monitor)() = nullptr);

}  // namespace host
