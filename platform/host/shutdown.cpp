// Ending a run in order: the quit request and its hand-over to the main program.
#include "host/shutdown.h"

#include <signal.h>
#include <time.h>

namespace host {

Shutdown TheShutdown;

// Monotonic time, so that setting the wall clock neither stretches nor cuts the grace period.
static long long monotonic_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void Shutdown::Request(int s)
{
    bool expected = false;
    // The exchange succeeds for one caller only, so a repeated request leaves the first status and
    // the start of the grace period alone.
    if (!requested.compare_exchange_strong(expected, true))
        return;
    status.store(s);
    requested_ms.store(monotonic_ms());
}

bool Shutdown::Overdue() const
{
    return requested.load() && monotonic_ms() - requested_ms.load() > GRACE_MS;
}

static void on_signal(int)
{
    TheShutdown.Request(0);
}

void Shutdown::CatchSignals()
{
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void Shutdown::KeyScan()
{
    // The exchange lets the hook run once, however many key scans follow.
    if (hook && requested.load() && !handed_over.exchange(true))
        hook();
}

}  // namespace host
