// The host keyboard as the C64's own: host keys held and released become C64 keys held and
// released in the machine's keyboard matrix, several at once, in the order they happened, each
// key held and let go for at least a few key scans so that the KERNAL's keyboard scan sees it.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>

namespace host {

// C64 key numbers (matrix row x 8 + column) that the window's key map names.
namespace c64key {
constexpr int INST_DEL = 0, RETURN = 1, CRSR_RIGHT = 2, F7 = 3, F1 = 4, F3 = 5, F5 = 6, CRSR_DOWN = 7;
constexpr int LEFT_SHIFT = 15, RIGHT_SHIFT = 52, CLR_HOME = 51, CTRL = 58, COMMODORE = 61, SPACE = 60,
              RUN_STOP = 63;
// Not in the matrix: the key pulls the processor's NMI line when it goes down.
constexpr int RESTORE = 64;
constexpr int COUNT = 65;
}  // namespace c64key

class C64Keyboard {
public:
    // Key scans (10 ms of C64 time each) a pressed key stays down at least: two scans of the
    // KERNAL, which scans the keyboard 60 times per second.
    static constexpr unsigned HOLD_SCANS = 4;

    // What the keyboard does to the machine, on the ARM9's thread: a matrix key down or up, and
    // the NMI of RESTORE. Each answers false while there is no machine (the change is dropped).
    struct Machine {
        bool (*key)(int key, bool down) = nullptr;
        bool (*restore)() = nullptr;
    };
    void SetMachine(const Machine &m) { machine = m; }

    // Any thread. A C64 key held by several host keys goes up when the last of them does.
    void Press(int key);
    void Release(int key);
    // Lets go of every key held (the window lost the focus).
    void ReleaseAll();

    // ARM9's thread, at each key scan: hands what happened since to the machine.
    void KeyScan();

private:
    struct Change {
        int key;
        bool down;
    };
    std::mutex mutex;
    std::deque<Change> changes;
    std::atomic<bool> quiet{true};   // no change waits: a key scan need not lock
    int holders[c64key::COUNT] = {};
    unsigned long changed_at[c64key::COUNT] = {};
    unsigned long scans = C64Keyboard::HOLD_SCANS;
    Machine machine;
};

extern C64Keyboard TheC64Keyboard;

}  // namespace host
