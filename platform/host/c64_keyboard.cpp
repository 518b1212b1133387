// The host keyboard as the C64's: the queue of key changes between the window and the machine.
#include "host/c64_keyboard.h"

namespace host {

C64Keyboard TheC64Keyboard;

void C64Keyboard::Press(int key)
{
    if (key < 0 || key >= c64key::COUNT)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    if (holders[key]++ == 0)
        changes.push_back(Change{key, true});
    quiet.store(false);
}

void C64Keyboard::Release(int key)
{
    if (key < 0 || key >= c64key::COUNT)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    if (holders[key] > 0 && --holders[key] == 0)
        changes.push_back(Change{key, false});
    quiet.store(false);
}

void C64Keyboard::ReleaseAll()
{
    std::lock_guard<std::mutex> lock(mutex);
    for (int key = 0; key < c64key::COUNT; key++)
        if (holders[key] > 0) {
            holders[key] = 0;
            changes.push_back(Change{key, false});
        }
    quiet.store(false);
}

void C64Keyboard::KeyScan()
{
    scans++;
    if (quiet.load())
        return;
    std::lock_guard<std::mutex> lock(mutex);
    // In order: a change of a key that comes too soon after its last holds back everything
    // after it, so that a quick press and release still comes before the next key, and a key
    // typed twice is seen up in between
    while (!changes.empty()) {
        Change c = changes.front();
        unsigned long since = scans - changed_at[c.key];
        if (since < HOLD_SCANS)
            return;
        changes.pop_front();
        changed_at[c.key] = scans;
        if (c.key == c64key::RESTORE) {
            if (c.down && machine.restore)
                machine.restore();
        } else if (machine.key) {
            machine.key(c.key, c.down);
        }
    }
    quiet.store(true);
}

}  // namespace host
