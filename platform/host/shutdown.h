// Ending a run in order: a quit asked for by a front end (window closed, --frames reached) or by
// SIGINT/SIGTERM is handed to the main program at its next key scan on the ARM9, between two
// raster lines, through the hook the executable sets; the front end ends when the program has
// returned (its drives closed, its images written), or after a grace period if it does not.
#pragma once

#include <atomic>

namespace host {

class Shutdown {
public:
    static constexpr int GRACE_MS = 3000;

    // quit asks the main program to end; without it a quit ends the run at once.
    void SetHook(void (*quit)()) { hook = quit; }
    bool HasHook() const { return hook != nullptr; }
    // From any thread or a signal handler; the first status given is kept.
    void Request(int status);
    bool Requested() const { return requested.load(); }
    int Status() const { return status.load(); }
    // True once a request has waited longer than the grace period (host time).
    bool Overdue() const;
    // SIGINT and SIGTERM request the quit with status 0.
    void CatchSignals();
    // Called by scanKeys on the ARM9.
    void KeyScan();

private:
    void (*hook)() = nullptr;
    std::atomic<bool> requested{false};
    std::atomic<bool> handed_over{false};
    std::atomic<int> status{0};
    std::atomic<long long> requested_ms{0};
};

extern Shutdown TheShutdown;

}  // namespace host
