// Key scanning of the platform API (ARM9).
#include "host/c64_keyboard.h"
#include "host/console.h"
#include "host/machine_tasks.h"
#include "host/monitor_gate.h"
#include "host/shutdown.h"
#include "nds/input.h"
#include "nds/ipc.h"
#include "nds/registers.h"

using host::TheConsole;

void scanKeys(void)
{
    host::TheMonitorGate.KeyScan();
    host::TheShutdown.KeyScan();
    TheConsole.ScanKeysTick();
    host::TheC64Keyboard.KeyScan();
    host::TheMachineTasks.KeyScan();
    u16 xy = IPC->buttons;
    // Pressed keys read as 0 in both sources, hence the inversions; the two low bits of xy land at
    // bits 10 and 11, so xy bit 0 clear gives 0x400.
    u32 keys = (~(u32)REG_KEYINPUT & 0x3FF) | ((~(u32)xy & 3) << 10);
    if (!(xy & BIT(6)))
        keys |= KEY_TOUCH;
    // Set means closed here, so this bit is not inverted.
    if (xy & BIT(7))
        keys |= KEY_LID;
    TheConsole.keys.Scan(keys);
}

u32 keysHeld(void)
{
    TheConsole.Enter();
    return TheConsole.keys.Held();
}

u32 keysDown(void)
{
    TheConsole.Enter();
    return TheConsole.keys.Down();
}

// Hands out the pending repeat once: a second call before the next scan returns 0.
u32 keysDownRepeat(void)
{
    TheConsole.Enter();
    return TheConsole.keys.DownRepeat();
}

u32 keysUp(void)
{
    TheConsole.Enter();
    return TheConsole.keys.Up();
}
