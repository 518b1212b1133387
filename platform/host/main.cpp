// The executable: the console with the two programs of this system.
#include <string.h>

#include "C64.h"
#include "IEC.h"
#include "host/autostart.h"
#include "host/launcher.h"
#include "host/shutdown.h"
#include "host/touch_typist.h"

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

// The C64 waits for a command: the screen editor's cursor at the start of the row below
// "READY." and no key waiting (KERNAL variables: cursor row $D6, column $D3, keys in the
// buffer $C6, screen page $0288). Read on the ARM9's thread between two frames.
static bool c64_ready()
{
    static const uint8 READY_CODES[] = {18, 5, 1, 4, 25, 46};  // "READY." as screen codes
    if (!TheC64)
        return false;
    const uint8 *ram = TheC64->RAM;
    int row = ram[0xd6];
    if (row < 1 || row > 24 || ram[0xd3] != 0 || ram[0xc6] != 0)
        return false;
    unsigned line = (ram[0x288] << 8) + (row - 1) * 40;
    return line + sizeof(READY_CODES) <= 0x10000 && memcmp(ram + line, READY_CODES, sizeof(READY_CODES)) == 0;
}

int main(int argc, char **argv)
{
    host::TheShutdown.SetHook(quit_program);
    host::TheAutostart.SetFileCheck(DriveProblem);
    host::TheTypist.SetReadyProbe(c64_ready);
    return host::LauncherMain(argc, argv, arm9_main, arm7_main, run_monitor);
}
