// Registers, memory areas and address translation of the platform API.
#include "host/console.h"
#include "nds/access.h"
#include "nds/ipc.h"

using host::TheConsole;

u32 platformRegisterRead(u32 address, unsigned bytes)
{
    return TheConsole.ReadRegister(address, bytes);
}

void platformRegisterWrite(u32 address, u32 value, unsigned bytes)
{
    TheConsole.WriteRegister(address, value, bytes);
}

void *platformArea(u32 address)
{
    return TheConsole.video.Area(address);
}

void *mainMemoryAt(u32 console_address)
{
    // The lower bound is tested first because the unsigned subtraction would wrap below it. The
    // last address accepted is 0x027FFFFF.
    if (console_address < host::AddressMap::FIXED_BASE ||
        console_address - host::AddressMap::FIXED_BASE >= host::AddressMap::FIXED_SIZE)
        return nullptr;
    return TheConsole.memory.Fixed() + (console_address - host::AddressMap::FIXED_BASE);
}

// May add a block to the address map. The result is 0 for a null pointer, zero bytes or a full
// heap range.
u32 consoleAddress(const void *p, u32 bytes)
{
    return TheConsole.memory.Register(p, bytes);
}

void *hostPointer(u32 console_address)
{
    u32 available;
    // Gives nullptr when the address lies in no registered block and outside the fixed area.
    return TheConsole.memory.HostRange(console_address, &available);
}
