// The launcher's --monitor: the main program's machine-code monitor, run on the ARM9's thread
// between two raster lines (asked for from a key scan, which happens inside the video chip's
// line, and entered when the machine starts its next line), with the program's standard output
// on the terminal while it runs. The gate adds single steps and breakpoints, which it runs
// itself from there: "z [count]" steps instructions, "j" steps over a JSR, "w addr" sets a
// breakpoint ("w" lists them), "u [addr]" clears one (or all).
#pragma once

#include <stdio.h>
#include <sys/types.h>

#include <set>
#include <string>

#include "host/probes.h"

namespace host {

class MonitorGate {
public:
    // probes.monitor runs the monitor; terminal is the host's own standard output. The monitor
    // is entered after the next key scan, and again whenever a line waits on standard input.
    void Open(const ProgramProbes &probes, FILE *terminal);
    // Called by scanKeys on the ARM9.
    void KeyScan();

private:
    friend class GateStop;
    enum class Next { Run, Step, StepOver };

    // The monitor's standard input while it runs (a stream cookie).
    static ssize_t read_input(void *gate, char *buffer, size_t size);
    // The hook the machine calls between two lines
    static void enter();
    void visit();
    bool line_waiting();
    bool go_on(Next n, int count);
    Next monitor_once(bool first, int *count);
    bool gate_command(const std::string &line);

    ProgramProbes probes;
    std::string input;           // what the monitor reads next
    Next next = Next::Run;       // set by the command that ends the monitor's visit
    int steps = 1;
    FILE *terminal = nullptr;
    bool pending = false;
    bool input_open = false;
    bool entering = false;     // asked the machine for its next line
    bool running_on = false;   // inside run_until: key scans only note the input
    bool stop_requested = false;
    std::set<u16> breakpoints;
};

extern MonitorGate TheMonitorGate;

}  // namespace host
