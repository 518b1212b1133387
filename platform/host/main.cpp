// The executable: the console with the two programs of this system, and what its front ends
// reach of the main program from outside (monitor, stepping, drive LED, joystick port, frame skip).
#include <string.h>
#include <strings.h>

#include "host/autostart.h"
#include "host/c64_keyboard.h"
#include "host/launcher.h"
#include "host/shutdown.h"
#include "host/touch_typist.h"

#include "C64.h"
#include "CIA.h"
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
    bool feeding = kbd_feedbuf[kbd_feedbuf_pos] != 0;
    return !feeding && line + sizeof(READY_CODES) <= 0x10000 &&
           memcmp(ram + line, READY_CODES, sizeof(READY_CODES)) == 0;
}

// Text for the machine's keyboard feed, which types it into the KERNAL's buffer a character per
// frame: RETURN for a newline, letters as the C64's capitals. Only what fits and has a key.
bool feed_keyboard(const std::string &text)
{
    if (!TheC64 || text.size() >= KBD_FEEDBUF_SIZE)
        return false;
    std::string petscii;
    for (char c : text) {
        if (c == '\n')
            c = '\r';
        else if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        else if (c != '\r' && (c < ' ' || c > '_'))
            return false;
        petscii += c;
    }
    kbd_buf_feed(petscii.c_str());
    return true;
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

void set_joystick_port(int port)
{
    current_joystick = port == 1 ? 0 : 1;
}

// The host keyboard's keys in CIA 1's matrix, through the display's own press and release, so
// that a key held by the touch keyboard or a button as well goes up only once
bool matrix_key(int key, bool down)
{
    if (!TheC64 || !TheC64->TheDisplay)
        return false;
    if (down)
        TheC64->TheDisplay->KeyPress(key, TheC64->TheCIA1->KeyMatrix, TheC64->TheCIA1->RevMatrix);
    else
        TheC64->TheDisplay->KeyRelease(key, TheC64->TheCIA1->KeyMatrix, TheC64->TheCIA1->RevMatrix);
    return true;
}

bool restore_key()
{
    if (!TheC64)
        return false;
    TheC64->NMI();
    return true;
}

// A card path as drive 8 (a snapshot is loaded with its disk instead); why it cannot be, or nullptr
const char *mount(const char *card_path)
{
    if (!TheC64)
        return "cannot be used before the C64 runs";
    size_t len = strlen(card_path);
    char path[256];
    if (len >= sizeof path)
        return "has too long a path";
    strcpy(path, card_path);
    if (len >= 4 && strcasecmp(path + len - 4, ".fss") == 0) {
        TheC64->LoadSnapshotAndDisk(path);
        return nullptr;
    }
    if (const char *problem = DriveProblem(path))
        return problem;
    Prefs prefs(ThePrefs);
    strcpy(prefs.DrivePath[0], path);
    TheC64->NewPrefs(&prefs);
    ThePrefs = prefs;
    return nullptr;
}

// As the console's START button: the KERNAL patched for the settings, nothing left to type
void reset()
{
    if (!TheC64)
        return;
    TheC64->PatchKernal(ThePrefs.FastReset, ThePrefs.Emul1541Proc);
    kbd_buf_feed("");
    TheC64->Reset();
}

bool save_snapshot(const char *card_path)
{
    char path[256];
    if (!TheC64 || strlen(card_path) >= sizeof path)
        return false;
    strcpy(path, card_path);
    return TheC64->SaveSnapshot(path);
}

void apply_settings(const host::MachineSettings &s)
{
    if (!TheC64)
        return;
    Prefs prefs(ThePrefs);
    prefs.Emul1541Proc = s.drive_processor;
    prefs.REUSize = s.reu;
    prefs.SkipFrames = s.skip_frames;
    prefs.LimitSpeed = s.own_limit && ThePrefsOnDisk.LimitSpeed;
    TheC64->NewPrefs(&prefs);
    ThePrefs = prefs;
}

// The machine stands still for the file browser or a button's action, which read the buttons
bool machine_waits()
{
    return TheC64 && TheC64->have_a_break;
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
    host::C64Keyboard::Machine keyboard;
    keyboard.key = matrix_key;
    keyboard.restore = restore_key;
    host::TheC64Keyboard.SetMachine(keyboard);
    host::ProgramProbes probes;
    probes.version = TEVRO_NAME " " TEVRO_VERSION_STRING;
    probes.placeholder_roms = TEVRO_PLACEHOLDER_ROMS;
    probes.between_lines = between_lines;
    probes.monitor = run_monitor;
    probes.run_until = run_until;
    probes.pc = cpu_pc;
    probes.peek = cpu_peek;
    probes.drive_led = drive_led;
    probes.joystick_port = joystick_port;
    probes.set_joystick_port = set_joystick_port;
    probes.machine_waits = machine_waits;
    probes.mount = mount;
    probes.reset = reset;
    probes.save_snapshot = save_snapshot;
    probes.apply_settings = apply_settings;
    probes.feed_keyboard = feed_keyboard;
    probes.skip_frames = skip_frames;
    return host::LauncherMain(argc, argv, arm9_main, arm7_main, probes);
}
