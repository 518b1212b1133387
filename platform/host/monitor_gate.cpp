// Entering the machine-code monitor from a key scan of the main program.
#include "host/monitor_gate.h"

#include <poll.h>
#include <unistd.h>

#include "host/console.h"

namespace host {

MonitorGate TheMonitorGate;

void MonitorGate::Open(void (*m)(), FILE *t)
{
    monitor = m;
    terminal = t;
    pending = true;
    input_open = true;
    // Unbuffered, so that a waiting line is seen by poll and not held in the stream's buffer
    setvbuf(stdin, nullptr, _IONBF, 0);
}

void MonitorGate::KeyScan()
{
    if (!monitor)
        return;
    if (!pending) {
        if (!input_open)
            return;
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            return;
        // Readable may mean the end of the input, which ends the offer
        int c = fgetc(stdin);
        if (c == EOF) {
            input_open = false;
            return;
        }
        ungetc(c, stdin);
    }
    pending = false;
    FILE *console = stdout;
    stdout = terminal;
    // The console stands still while the monitor has the machine
    TheConsole.Freeze();
    monitor();
    TheConsole.Thaw();
    fflush(stdout);
    stdout = console;
    if (feof(stdin))
        input_open = false;
}

}  // namespace host
