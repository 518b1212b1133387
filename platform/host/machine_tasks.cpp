// The queue of front-end work for the machine.
#include "host/machine_tasks.h"

namespace host {

MachineTasks TheMachineTasks;

void MachineTasks::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(mutex);
    tasks.push_back(std::move(task));
    waiting.store(true);
}

void MachineTasks::KeyScan()
{
    if (!waiting.load())
        return;
    std::deque<std::function<void()>> now;
    {
        std::lock_guard<std::mutex> lock(mutex);
        now.swap(tasks);
        waiting.store(false);
    }
    // A task may scan the keys itself (a reset, a mount that reports a problem): it then finds
    // the queue empty
    for (auto &task : now)
        task();
}

}  // namespace host
