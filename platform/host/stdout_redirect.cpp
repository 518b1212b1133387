// Standard output of the programs copied to the text console and the host's standard error.
#include "host/stdout_redirect.h"

#include <string.h>

#include <unistd.h>

#include "host/console.h"

namespace host {

static int escape_state;   // 0 text, 1 after ESC, 2 inside "ESC ["
static Echo echo_mode;
static std::string line;       // Messages: the line so far, since the last escape sequence

bool IsDiagnosticLine(const std::string &l)
{
    static const char *const PREFIXES[] = {"Load", "Head move ", "flags & "};
    for (const char *p : PREFIXES)
        if (l.compare(0, strlen(p), p) == 0 && (p[0] != 'L' || l.find("State") != std::string::npos))
            return true;
    // The frames-per-second line may follow text the browser left on the line
    if (l.find("fps ") != std::string::npos && l.find(" - Skip ") != std::string::npos)
        return true;
    return l.find(" ROM file (") != std::string::npos && l.find("using builtin") != std::string::npos;
}

static void echo(char c)
{
    if (echo_mode == Echo::All) {
        fputc(c, stderr);
        return;
    }
    if (c != '\n') {
        line += c;
        return;
    }
    if (!IsDiagnosticLine(line))
        fprintf(stderr, "%s\n", line.c_str());
    line.clear();
}

static ssize_t console_write(void *, const char *buffer, size_t size)
{
    TheConsole.text.Write(buffer, size);
    for (size_t i = 0; i < size; i++) {
        char c = buffer[i];
        if (escape_state == 1) {
            escape_state = c == '[' ? 2 : 0;
            continue;
        }
        if (escape_state == 2) {
            if ((c >= '0' && c <= '9') || c == ';')
                continue;
            // What came before a cursor move or a clear was drawing on the text console
            escape_state = 0;
            line.clear();
            continue;
        }
        if (c == '\x1b') {
            escape_state = 1;
            continue;
        }
        echo(c);
    }
    fflush(stderr);
    return (ssize_t)size;
}

FILE *RedirectStdout(Echo echo)
{
    echo_mode = echo;
    // Line-buffered, so that the copy is written a line at a time
    setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
    fflush(stdout);
    int fd = dup(STDOUT_FILENO);
    FILE *original = fd >= 0 ? fdopen(fd, "w") : nullptr;
    cookie_io_functions_t functions = {};
    functions.write = console_write;
    FILE *console = fopencookie(nullptr, "w", functions);
    if (console) {
        setvbuf(console, nullptr, _IONBF, 0);
        stdout = console;
    }
    return original ? original : stderr;
}

}  // namespace host
