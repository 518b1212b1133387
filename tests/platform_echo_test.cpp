// The copy of the programs' standard output on the host's standard error in the window: messages
// and errors only, without the diagnostic lines and without the text console's drawing.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/stdout_redirect.h"

namespace {

TEST(EchoTest, DiagnosticLinesAreKnown)
{
    static const struct {
        const char *line;
        bool diagnostic;
    } CASES[] = {
        {.line = "fps 49 - Skip 1", .diagnostic = true},
        {.line = "Loading GAME.D64 ... fps 49 - Skip 1", .diagnostic = true},
        {.line = "Kernal ROM file (/rd/Kernal ROM) not readable, using builtin.", .diagnostic = true},
        {.line = "LoadCPUState", .diagnostic = true},
        {.line = "LoadVICState 0", .diagnostic = true},
        {.line = "Head move 36", .diagnostic = true},
        {.line = "Unable to open snapshot file: OK", .diagnostic = false},
        {.line = "Loading the game", .diagnostic = false},
        {.line = "Unable to initialize media device!", .diagnostic = false},
    };
    for (const auto &c : CASES)
        EXPECT_EQ(host::IsDiagnosticLine(c.line), c.diagnostic) << c.line;
}

TEST(EchoTest, OnlyMessagesReachStandardError)
{
    char path[] = "/tmp/tevro-echo-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    fflush(stderr);
    int saved = dup(2);
    dup2(fd, 2);
    FILE *real_stdout = host::RedirectStdout(host::Echo::Messages);
    printf("fps 50 - Skip 1\n");
    printf("\x1b[6;0H\x1b[0JLoading GAME.D64 ... ");
    printf("%s: %s\n", "Not a Tevro snapshot file", "OK");
    printf("\x1b[4;10HLoad File");
    printf("\x1b[8;2H%s\x1b[K", "GAME.D64");
    fflush(stdout);
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fd);
    stdout = real_stdout;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    // The file browser leaves its last words on the line; a message then follows them.
    EXPECT_EQ(text.str(), "Loading GAME.D64 ... Not a Tevro snapshot file: OK\n");
}

}  // namespace
