// Timers 0-3 of one processor: 16-bit up-counters with reload, prescaler
// (1, 64, 256, 1024 bus cycles), cascade (count the overflows of the timer
// below) and overflow interrupt. Evaluated lazily from the bus-cycle clock.
#pragma once

#include "nds/types.h"

namespace host {

class HardwareTimers {
public:
    static constexpr int COUNT = 4;
    static constexpr u64 NEVER = ~(u64)0;

    void Reset();

    u16 ReadCounter(int n, u64 now) const;
    u16 ReadControl(int n) const { return timer[n].control; }
    void WriteReload(int n, u16 value, u64 now);
    void WriteControl(int n, u16 value, u64 now);

    // Earliest cycle after now at which a timer with its interrupt enabled overflows.
    u64 NextInterrupt(u64 now) const;
    // Interrupt bits (IRQ_TIMER(n)) of the timers that overflow exactly at cycle t.
    u32 InterruptsAt(u64 t) const;

private:
    struct Timer {
        u16 reload = 0;
        u16 control = 0;
        u16 counter = 0;   // value at the base time
        u64 phase = 0;     // prescaler cycles already counted at the base time
    };

    bool enabled(int n) const;
    bool cascaded(int n) const;
    u64 prescale(int n) const;
    u64 ticks(int n, u64 t) const;
    u64 overflows(int n, u64 t) const;
    u64 time_for_ticks(int n, u64 count) const;
    u64 time_for_overflows(int n, u64 count) const;
    void rebase(u64 now);

    Timer timer[COUNT];
    u64 base = 0;
};

}  // namespace host
