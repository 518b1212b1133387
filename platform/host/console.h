// The simulated console: two processors (ARM9 and ARM7) with their
// interrupt controllers, timers and display timing, the FIFO between them,
// the ARM7's sound channels, the 2D engines, keys and pen, and the clock.
//
// Clock modes: RealTime follows the host's monotonic clock; Virtual advances
// only when the ARM9 scans the keys (10 ms), waits (platformBusyWait, its
// vertical-blank wait, a poll of the line counter) or a test advances it.
//
// The processors run in lockstep: only one of them runs at any time. The
// ARM9 enters the console at every platform call; whenever the clock passes
// an event (display line, timer overflow, frame boundary) the event is
// applied at its own time, the ARM7 handles its pending interrupts, and then
// the ARM9 takes its own. The ARM7's handlers always run on the ARM9's
// thread, which acts as the ARM7 while they run. With threads (the launcher)
// the ARM7 program's start runs on a thread of its own, the ARM9's waiting;
// at its first vertical-blank wait that thread stops for good (the program's
// main loop only waits, its work is in its handlers) and the ARM9 starts.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "host/address_map.h"
#include "host/clock.h"
#include "host/hardware_timers.h"
#include "host/ipc_fifo.h"
#include "common/key_scanner.h"
#include "host/sound_mixer.h"
#include "common/text_console.h"
#include "host/video_engines.h"
#include "nds/interrupts.h"

namespace host {

enum Cpu { ARM9 = 0, ARM7 = 1 };
enum class ClockMode { Virtual, RealTime };
enum class Screen { Top, Bottom };

// Called on the ARM9's side whenever the clock passes the end of a C64 frame
// (Console::FrameEndNs); frame counts from 1.
class FrameListener {
public:
    virtual ~FrameListener() = default;
    virtual void Frame(u64 frame) = 0;
};

// What a front end sees of the screens, called on the ARM9's side.
class ScreenListener {
public:
    virtual ~ScreenListener() = default;
    // A DMA copy has just put a picture into the main engine's background memory: the
    // main program has shown a new C64 frame.
    virtual void BitmapShown() = 0;
    // The screens start their vertical blank.
    virtual void VBlank() = 0;
};

class Console {
public:
    // One PAL C64 frame: 19,656 cycles of 985,248 Hz, 273 / 13,684 s (rounded down here;
    // frame n ends at FrameEndNs(n)). The machine scans the keys twice per frame.
    static constexpr u64 FRAME_NS = 19950306;
    static u64 FrameEndNs(u64 n) { return (u64)((unsigned __int128)n * 273000000000u / 13684); }
    static u64 ScanEndNs(u64 n) { return (u64)((unsigned __int128)n * 273000000000u / (2 * 13684)); }

    // Power-on state, no program threads; the calling thread acts as the ARM9.
    void Reset(ClockMode mode);

    // Starts both programs: the ARM7's on a thread of its own, then the
    // ARM9's on another. on_exit receives the ARM9 program's result.
    void StartPrograms(int (*arm9)(int, char **), int argc, char **argv, int (*arm7)(),
                       void (*on_exit)(int));

    // Processor the calling thread acts as (thread-local).
    static Cpu Current();
    static void SelectCpu(Cpu cpu);

    // Clock
    u64 Now() const { return now; }
    u64 NowNanoseconds() const;
    // Advances the virtual clock by ns, handling every event on the way.
    void Advance(u64 ns);
    // Dispatches the pending interrupts of a processor now.
    u32 Deliver(Cpu cpu);

    // Entry of a program into the platform layer: clock sync (real time),
    // the ARM7's pending work, then the ARM9's pending interrupts. On virtual
    // time with no interrupt pending on either processor there is nothing to do.
    void Enter()
    {
        if (mode == ClockMode::Virtual && !(pending(ARM9) | pending(ARM7)))
            return;
        enter();
    }
    void ScanKeysTick();
    void BusyWait(u64 ns);
    void WaitForVBlank();

    // Register access of the calling processor.
    u32 ReadRegister(u32 address, unsigned bytes);
    void WriteRegister(u32 address, u32 value, unsigned bytes);

    // Interrupt dispatcher of the calling processor
    void IrqInit();
    void IrqSet(u32 mask, IrqHandler handler);
    void IrqEnable(u32 mask);
    void IrqDisable(u32 mask);

    // Inputs (any thread): held keys as KEY_ bits, pen position on the lower screen.
    void SetButtons(u32 keys) { buttons.store(keys); }
    u32 Buttons() const { return buttons.load(); }
    void SetPen(bool down, int x, int y);
    bool PenDown() const { return (pen.load() >> 16) & 1; }
    int PenX() const { return pen.load() & 0xFF; }
    int PenY() const { return (pen.load() >> 8) & 0xFF; }
    u16 KeyInput() const;
    u16 KeyXY() const;

