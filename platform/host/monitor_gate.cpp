// Entering the machine-code monitor from a key scan of the main program; steps and breakpoints.
#include "host/monitor_gate.h"

#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "host/console.h"

namespace host {

MonitorGate TheMonitorGate;

// The real standard input, while the monitor reads the filtered one.
static FILE *stdin_of_terminal;

namespace {

// The monitor's output on a second entry: its greeting is left out, from the register display on
// everything goes to the terminal.
struct GreetingFilter {
    FILE *terminal;
    bool through;
    std::string line;
};

ssize_t greeting_write(void *cookie, const char *buffer, size_t size)
{
    GreetingFilter *f = (GreetingFilter *)cookie;
    if (f->through) {
        size_t n = fwrite(buffer, 1, size, f->terminal);
        fflush(f->terminal);
        return (ssize_t)n;
    }
    for (size_t i = 0; i < size && !f->through; i++) {
        f->line += buffer[i];
        if (f->line.compare(0, 4, " PC ") == 0) {
            f->through = true;
            fputs(f->line.c_str(), f->terminal);
            fwrite(buffer + i + 1, 1, size - i - 1, f->terminal);
        } else if (buffer[i] == '\n') {
            f->line.clear();
        }
    }
    return (ssize_t)size;
}

bool parse_address(const char *text, u16 *address)
{
    while (*text == ' ')
        text++;
    char *end;
    unsigned long v = strtoul(text, &end, 16);
    if (end == text || v > 0xFFFF)
        return false;
    while (*end == ' ' || *end == '\n' || *end == '\r')
        end++;
    if (*end)
        return false;
    *address = (u16)v;
    return true;
}

// A step count: a positive decimal number and nothing else
bool parse_count(const char *text, int *count)
{
    while (*text == ' ' || *text == '\t')
        text++;
    char *end;
    long v = strtol(text, &end, 10);
    if (end == text || v <= 0 || v > INT_MAX)
        return false;
    if (strspn(end, " \t\r\n") != strlen(end))
        return false;
    *count = (int)v;
    return true;
}

}  // namespace

// When the machine running on under the gate stops.
class GateStop : public StopTest {
public:
    enum Mode { Steps, Until, Breakpoints };

    GateStop(MonitorGate &g, Mode m, int steps, u16 target) : gate(g), mode(m), left(steps), target(target) {}

    bool BeforeInstruction(u16 pc) override
    {
        bool first = first_instruction;
        first_instruction = false;
        switch (mode) {
        case Steps:
            return left-- <= 0;
        case Until:
            if (pc == target)
                return true;
            break;
        case Breakpoints:
            break;
        }
        if (gate.stop_requested)
            return true;
        if (!first && gate.breakpoints.count(pc)) {
            fprintf(gate.terminal, "*** breakpoint %04x\n", pc);
            return true;
        }
        return false;
    }

private:
    MonitorGate &gate;
    Mode mode;
    int left;
    u16 target;
    bool first_instruction = true;
};

void MonitorGate::Open(const ProgramProbes &p, FILE *t)
{
    probes = p;
    terminal = t;
    pending = true;
    input_open = true;
    // Unbuffered, so that a waiting line is seen by poll and not held in the stream's buffer
    setvbuf(stdin, nullptr, _IONBF, 0);
}

bool MonitorGate::line_waiting()
{
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0)
        return false;
    // Readable may mean the end of the input, which ends the offer
    int c = fgetc(stdin);
    if (c == EOF) {
        input_open = false;
        return false;
    }
    ungetc(c, stdin);
    return true;
}

void MonitorGate::KeyScan()
{
    if (!probes.monitor)
        return;
    if (running_on) {
        // A waiting line stops the machine, and so does the end of the input, after which no
        // one could stop it
        if (input_open && (line_waiting() || !input_open))
            stop_requested = true;
        return;
    }
    if (entering || (!pending && !(input_open && line_waiting())))
        return;
    if (!probes.between_lines(enter))
        return;
    pending = false;
    entering = true;
}

void MonitorGate::enter()
{
    TheMonitorGate.visit();
}

// Between two lines: the monitor, then what it asked for; a line typed ahead enters it again
// before the machine goes on
void MonitorGate::visit()
{
    entering = false;
    bool machine_on;
    do {
        int count;
        Next n = monitor_once(true, &count);
        machine_on = go_on(n, count);
    } while (machine_on && input_open && line_waiting());
}

