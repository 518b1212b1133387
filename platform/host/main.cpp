// The executable: the console with the two programs of this system, and what its front ends
// reach of the main program from outside (monitor, stepping, drive LED, joystick port, frame skip).
#include <string.h>

#include "host/autostart.h"
#include "host/launcher.h"
#include "host/shutdown.h"
#include "host/touch_typist.h"

#include "C64.h"
#include "CPUC64.h"
#include "Display.h"
#include "IEC.h"
#include "Prefs.h"
#include "Version.h"

int arm9_main(int argc, char **argv);
int arm7_main();
void SAM(C64 *the_c64);

namespace {

// --monitor: the main program's monitor on its machine, called on the ARM9's thread between two
// raster lines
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

// The gate's stop test as the machine asks it
class ProbeStop final : public StepStop {
public:
    explicit ProbeStop(host::StopTest *t) : test(t) {}
    bool BeforeStep(uint16 pc) override { return test->BeforeInstruction(pc); }
    bool AfterLine() override { return false; }

private:
    host::StopTest *test;
};

bool run_until(host::StopTest *test)
{
    ProbeStop stop(test);
    return TheC64->RunUntil(stop);
}

bool between_lines(void (*hook)())
{
    if (!TheC64)
        return false;
    TheC64->BetweenLines(hook);
    return true;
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
    host::TheTypist.SetReadyProbe(c64_ready);
    host::ProgramProbes probes;
    probes.version = TEVRO_NAME " " TEVRO_VERSION_STRING;
    probes.between_lines = between_lines;
    probes.monitor = run_monitor;
    probes.run_until = run_until;
    probes.pc = cpu_pc;
    probes.peek = cpu_peek;
    probes.drive_led = drive_led;
    probes.joystick_port = joystick_port;
    probes.skip_frames = skip_frames;
    return host::LauncherMain(argc, argv, arm9_main, arm7_main, probes);
}