    // Screens
    void RenderScreen(Screen screen, u32 *rgb) const;
    // Whether RenderScreen would show what it showed when saved was last updated (saved: the
    // caller's copy of what the picture is made of, updated when it differs).
    bool SameScreen(Screen screen, std::vector<u8> *saved) const;
    void RenderBitmap(u32 *rgb) const { video.RenderBitmap(rgb); }
    void SetScreenListener(ScreenListener *l) { screen_listener = l; }
    // A DMA copy of the calling processor has written to dest.
    void NoteDma(const void *dest)
    {
        if (!bitmap_copied && video.InMainBackground(dest))
            bitmap_copied = true;
    }
    // The calling processor waits for its DMA: copies into the main engine's background since
    // the last call, if any, have shown a frame (the program copies a frame line by line).
    void DmaDone();
    // Frames the program has shown so far.
    u64 BitmapsShown() const { return bitmaps_shown; }

    // Real time, any thread. Paused: the ARM9 stops at its next key scan until resumed, and the
    // console's clock stands still meanwhile. Warp: the ARM9's busy waits return at once and
    // the pacing is off. Pacing: key scans at least half a C64 frame apart, so the machine,
    // which scans twice per frame, runs at most 50.12 frames per second (the PAL rate)
    // whatever its own limiter does.
    void SetPaused(bool on);
    bool Paused() const { return paused.load(); }
    void SetWarp(bool on) { warp.store(on); }
    bool Warp() const { return warp.load(); }
    void SetPacing(bool on) { pacing = on; }
    // Real time: the pacing for a machine at percent of its speed (100: as the console).
    void SetSpeed(int percent) { speed.store(percent > 0 ? percent : 100); }
    // ARM9, real time: the clock stands still from Freeze to Thaw (a monitor session).
    void Freeze();
    void Thaw();

    void SetFrameListener(FrameListener *l) { listener = l; }
    // The sound output from now on goes to sink (none: nullptr), at rate Hz.
    void SetAudioSink(AudioSink *sink, u32 rate = SoundMixer::OUTPUT_RATE);

    // ARM7 services
    void SetClockIrq(bool on) { clock_irq = on; }
    void WritePowerManagement(int reg, int value);
    int ReadPowerManagement(int reg) const;

    AddressMap memory;
    VideoEngines video;
    SoundMixer sound;
    IpcFifo fifo;
    common::KeyScanner keys;
    common::TextConsole text;

private:
    struct InterruptController {
        u32 ime = 0;
        u32 ie = 0;
        u32 flags = 0;
        IrqHandler handlers[32] = {};
        bool in_handler = false;
    };
    struct CpuState {
        InterruptController irq;
        HardwareTimers timers;
        u16 dispstat = 0;
        u16 powercnt = 0;
    };

    u64 host_cycles() const;
    void advance_to(u64 t);
    u64 next_event() const;
    void fire(u64 t);
    void set_now(u64 t);
    void service();
    void enter();
    u32 pending(Cpu cpu) const { return state[cpu].irq.ie & state[cpu].irq.flags; }
    bool arm7_pending() const;
    void run_arm7();
    [[noreturn]] void arm7_park();
    u32 dispatch(Cpu cpu);
    u16 read_dispstat(Cpu cpu) const;
    void update_clock_bytes();
    void sync_sound_power();
    void sleep_until(std::chrono::steady_clock::time_point deadline);
    void hold_while_paused();
    void pace();
    // The time from the last key scan's end to the next one's (half a C64 frame)
    u64 next_scan_ns();

    ClockMode mode = ClockMode::Virtual;
    u64 now = 0;
    u64 virtual_ns = 0;
    u64 host_start_ns = 0;
    u64 frames = 0;
    u64 scans = 0;
    CpuState state[2];
    u8 power_management[8] = {};
    bool clock_irq = false;
    FrameListener *listener = nullptr;
    ScreenListener *screen_listener = nullptr;
    u64 bitmaps_shown = 0;
    bool bitmap_copied = false;

    std::atomic<bool> paused{false};
    std::atomic<bool> warp{false};
    std::atomic<int> speed{100};
    bool pacing = false;
    u64 pace_deadline_ns = 0;
    u64 frozen_at_ns = 0;
    std::mutex pause_mutex;
    std::condition_variable pause_cv;

    std::atomic<u32> buttons{0};
    std::atomic<u32> pen{0};

    // Hand-over from the ARM7 program's start to the ARM9's.
    bool threaded = false;
    bool arm7_parked = false;
    Cpu turn = ARM9;
    std::mutex baton;
    std::condition_variable baton_cv;
};

extern Console TheConsole;

}  // namespace host