// One visit of the monitor; what the gate is to do next, from the command that ended it.
MonitorGate::Next MonitorGate::monitor_once(bool first, int *count)
{
    next = Next::Run;
    steps = 1;
    input.clear();
    GreetingFilter out = {terminal, first, ""};
    cookie_io_functions_t in_functions = {}, out_functions = {};
    in_functions.read = read_input;
    out_functions.write = greeting_write;
    FILE *filtered_in = fopencookie(this, "r", in_functions);
    FILE *filtered_out = fopencookie(&out, "w", out_functions);
    setvbuf(filtered_in, nullptr, _IONBF, 0);
    setvbuf(filtered_out, nullptr, _IONBF, 0);
    FILE *console = stdout, *real_in = stdin;
    stdin_of_terminal = stdin;
    stdout = filtered_out;
    stdin = filtered_in;
    // The console stands still while the monitor has the machine
    TheConsole.Freeze();
    probes.monitor();
    TheConsole.Thaw();
    stdout = console;
    stdin = real_in;
    fclose(filtered_in);
    fclose(filtered_out);
    fflush(terminal);
    if (feof(stdin))
        input_open = false;
    *count = steps;
    return next;
}

// Lines of the real standard input, except the gate's own commands, which the gate answers
// (the monitor then reads an empty line); a step ends the monitor's visit with "x".
ssize_t MonitorGate::read_input(void *cookie, char *buffer, size_t size)
{
    MonitorGate *g = (MonitorGate *)cookie;
    if (g->input.empty()) {
        char line[256];
        if (!fgets(line, sizeof line, stdin_of_terminal))
            return 0;
        g->input = line;
        if (g->gate_command(line))
            g->input = g->next == Next::Run ? "\n" : "x\n";
    }
    size_t n = g->input.size() < size ? g->input.size() : size;
    memcpy(buffer, g->input.data(), n);
    g->input.erase(0, n);
    return (ssize_t)n;
}

// The gate's own commands; false for a line that is the monitor's.
bool MonitorGate::gate_command(const std::string &line)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || !probes.run_until)
        return false;
    char c = line[at];
    const char *rest = line.c_str() + at + 1;
    u16 address;
    // "z" and "j" take nothing else, so that the assembler's lines (JSR, JMP) stay the monitor's
    bool blank = strspn(rest, " \t\r\n") == strlen(rest);
    switch (c) {
    case 'z':
        if (!blank && !parse_count(rest, &steps))
            return false;
        if (blank)
            steps = 1;
        next = Next::Step;
        return true;
    case 'j':
        if (!blank)
            return false;
        next = Next::StepOver;
        return true;
    case 'w':
        if (parse_address(rest, &address)) {
            breakpoints.insert(address);
        } else if (strspn(rest, " \r\n") != strlen(rest)) {
            fputs("*** Bad address\n", terminal);
        } else {
            for (u16 b : breakpoints)
                fprintf(terminal, "%04x\n", b);
        }
        break;
    case 'u':
        if (parse_address(rest, &address))
            breakpoints.erase(address);
        else
            breakpoints.clear();
        break;
    default:
        return false;
    }
    return true;
}

// The steps and runs the monitor's commands ask for, each followed by the monitor, until the
// machine may go on by itself (in its own line loop, from where it stands: true) or is to quit.
bool MonitorGate::go_on(Next n, int count)
{
    for (;;) {
        // Without input no one could go on from a breakpoint
        if (!input_open) {
            breakpoints.clear();
            n = Next::Run;
        }
        if (n == Next::Run && breakpoints.empty())
            return true;
        GateStop::Mode mode = GateStop::Breakpoints;
        u16 target = 0;
        if (n == Next::Step) {
            mode = GateStop::Steps;
        } else if (n == Next::StepOver) {
            u16 pc = probes.pc();
            bool jsr = probes.peek(pc) == 0x20;
            mode = jsr ? GateStop::Until : GateStop::Steps;
            target = (u16)(pc + 3);
            count = 1;
        }
        GateStop stop(*this, mode, count, target);
        stop_requested = false;
        running_on = true;
        bool stopped = probes.run_until(&stop);
        running_on = false;
        if (!stopped)
            return false;
        n = monitor_once(false, &count);
    }
}

}  // namespace host
