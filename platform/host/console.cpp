/*
 * Simulates the timing, interrupts and registers that the console's two processors share. The
 * clock counts bus cycles: in real time it follows the host's clock, in virtual time it moves only
 * as far as waits, key scans and line counter polls push it. Each move goes from event to event:
 * the next one is found, sound is rendered up to it, its interrupt flags are raised and the
 * handlers run. Register accesses act for the processor that the calling thread stands for. Reset
 * puts all of this at its starting state and has to come before StartPrograms, which lets the ARM7
 * go first.
 */
#include "host/console.h"

#include <string.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "nds/arm7.h"
#include "nds/input.h"
#include "nds/ipc.h"
#include "nds/registers.h"
#include "nds/sound.h"
#include "nds/timers.h"
#include "nds/video.h"

namespace host {

Console TheConsole;

// Each host thread carries the processor it acts as, and register accesses and the Irq calls pick
// their state by it. Code that switches it for a while has to put it back.
static thread_local Cpu current_cpu = ARM9;

static u64 monotonic_ns()
{
    return (u64)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static u64 next_line_event(u64 now, u64 line, u64 offset)
{
    u64 t = now - now % FRAME_CYCLES + line * LINE_CYCLES + offset;
    return t > now ? t : t + FRAME_CYCLES;
}

// The console address behind a register name.
template <typename T>
static constexpr u32 at(PlatformRegister<T> reg)
{
    return reg.Address();
}

// Each 2D engine's register block: from its REG_DISPCNT on, 0x70 bytes.
static bool is_video_register(u32 address)
{
    const u32 VIDEO_REGISTER_BYTES = 0x70;
    return (address >= at(REG_DISPCNT) && address < at(REG_DISPCNT) + VIDEO_REGISTER_BYTES) ||
           (address >= at(REG_DISPCNT_SUB) && address < at(REG_DISPCNT_SUB) + VIDEO_REGISTER_BYTES);
}

static u32 line_compare(u16 dispstat)
{
    // The compare line has nine bits: the low eight are in the high byte, the ninth is bit 7.
    // 0x0480 gives 0x04 | 0x100 = 260.
    return (dispstat >> 8) | ((dispstat & 0x80) << 1);
}

static u8 bcd(int v)
{
    return (u8)(((v / 10) % 10) << 4 | (v % 10));
}

Cpu Console::Current()
{
    return current_cpu;
}

void Console::SelectCpu(Cpu cpu)
{
    current_cpu = cpu;
}

void Console::Reset(ClockMode m)
{
    mode = m;
    now = 0;
    virtual_ns = 0;
    host_start_ns = monotonic_ns();
    frames = 0;
    scans = 0;
    for (CpuState &s : state) {
        s.irq = InterruptController();
        s.timers.Reset();
        s.dispstat = 0;
        s.powercnt = 0;
    }
    state[ARM9].powercnt = POWER_SWAP_LCDS;
    memset(power_management, 0, sizeof power_management);
    power_management[PM_CONTROL_REG] = 0x0C;   // both backlights on
    clock_irq = false;
    // Listeners do not survive a reset: whoever wants them sets them again afterwards.
    listener = nullptr;
    screen_listener = nullptr;
    bitmaps_shown = 0;
    bitmap_copied = false;
    paused.store(false);
    warp.store(false);
    speed.store(100);
    pacing = false;
    pace_deadline_ns = 0;
    memory.Reset();
    video.Reset();
    sound.Reset(&memory);
    fifo.Reset();
    keys.Reset();
    text.Reset();
    IPC->buttons = 0x007F;   // X, Y released, pen up, hinge open
    buttons.store(0);
    pen.store(0);
    threaded = false;
    arm7_parked = false;
    turn = ARM9;
    SelectCpu(ARM9);
}

u64 Console::host_cycles() const
{
    return CyclesFromNanoseconds(monotonic_ns() - host_start_ns);
}

u64 Console::NowNanoseconds() const
{
    return mode == ClockMode::Virtual ? virtual_ns : NanosecondsFromCycles(now);
}

void Console::StartPrograms(int (*arm9)(int, char **), int argc, char **argv, int (*arm7)(),
                            void (*on_exit)(int))
{
    // The baton makes the start-up sequential: the ARM9 thread waits until the ARM7 program has
    // reached its first wait for a vertical blank (arm7_park) or has returned, so the ARM7's
    // handlers are installed before the ARM9 asks for anything.
    threaded = true;
    turn = ARM7;
    std::thread([this, arm7] {
        SelectCpu(ARM7);
        arm7();
        std::lock_guard<std::mutex> lock(baton);
        turn = ARM9;
        baton_cv.notify_all();
    }).detach();
    std::thread([this, arm9, argc, argv, on_exit] {
        SelectCpu(ARM9);
        {
            std::unique_lock<std::mutex> lock(baton);
            baton_cv.wait(lock, [this] { return turn == ARM9; });
        }
        on_exit(arm9(argc, argv));
    }).detach();
}

// ---- clock and events ----

void Console::set_now(u64 t)
{
    // Sound is rendered before the clock moves, so the cycles up to t are played with the register
    // values that held during them.
    sound.RenderTo(t);
    now = t;
}

u64 Console::next_event() const
{
    // The frame end and the vertical blank count even with no interrupt enabled, because the
    // listeners and the clock bytes depend on them.
    u64 best = CyclesFromNanoseconds(FrameEndNs(frames + 1));
    u64 vblank = next_line_event(now, VISIBLE_LINES, 0);
    if (vblank < best)
        best = vblank;
    for (const CpuState &s : state) {
        if (s.dispstat & DISP_YTRIGGER_IRQ) {
            u32 line = line_compare(s.dispstat);
            // Nine bits can name lines up to 511, but the raster ends at 262; a higher compare
            // line never matches and must not become an event.
            if (line < TOTAL_LINES) {
                u64 t = next_line_event(now, line, 0);
                if (t < best)
                    best = t;
            }
        }
        if (s.dispstat & DISP_HBLANK_IRQ) {
            // For example, at cycle 2000 this line's blank at 1536 has passed, so the event is
            // 1536 + 2130 = 3666.
            u64 t = now - now % LINE_CYCLES + HBLANK_CYCLE;
            if (t <= now)
                t += LINE_CYCLES;
            if (t < best)
                best = t;
        }
        u64 t = s.timers.NextInterrupt(now);
        if (t < best)
            best = t;
    }
    return best;
}

void Console::fire(u64 t)
{
    // The tests below look for exact cycles, so t has to be a time that next_event gave; a time
    // slightly past an event would lose it. Only flags are raised here, the handlers run in the
    // service call that follows.
    u64 in_frame = t % FRAME_CYCLES;
    u64 line = in_frame / LINE_CYCLES;
    u64 offset = in_frame % LINE_CYCLES;
    bool vblank = in_frame == VISIBLE_LINES * LINE_CYCLES;
    // Done before any handler of this vertical blank runs, so that the handler finds the new time.
    if (vblank && clock_irq)
        update_clock_bytes();
    for (CpuState &s : state) {
        if (vblank && (s.dispstat & DISP_VBLANK_IRQ))
            s.irq.flags |= IRQ_VBLANK;
        if ((s.dispstat & DISP_YTRIGGER_IRQ) && offset == 0 && line == line_compare(s.dispstat))
            s.irq.flags |= IRQ_VCOUNT;
        if ((s.dispstat & DISP_HBLANK_IRQ) && offset == HBLANK_CYCLE)
            s.irq.flags |= IRQ_HBLANK;
        s.irq.flags |= s.timers.InterruptsAt(t);
    }
    if (vblank && screen_listener)
        screen_listener->VBlank();
    // This has to be the same expression as in next_event: a different rounding would miss the
    // equality, and the frame would never be counted.
    if (t == CyclesFromNanoseconds(FrameEndNs(frames + 1))) {
        frames++;
        if (listener)
            listener->Frame(frames);
    }
}

void Console::advance_to(u64 target)
{
    for (;;) {
        // Looked up afresh each time round, since the handlers run by service may have changed
        // timers or display interrupts.
        u64 t = next_event();
        if (t > target)
            break;
        set_now(t);
        fire(t);
        service();
    }
    // A target in the past changes nothing: the clock never runs backwards here.
    if (target > now)
        set_now(target);
}

void Console::Advance(u64 ns)
{
    Cpu saved = Current();
    // Acts as the ARM9 because service does nothing for the ARM7, and interrupts falling due on
    // the way would stay untaken.
    SelectCpu(ARM9);
    BusyWait(ns);
    SelectCpu(saved);
}

void Console::enter()
{
    // Only the ARM9's side moves the clock and takes interrupts; an ARM7 handler reaching this
    // through a register access leaves both to its caller.
    if (Current() != ARM9)
        return;
    // A handler takes microseconds on the console: the clock does not catch up inside one, or
    // after a stall (a monitor session) the ARM7 would fill the FIFO with requests that the
    // ARM9, still in its handler, cannot take, and wait for room for ever.
    if (mode == ClockMode::RealTime && !state[ARM9].irq.in_handler)
        advance_to(host_cycles());
    service();
}

void Console::ScanKeysTick()
{
    // A program that does not wait for its copies has shown its frame by the next key scan
    DmaDone();
    // In virtual time a scan lasts exactly its nominal length whatever the host does, so pausing
    // and pacing have no part in it.
    if (mode == ClockMode::Virtual) {
        BusyWait(next_scan_ns());
        return;
    }
    hold_while_paused();
    pace();
    Enter();
}

void Console::SetPaused(bool on)
{
    // The flag changes under the lock so that hold_while_paused cannot test it, miss the
    // notification and then sleep on.
    std::lock_guard<std::mutex> lock(pause_mutex);
    paused.store(on);
    pause_cv.notify_all();
}

void Console::hold_while_paused()
{
    // The usual case costs no lock; the wait below tests the flag again under it.
    if (!paused.load())
        return;
    Freeze();
    std::unique_lock<std::mutex> lock(pause_mutex);
    pause_cv.wait(lock, [this] { return !paused.load(); });
    lock.unlock();
    Thaw();
}

void Console::Freeze()
{
    frozen_at_ns = monotonic_ns();
}

void Console::Thaw()
{
    // Moving both starting points by the time stood still hides the pause: after five seconds
    // frozen, host_cycles goes on from where it was, and pace does not take the five seconds for a
    // delay. Freeze has to come first, as it notes the time used here.
    u64 stood = monotonic_ns() - frozen_at_ns;
    host_start_ns += stood;
    pace_deadline_ns += stood;
}

void Console::pace()
{
    // Behind by more than this, the pacing starts afresh instead of running fast to catch up.
    constexpr u64 SLACK_NS = 60000000;
    u64 t = monotonic_ns();
    // While pacing is off or warp is on, the deadline keeps following the host's clock, so
    // switching back begins from the present moment.
    if (!pacing || warp.load() || pace_deadline_ns + SLACK_NS < t) {
        pace_deadline_ns = t;
        return;
    }
    // The speed is in percent and must not be 0: a scan of 10 ms at 200 moves the deadline by
    // 10000000 * 100 / 200 = 5000000 ns. The deadline grows from its own last value, so a late
    // wake-up is made good by the next scans.
    pace_deadline_ns += next_scan_ns() * 100 / (u64)speed.load();
    if (pace_deadline_ns > t)
        sleep_until(std::chrono::steady_clock::now() + std::chrono::nanoseconds(pace_deadline_ns - t));
}

u64 Console::next_scan_ns()
{
    // Each call counts one scan, so it may be made only once per scan. As differences of end
    // times, the lengths add up without gathering rounding errors.
    scans++;
    return ScanEndNs(scans) - ScanEndNs(scans - 1);
}

void Console::BusyWait(u64 ns)
{
    if (mode == ClockMode::Virtual) {
        // The nanoseconds are the master and the cycles are derived from the total, so many short
        // waits lose nothing to rounding.
        virtual_ns += ns;
        advance_to(CyclesFromNanoseconds(virtual_ns));
        service();
        return;
    }
    // In warp the ARM9 does not sleep at all, it only lets the clock catch up and takes what is
    // due.
    if (warp.load() && Current() == ARM9) {
        Enter();
        return;
    }
    sleep_until(std::chrono::steady_clock::now() + std::chrono::nanoseconds(ns));
}

// Wakes at every event of the clock on the way, so that interrupts are taken during the wait
// when the console would take them (the sound transport answers its refill requests in time).
void Console::sleep_until(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds(0))
            break;
        if (Current() == ARM9) {
            // An event already passed gives a sleep of 0, and Enter then catches up. The
            // conversion to nanoseconds rounds up, so waking does not come a cycle before the
            // event.
            u64 event = next_event(), host = host_cycles();
            auto to_event = std::chrono::nanoseconds(event > host ? NanosecondsFromCycles(event - host) : 0);
            left = std::min<std::chrono::nanoseconds>(left, to_event);
        } else {
            // The ARM7 does not drive the clock, so it looks for no event and just sleeps in short
            // pieces.
            left = std::min<std::chrono::nanoseconds>(left, std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(left);
        Enter();
    }
}

void Console::WaitForVBlank()
{
    // With threads this call does not return for the ARM7; its handlers run on the ARM9's thread
    // from then on.
    if (threaded && Current() == ARM7)
        arm7_park();
    u64 target = next_line_event(now, VISIBLE_LINES, 0);
    if (mode == ClockMode::Virtual) {
        // Without threads an ARM7 wait drives the clock as the ARM9 would.
        Cpu saved = Current();
        SelectCpu(ARM9);
        // Rounded up, so that converting back reaches the target; rounded down, the clock could
        // stop one cycle short and the blank would not fire.
        u64 ns = NanosecondsFromCycles(target);
        if (ns > virtual_ns)
            virtual_ns = ns;
        advance_to(CyclesFromNanoseconds(virtual_ns));
        service();
        SelectCpu(saved);
        return;
    }
    for (;;) {
        u64 h = host_cycles();
        if (h >= target)
            break;
        std::this_thread::sleep_for(std::chrono::nanoseconds(NanosecondsFromCycles(target - h)));
    }
    Enter();
}

// ---- the two processors' turns ----

bool Console::arm7_pending() const
{
    const InterruptController &irq = state[ARM7].irq;
    return (irq.ime & 1) && (irq.ie & irq.flags) && !irq.in_handler;
}

// The ARM7's handlers run on the calling (ARM9's) thread, which acts as the ARM7 meanwhile.
void Console::run_arm7()
{
    // Until the ARM7's own thread has parked, its program is still running there, and its handlers
    // must not run beside it.
    if (!arm7_pending() || (threaded && !arm7_parked))
        return;
    SelectCpu(ARM7);
    dispatch(ARM7);
    SelectCpu(ARM9);
}

// The ARM7 program's main loop does nothing but wait for vertical blanks, all its work is in
// its handlers: its thread stops here for good and the ARM9 starts.
void Console::arm7_park()
{
    std::unique_lock<std::mutex> lock(baton);
    arm7_parked = true;
    turn = ARM9;
    baton_cv.notify_all();
    for (;;)
        baton_cv.wait(lock);
}

void Console::service()
{
    if (Current() != ARM9)
        return;
    // The ARM7 goes first, so that an answer it sends through the FIFO reaches the ARM9 in the
    // same call. A register write inside an ARM9 handler also comes here: the ARM7 may still run,
    // while dispatch(ARM9) declines to nest.
    run_arm7();
    dispatch(ARM9);
}

u32 Console::dispatch(Cpu cpu)
{
    InterruptController &irq = state[cpu].irq;
    u32 done = 0;
    if (irq.in_handler)
        return 0;
    while (irq.ime & 1) {
        u32 pending = irq.ie & irq.flags;
        if (!pending)
            break;
        // Isolates the lowest set bit, which has priority: 0b1100 gives 0b0100, handler 2.
        u32 bit = pending & (~pending + 1);
        // Cleared before the handler runs, so that the same interrupt raised meanwhile stays
        // pending and is taken on the next round. One without a handler is still acknowledged and
        // reported.
        irq.flags &= ~bit;
        done |= bit;
        IrqHandler handler = irq.handlers[__builtin_ctz(bit)];
        u32 saved_ime = irq.ime;
        irq.ime = 0;
        irq.in_handler = true;
        if (handler)
            handler();
        irq.in_handler = false;
        // Whatever the handler wrote to the master enable is overwritten by the value from before
        // it.
        irq.ime = saved_ime;
    }
    return done;
}

u32 Console::Deliver(Cpu cpu)
{
    Cpu saved = Current();
    SelectCpu(cpu);
    u32 done = dispatch(cpu);
    SelectCpu(saved);
    return done;
}

// ---- interrupt dispatcher of the calling processor ----

void Console::IrqInit()
{
    InterruptController &irq = state[Current()].irq;
    // A handler may call this too: losing the mark would let dispatch start a second handler
    // inside the first.
    bool in_handler = irq.in_handler;
    irq = InterruptController();
    irq.in_handler = in_handler;
    irq.ime = 1;
}

void Console::IrqSet(u32 mask, IrqHandler handler)
{
    InterruptController &irq = state[Current()].irq;
    for (int bit = 0; bit < 32; bit++)
        if (mask & BIT(bit))
            irq.handlers[bit] = handler;
}

static u16 dispstat_bits(u32 mask)
{
    u16 bits = 0;
    if (mask & IRQ_VBLANK)
        bits |= DISP_VBLANK_IRQ;
    if (mask & IRQ_HBLANK)
        bits |= DISP_HBLANK_IRQ;
    if (mask & IRQ_VCOUNT)
        bits |= DISP_YTRIGGER_IRQ;
    return bits;
}

void Console::IrqEnable(u32 mask)
{
    CpuState &s = state[Current()];
    // The display raises its interrupts only when its own enable bits are set as well, so both are
    // switched together. A flag that was already waiting is taken at once by the service call.
    s.dispstat |= dispstat_bits(mask);
    s.irq.ie |= mask;
    service();
}

void Console::IrqDisable(u32 mask)
{
    CpuState &s = state[Current()];
    s.dispstat &= ~dispstat_bits(mask);
    s.irq.ie &= ~mask;
}

// ---- registers ----

u16 Console::read_dispstat(Cpu cpu) const
{
    // Bits 0 to 2 are status, worked out below from the clock instead of stored. The last line,
    // 262, no longer counts as vertical blank although it is not visible.
    u16 ds = state[cpu].dispstat & 0xFFB8;
    u64 in_frame = now % FRAME_CYCLES;
    u64 line = in_frame / LINE_CYCLES;
    if (line >= VISIBLE_LINES && line < TOTAL_LINES - 1)
        ds |= DISP_IN_VBLANK;
    if (in_frame % LINE_CYCLES >= HBLANK_CYCLE)
        ds |= DISP_IN_HBLANK;
    if (line == line_compare(ds))
        ds |= DISP_YTRIGGERED;
    return ds;
}

u32 Console::ReadRegister(u32 address, unsigned bytes)
{
    (void)bytes;
    Cpu cpu = Current();
    CpuState &s = state[cpu];
    Enter();
    if (address == at(REG_DISPSTAT))
        return read_dispstat(cpu);
    if (address == at(REG_VCOUNT)) {
        // A poll of the line counter is a busy wait: in virtual time it lasts until the next line.
        if (mode == ClockMode::Virtual && cpu == ARM9) {
            // Without this jump a loop polling for a line would never end, as virtual time stands
            // still between waits.
            u64 ns = NanosecondsFromCycles(now - now % LINE_CYCLES + LINE_CYCLES);
            if (ns > virtual_ns)
                BusyWait(ns - virtual_ns);
        }
        return (u32)((now % FRAME_CYCLES) / LINE_CYCLES);
    }
    if (cpu == ARM9 && is_video_register(address))
        return video.ReadRegister(address);
    if (address >= at(TIMER_DATA(0)) && address < at(TIMER_DATA(4))) {
        // Each timer has four bytes, counter first and control at offset 2: offset 6 is timer 1,
        // control.
        int n = (address - at(TIMER_DATA(0))) / 4;
        return (address & 2) ? s.timers.ReadControl(n) : s.timers.ReadCounter(n, now);
    }
    switch (address) {
    case at(REG_KEYINPUT): return KeyInput();
    case at(REG_KEYXY): return cpu == ARM7 ? KeyXY() : 0;
    case at(REG_IPC_FIFO_CR): return fifo.ReadControl(cpu);
    case at(REG_IPC_FIFO_RX): return fifo.Receive(cpu);
    case at(REG_IME): return s.irq.ime;
    case at(REG_IE): return s.irq.ie;
    case at(REG_IF): return s.irq.flags;
    case at(REG_POWERCNT): return s.powercnt;
    case at(REG_SOUNDCNT): return cpu == ARM7 ? sound.ReadControl() : 0;
    }
    if (cpu == ARM7 && address >= at(SCHANNEL_CR(0)) && address < at(SCHANNEL_CR(16)))
        return sound.ReadChannel((address - at(SCHANNEL_CR(0))) / 16, address & 15, now);
    return 0;
}

void Console::WriteRegister(u32 address, u32 value, unsigned bytes)
{
    Cpu cpu = Current();
    CpuState &s = state[cpu];
    Enter();
    if (address == at(REG_DISPSTAT)) {
        s.dispstat = (u16)(value & 0xFFB8);
    } else if (address == at(REG_VCOUNT)) {
        // line counter: read only here
    } else if (cpu == ARM9 && is_video_register(address)) {
        video.WriteRegister(address, value, bytes);
    } else if (address >= at(TIMER_DATA(0)) && address < at(TIMER_DATA(4))) {
        int n = (address - at(TIMER_DATA(0))) / 4;
        if (address & 2)
            s.timers.WriteControl(n, (u16)value, now);
        else
            s.timers.WriteReload(n, (u16)value, now);
    } else if (address == at(REG_IPC_FIFO_CR) || address == at(REG_IPC_FIFO_TX)) {
        // The FIFO answers with a mask of the sides now due an interrupt, which may be the other
        // processor: a result of 2 flags state[1].
        u32 due = address == at(REG_IPC_FIFO_CR) ? fifo.WriteControl(cpu, (u16)value) : fifo.Send(cpu, value);
        for (int side = 0; side < 2; side++)
            if (due & (1u << side))
                state[side].irq.flags |= IRQ_FIFO_NOT_EMPTY;
    } else if (address == at(REG_IME)) {
        s.irq.ime = value & 1;
    } else if (address == at(REG_IE)) {
        s.irq.ie = value;
    } else if (address == at(REG_IF)) {
        // Writing a 1 acknowledges that interrupt; bits written as 0 stay pending.
        s.irq.flags &= ~value;
    } else if (address == at(REG_POWERCNT)) {
        s.powercnt = (u16)value;
        if (cpu == ARM7)
            sync_sound_power();
    } else if (cpu == ARM7 && address == at(REG_SOUNDCNT)) {
        sound.WriteControl((u16)value, now);
    } else if (cpu == ARM7 && address >= at(SCHANNEL_CR(0)) && address < at(SCHANNEL_CR(16))) {
        sound.WriteChannel((address - at(SCHANNEL_CR(0))) / 16, address & 15, value, bytes, now);
    }
    // A write may have enabled, raised or unmasked an interrupt, so it is taken before the
    // program's next step.
    service();
}

// ---- inputs ----

void Console::SetPen(bool down, int x, int y)
{
    x = x < 0 ? 0 : x > 255 ? 255 : x;
    y = y < 0 ? 0 : y > 191 ? 191 : y;
    // Contact and position share one atomic word, so a reader never pairs a new x with an old y.
    // Pen down at (300, 50) is clamped to 255 and stored as 0x132FF.
    pen.store((down ? 1u << 16 : 0) | (u32)y << 8 | (u32)x);
}

u16 Console::KeyInput() const
{
    return (u16)(~Buttons() & 0x3FF);
}

u16 Console::KeyXY() const
{
    u32 keys = Buttons();
    // The X, Y and pen bits are 0 when active, the lid bit is 1 when closed. Nothing touched gives
    // 0x3C + 3 + 0x40 = 0x7F, the value Reset stores.
    u16 v = 0x3C;
    if (!(keys & KEY_X))
        v |= BIT(0);
    if (!(keys & KEY_Y))
        v |= BIT(1);
    if (!PenDown())
        v |= BIT(6);
    if (keys & KEY_LID)
        v |= BIT(7);
    return v;
}

// ---- screens, sound, ARM7 services ----

void Console::RenderScreen(Screen screen, u32 *rgb) const
{
    u16 power = state[ARM9].powercnt;
    bool main_on_top = power & POWER_SWAP_LCDS;
    // The comparison picks the main engine for the top screen when it is on top, and for the
    // bottom screen when it is not.
    video.Render((screen == Screen::Top) == main_on_top, power, rgb);
}

bool Console::SameScreen(Screen screen, std::vector<u8> *saved) const
{
    u16 power = state[ARM9].powercnt;
    bool main_on_top = power & POWER_SWAP_LCDS;
    return video.SameScreen((screen == Screen::Top) == main_on_top, power, saved);
}

void Console::DmaDone()
{
    if (!bitmap_copied)
        return;
    // Cleared first, so that a copy counts once even though ScanKeysTick calls this again after
    // the program did.
    bitmap_copied = false;
    bitmaps_shown++;
    if (screen_listener)
        screen_listener->BitmapShown();
}

void Console::SetAudioSink(AudioSink *sink, u32 rate)
{
    // What was played so far still goes to the old sink at its old rate.
    sound.RenderTo(now);
    sound.SetSink(sink, rate);
}

void Console::WritePowerManagement(int reg, int value)
{
    if (reg < 0 || reg >= (int)sizeof power_management)
        return;
    power_management[reg] = (u8)value;
    sync_sound_power();
}

int Console::ReadPowerManagement(int reg) const
{
    if (reg < 0 || reg >= (int)sizeof power_management)
        return 0;
    return power_management[reg];
}

void Console::sync_sound_power()
{
    u8 pm = power_management[PM_CONTROL_REG];
    // Three conditions from two registers decide whether sound is heard, so a write to either one
    // has to end up here.
    sound.SetPowered((state[ARM7].powercnt & POWER_SOUND) && (pm & PM_SOUND_AMP) && !(pm & PM_SOUND_MUTE),
                     now);
}

// The clock bytes: host local time in real time; in virtual time a fixed
// start (2000-01-01 00:00:00) plus the virtual clock, so runs repeat exactly.
void Console::update_clock_bytes()
{
    time_t t;
    struct tm tm;
    if (mode == ClockMode::RealTime) {
        t = time(nullptr);
        localtime_r(&t, &tm);
    } else {
        t = (time_t)(946684800 + virtual_ns / 1000000000u);
        gmtime_r(&t, &tm);
    }
    u8 *p = memory.Fixed() + offsetof(TransferRegion, time);
    // The years count from 1900 and the months from 0: 2024 is 124, stored as 0x24. The weekday
    // alone is not BCD, being a single digit.
    p[0] = bcd(tm.tm_year % 100);
    p[1] = bcd(tm.tm_mon + 1);
    p[2] = bcd(tm.tm_mday);
    p[3] = (u8)tm.tm_wday;
    p[4] = bcd(tm.tm_hour);
    p[5] = bcd(tm.tm_min);
    p[6] = bcd(tm.tm_sec);
    p[7] = 0;
}

}  // namespace host
