#include "host/stdout_redirect.h"

#include <unistd.h>

#include "host/console.h"

namespace host {

static int escape_state;   // 0 text, 1 after ESC, 2 inside "ESC ["

static ssize_t console_write(void *, const char *buffer, size_t size)
{
    TheConsole.text.Write(buffer, size);
    char plain[512];
    size_t n = 0;
    for (size_t i = 0; i < size; i++) {
        char c = buffer[i];
        if (escape_state == 1) {
            escape_state = c == '[' ? 2 : 0;
            continue;
        }
        if (escape_state == 2) {
            if ((c >= '0' && c <= '9') || c == ';')
                continue;
            escape_state = 0;
            continue;
        }
        if (c == '\x1b') {
            escape_state = 1;
            continue;
        }
        plain[n++] = c;
        if (n == sizeof plain) {
            fwrite(plain, 1, n, stderr);
            n = 0;
        }
    }
    fwrite(plain, 1, n, stderr);
    return (ssize_t)size;
}

FILE *RedirectStdout()
{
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
