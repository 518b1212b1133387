// The launcher's --monitor: the main program's machine-code monitor, run on the ARM9's thread
// inside a key scan (the machine scans the keys between two raster lines, in its end-of-frame
// work), with the program's standard output on the terminal while it runs.
#pragma once

#include <stdio.h>

namespace host {

class MonitorGate {
public:
    // monitor runs the monitor on the machine; terminal is the host's own standard output. The
    // monitor is entered at the next key scan, and again whenever a line waits on standard input.
    void Open(void (*monitor)(), FILE *terminal);
    // Called by scanKeys on the ARM9.
    void KeyScan();

private:
    void (*monitor)() = nullptr;
    FILE *terminal = nullptr;
    bool pending = false;
    bool input_open = false;
};

extern MonitorGate TheMonitorGate;

}  // namespace host
