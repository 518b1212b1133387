// Runs a shell command for a test and collects its exit status and its output (standard
// output and standard error together).
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>

struct RunResult {
    int status;           // exit status, -1 if it did not exit normally
    std::string output;
};

inline RunResult RunCommand(const std::string &command)
{
    RunResult r{ -1, "" };
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        r.output.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
