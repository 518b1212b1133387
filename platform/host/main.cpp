// The executable: the console with the two programs of this system, and what its front ends
// read of the main program from outside (monitor, drive LED, joystick port, frame skip).
#include "host/launcher.h"

#include "C64.h"
#include "Display.h"
#include "IEC.h"
#include "Prefs.h"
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
    host::ProgramProbes probes;
    probes.version = TEVRO_NAME " " TEVRO_VERSION_STRING;
    probes.monitor = run_monitor;
    probes.drive_led = drive_led;
    probes.joystick_port = joystick_port;
    probes.skip_frames = skip_frames;
    return host::LauncherMain(argc, argv, arm9_main, arm7_main, probes);
}
