// Register and memory-area access on the simulated console: a register macro yields a small
// proxy that forwards every read and write to the simulated hardware, so programs keep the
// console's syntax (REG_X = v; v = REG_X; REG_X |= m;).
#pragma once

#include "nds/types.h"

u32 platformRegisterRead(u32 address, unsigned bytes);
void platformRegisterWrite(u32 address, u32 value, unsigned bytes);
// Host memory behind a console memory area (video memory, palettes).
void *platformArea(u32 address);

template <typename T>
class PlatformRegister {
public:
    explicit constexpr PlatformRegister(u32 address) : address(address) {}

    operator T() const { return (T)platformRegisterRead(address, sizeof(T)); }

    const PlatformRegister &operator=(T value) const
    {
        platformRegisterWrite(address, (u32)value, sizeof(T));
        return *this;
    }
    const PlatformRegister &operator=(const PlatformRegister &other) const
    {
        return *this = (T)other;
    }
    const PlatformRegister &operator|=(T value) const { return *this = (T)(T(*this) | value); }
    const PlatformRegister &operator&=(T value) const { return *this = (T)(T(*this) & value); }
    const PlatformRegister &operator^=(T value) const { return *this = (T)(T(*this) ^ value); }

    // The console address, for the simulated hardware that decodes it.
    constexpr u32 Address() const { return address; }

private:
    u32 address;
};

#define PLATFORM_REG16(a) (PlatformRegister<u16>(a))
#define PLATFORM_REG32(a) (PlatformRegister<u32>(a))
#define PLATFORM_REGS16(a) (PlatformRegister<s16>(a))
#define PLATFORM_REGS32(a) (PlatformRegister<s32>(a))
