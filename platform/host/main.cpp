// The executable: the console with the two programs of this system.
#include "host/launcher.h"

class C64;
extern C64 *TheC64;

int arm9_main(int argc, char **argv);
int arm7_main();
void SAM(C64 *the_c64);

// --monitor: the main program's monitor on its machine, called on the ARM9's thread
static void run_monitor()
{
    if (TheC64)
        SAM(TheC64);
}

int main(int argc, char **argv)
{
    return host::LauncherMain(argc, argv, arm9_main, arm7_main, run_monitor);
}
