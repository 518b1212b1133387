// The executable: the console with the two programs of this system.
#include "C64.h"
#include "IEC.h"
#include "host/autostart.h"
#include "host/launcher.h"
#include "host/shutdown.h"

int arm9_main(int argc, char **argv);
int arm7_main();
void SAM(C64 *the_c64);

// --monitor: the main program's monitor on its machine, called on the ARM9's thread
static void run_monitor()
{
    if (TheC64)
        SAM(TheC64);
}

// A quit, handed over between two raster lines: the machine leaves its line loop, and the main
// program deletes it, which closes the drives and writes their images back
static void quit_program()
{
    if (TheC64)
        TheC64->quit_thyself = true;
}

int main(int argc, char **argv)
{
    host::TheShutdown.SetHook(quit_program);
    host::TheAutostart.SetFileCheck(DriveProblem);
    return host::LauncherMain(argc, argv, arm9_main, arm7_main, run_monitor);
}
