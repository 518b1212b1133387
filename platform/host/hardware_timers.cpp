/*
 * Computes timer counts and overflow times directly from the cycle clock, without stepping through
 * ticks. All formulas start at the shared base time, for which each timer's counter and phase are
 * stored. ticks and overflows turn a cycle into a count, time_for_ticks and time_for_overflows
 * turn a count back into a cycle, and a cascaded timer asks the one below. Writes call rebase
 * first, so the old settings cover the time before them.
 */
#include "host/hardware_timers.h"

#include "nds/interrupts.h"
#include "nds/timers.h"

namespace host {

static const u64 PRESCALE[4] = {1, 64, 256, 1024};

static u64 saturating_mul(u64 a, u64 b)
{
    unsigned __int128 r = (unsigned __int128)a * b;
    // The cap equals NEVER, so a time too large to hold reads as no overflow at all.
    return r > ~(u64)0 ? ~(u64)0 : (u64)r;
}

static u64 saturating_add(u64 a, u64 b)
{
    return a + b < a ? ~(u64)0 : a + b;
}

void HardwareTimers::Reset()
{
    for (Timer &t : timer)
        t = Timer();
    base = 0;
}

bool HardwareTimers::enabled(int n) const
{
    return timer[n].control & TIMER_ENABLE;
}

bool HardwareTimers::cascaded(int n) const
{
    return n > 0 && (timer[n].control & TIMER_CASCADE);
}

u64 HardwareTimers::prescale(int n) const
{
    return PRESCALE[timer[n].control & 3];
}

// Input ticks received since the base time.
u64 HardwareTimers::ticks(int n, u64 t) const
{
    if (!enabled(n) || t <= base)
        return 0;
    if (cascaded(n))
        return overflows(n - 1, t);
    // With prescaler 64 and phase 40, 30 more cycles make 70 / 64 = 1 tick.
    return (t - base + timer[n].phase) / prescale(n);
}

u64 HardwareTimers::overflows(int n, u64 t) const
{
    if (!enabled(n))
        return 0;
    u64 k = ticks(n, t);
    u64 first = 65536 - timer[n].counter;
    if (k < first)
        return 0;
    // The first overflow counts from the stored counter, later ones from reload. Counter 65530 and
    // reload 65526 need 6 ticks, then 10 each: 26 ticks give 3 overflows.
    return 1 + (k - first) / (65536 - timer[n].reload);
}

u16 HardwareTimers::ReadCounter(int n, u64 now) const
{
    const Timer &tm = timer[n];
    if (!enabled(n))
        return tm.counter;
    u64 k = ticks(n, now);
    u64 first = 65536 - tm.counter;
    if (k < first)
        return (u16)(tm.counter + k);
    return (u16)(tm.reload + (k - first) % (65536 - tm.reload));
}

// Earliest cycle at which the timer has received count ticks since the base.
u64 HardwareTimers::time_for_ticks(int n, u64 count) const
{
    if (count == 0)
        return base;
    if (!enabled(n))
        return NEVER;
    if (cascaded(n))
        return time_for_overflows(n - 1, count);
    u64 cycles = saturating_mul(count, prescale(n));
    if (cycles == NEVER)
        return NEVER;
    // cycles >= prescale > phase
    return saturating_add(base, cycles - timer[n].phase);
}

u64 HardwareTimers::time_for_overflows(int n, u64 count) const
{
    if (count == 0)
        return base;
    u64 first = 65536 - timer[n].counter;
    u64 needed = saturating_add(first, saturating_mul(count - 1, 65536 - timer[n].reload));
    return needed == NEVER ? NEVER : time_for_ticks(n, needed);
}

u64 HardwareTimers::NextInterrupt(u64 now) const
{
    u64 best = NEVER;
    for (int n = 0; n < COUNT; n++) {
        if (!enabled(n) || !(timer[n].control & TIMER_IRQ_REQ))
            continue;
        // One overflow more than by now, hence strictly later than now.
        u64 t = time_for_overflows(n, overflows(n, now) + 1);
        if (t < best)
            best = t;
    }
    return best;
}

u32 HardwareTimers::InterruptsAt(u64 t) const
{
    u32 bits = 0;
    // At zero, t - 1 below would wrap.
    if (t == 0)
        return 0;
    for (int n = 0; n < COUNT; n++)
        if (enabled(n) && (timer[n].control & TIMER_IRQ_REQ) && overflows(n, t) > overflows(n, t - 1))
            bits |= IRQ_TIMER(n);
    return bits;
}

// Folds the counting so far into the stored counters so that the timers can
// be reprogrammed at now.
void HardwareTimers::rebase(u64 now)
{
    if (now <= base)
        return;
    // Collected first and stored afterwards: a cascaded timer's value depends on the old state of
    // the timer below.
    u16 counters[COUNT];
    u64 phases[COUNT];
    for (int n = 0; n < COUNT; n++) {
        counters[n] = ReadCounter(n, now);
        phases[n] = enabled(n) && !cascaded(n) ? (now - base + timer[n].phase) % prescale(n) : 0;
    }
    for (int n = 0; n < COUNT; n++) {
        timer[n].counter = counters[n];
        timer[n].phase = phases[n];
    }
    base = now;
}

void HardwareTimers::WriteReload(int n, u16 value, u64 now)
{
    rebase(now);
    // A running counter is not touched; the value is used from its next overflow.
    timer[n].reload = value;
}

void HardwareTimers::WriteControl(int n, u16 value, u64 now)
{
    rebase(now);
    Timer &tm = timer[n];
    // Only switching on loads the counter; rewriting control while running keeps the count.
    bool starting = !(tm.control & TIMER_ENABLE) && (value & TIMER_ENABLE);
    tm.control = value & (3 | TIMER_CASCADE | TIMER_IRQ_REQ | TIMER_ENABLE);
    if (starting) {
        tm.counter = tm.reload;
        tm.phase = 0;
    }
}

}  // namespace host
