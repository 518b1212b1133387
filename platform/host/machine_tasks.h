// Work that a front end hands to the main program's machine: queued on any thread, run on the
// ARM9's thread at its next key scan, between two raster lines, where the machine's own buttons
// change settings, mount disks and reset it.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace host {

class MachineTasks {
public:
    // Any thread.
    void Post(std::function<void()> task);
    // ARM9's thread, at each key scan: runs what was posted, in order.
    void KeyScan();

private:
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    std::atomic<bool> waiting{false};   // a task was posted: the key scan locks only then
};

extern MachineTasks TheMachineTasks;

}  // namespace host
