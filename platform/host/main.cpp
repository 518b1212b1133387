// The executable: the console with the two programs of this system, and what its front ends
// reach of the main program from outside (monitor, stepping, drive LED, joystick port, frame skip).
#include <string.h>

#include "host/autostart.h"
#include "host/launcher.h"
#include "host/shutdown.h"
#include "host/touch_typist.h"

#include "C64.h"
#include "CIA.h"
#include "CPU1541.h"
#include "CPUC64.h"
#include "Cartridge.h"
#include "Display.h"
#include "IEC.h"
#include "Prefs.h"
#include "SID.h"
#include "VIC.h"
#include "Version.h"

int arm9_main(int argc, char **argv);
int arm7_main();
void SAM(C64 *the_c64);

namespace {

// --monitor: the main program's monitor on its machine, called on the ARM9's thread
void run_monitor()
{
    if (TheC64)
        SAM(TheC64);
}

// A quit, handed over between two raster lines: the machine leaves its line loop, and the main
// program deletes it, which closes the drives and writes their images back
void quit_program()
{
    if (TheC64)
        TheC64->quit_thyself = true;
}

// The C64 waits for a command: the screen editor's cursor at the start of the row below
// "READY." and no key waiting (KERNAL variables: cursor row $D6, column $D3, keys in the
// buffer $C6, screen page $0288). Read on the ARM9's thread between two frames.
bool c64_ready()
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

u16 cpu_pc()
{
    MOS6510State s;
    TheC64->TheCPU->GetState(&s);
    return s.pc;
}

u8 cpu_peek(u16 address)
{
    return TheC64->TheCPU->ExtReadByte(address);
}

// The raster line the stepping stands in: what is left of the two processors' budgets.
struct SteppedLine {
    bool open = false;
    int cycles = 0, cycles_1541 = 0;
    bool interleaved = false;
} line;

// The machine's line loop, taken one instruction of the 6510 at a time so that the test can stop
// it before any of them: the same chips in the same order, with the same budgets, as the
// machine's own emulate_line. The 6510 takes pending interrupts before each instruction here.
void run_until(host::StopTest *test)
{
    C64 *c = TheC64;
    for (;;) {
        if (!line.open) {
            line.cycles = c->TheVIC->EmulateLine();
            c->TheSID->EmulateLine();
            c->TheCIA1->EmulateLine(ThePrefs.CIACycles);
            c->TheCIA2->EmulateLine(ThePrefs.CIACycles);
            line.cycles_1541 = ThePrefs.FloppyCycles;
            line.interleaved = false;
            if (ThePrefs.Emul1541Proc) {
                c->TheCPU1541->CountVIATimers(line.cycles_1541);
                line.interleaved = !c->TheCPU1541->Idle;
            }
            line.open = true;
        }
        // The processor with more budget left runs the next instruction, the drive on a tie
        while (line.cycles >= 0 || (line.interleaved && line.cycles_1541 >= 0)) {
            if (line.interleaved && line.cycles <= line.cycles_1541) {
                line.cycles_1541 -= c->TheCPU1541->EmulateLine(1);
                continue;
            }
            if (test->BeforeInstruction(cpu_pc()))
                return;
            line.cycles -= c->TheCPU->EmulateLine(1);
        }
        line.open = false;
        if (test->AfterLine())
            return;
    }
}

void every_other_frame(bool on)
{
    static int saved = 1;
    if (on) {
        saved = ThePrefs.SkipFrames;
        ThePrefs.SkipFrames = 2;
    } else {
        ThePrefs.SkipFrames = saved;
    }
}

host::DriveLed drive_led()
{
    if (!TheC64 || !TheC64->TheDisplay)
        return host::DriveLed::Off;
    switch (TheC64->TheDisplay->led_state[0]) {
    case DRVLED_ON: return host::DriveLed::On;
    case DRVLED_ERROR: return host::DriveLed::Error;
    }
    return host::DriveLed::Off;
}

int joystick_port()
{
    return current_joystick + 1;
}

int skip_frames()
{
    return ThePrefs.SkipFrames > 0 ? ThePrefs.SkipFrames : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    host::TheShutdown.SetHook(quit_program);
    host::TheAutostart.SetFileCheck(DriveProblem);
    host::TheAutostart.SetCartridgeCheck(Cartridge::Problem);
    host::TheTypist.SetReadyProbe(c64_ready);
    host::ProgramProbes probes;
    probes.version = TEVRO_NAME " " TEVRO_VERSION_STRING;
    probes.monitor = run_monitor;
    probes.run_until = run_until;
    probes.every_other_frame = every_other_frame;
    probes.pc = cpu_pc;
    probes.peek = cpu_peek;
    probes.drive_led = drive_led;
    probes.joystick_port = joystick_port;
    probes.skip_frames = skip_frames;
    return host::LauncherMain(argc, argv, arm9_main, arm7_main, probes);
}
