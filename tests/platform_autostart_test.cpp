// Starting a program file from the command line: what the C64 saves on drive 8 outlives the run.
#include <gtest/gtest.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fat.h"
#include "host/autostart.h"
#include "host/memory_card.h"

using host::TheAutostart;
using host::TheMemoryCard;

namespace {

// The program as drive 8, started, as the command line asks for it
bool prepare(const std::string &file, const std::string &rd, std::string *error)
{
    // Attach comes first, and its failure ends the preparation with the reason in error; otherwise
    // Finish decides the result and may fill error itself.
    if (!TheAutostart.Attach(8, file, error))
        return false;
    TheAutostart.Start(file);
    return TheAutostart.Finish(rd, error);
}

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TMPDIR and the card's directory must be set before prepare(), since the tests look for
        // the run's temporary files in base/tmp. The card is mounted last.
        base = ::testing::TempDir() + "autostart_test";
        ASSERT_EQ(system(("rm -rf " + base + " && mkdir -p " + base + "/rd " + base + "/tmp").c_str()), 0);
        // The bytes 01 08 are the load address 0x0801, low byte first. The literal is split
        // because a, b and c are hex digits and would otherwise be read as part of the second
        // escape.
        std::ofstream(base + "/game.prg", std::ios::binary) << "\x01\x08" "abc";
        setenv("TMPDIR", (base + "/tmp").c_str(), 1);
        TheMemoryCard.Configure(base + "/rd");
        std::string error;
        ASSERT_TRUE(prepare(base + "/game.prg", base + "/rd", &error)) << error;
        ASSERT_TRUE(fatInitDefault());
    }
    void TearDown() override
    {
        TheMemoryCard.Unmount();
        unsetenv("TMPDIR");
    }

    // Ends the run; what it said on standard error
    std::string cleanup()
    {
        testing::internal::CaptureStderr();
        TheAutostart.Cleanup();
        return testing::internal::GetCapturedStderr();
    }

    // The list is written beside tmp, not into it, so it does not count itself. If it cannot be
    // opened, n stays -1 and matches no expected count.
    int temporary_entries()
    {
        std::string out = base + "/count";
        system(("ls -A " + base + "/tmp | wc -l > " + out).c_str());
        int n = -1;
        std::ifstream(out) >> n;
        return n;
    }

    void save_on_drive_8(const char *name, const char *text)
    {
        FILE *f = fopen((std::string("/rd/.autostart/") + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
    }

    std::string base;
};

TEST_F(AutostartTest, NothingSavedLeavesNothingBehind)
{
    EXPECT_EQ(cleanup(), "");
    EXPECT_EQ(temporary_entries(), 0);
}

TEST_F(AutostartTest, SavedFilesAreKeptAndNamed)
{
    // The second name is that of the started program itself, so saving over it must be noticed
    // just as a new file is.
    for (const char *name : {"new", "game.prg"}) {
        SCOPED_TRACE(name);
        // cleanup() has ended the first round's run, so the second needs its own. The directory
        // kept by the first is removed beforehand.
        if (strcmp(name, "game.prg") == 0) {
            system(("rm -rf " + base + "/tmp/*").c_str());
            std::string error;
            ASSERT_TRUE(prepare(base + "/game.prg", base + "/rd", &error)) << error;
        }
        save_on_drive_8(name, "saved");
        std::string message = cleanup();
        EXPECT_NE(message.find("saved on drive 8 are kept in " + base + "/tmp/tevro-"), std::string::npos) << message;
        // The path runs to the end of the message; pop_back() takes off the newline behind it.
        std::string dir = message.substr(message.find(base + "/tmp/"));
        dir.pop_back();
        std::ifstream kept(dir + "/" + name);
        std::stringstream text;
        text << kept.rdbuf();
        EXPECT_EQ(text.str(), "saved");
    }
}

// A C64 program is at most a load address and 64 KB: a larger .prg is refused before anything
// is copied, with the reason
TEST_F(AutostartTest, ProgramLargerThanTheC64IsRefusedAtOnce)
{
    // Ends the run that SetUp() began, so that its files do not count below.
    cleanup();
    struct Case {
        long size;
        bool accepted;
    } cases[] = {{.size = 65536 + 2, .accepted = true}, {.size = 65536 + 3, .accepted = false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        std::string file = base + "/big.prg";
        // The first round finds no file, which ENOENT allows. The append then creates it, and
        // truncate() stretches it to the wanted size with zeros.
        ASSERT_EQ(truncate(file.c_str(), 0) == 0 || errno == ENOENT, true);
        std::ofstream(file, std::ios::binary | std::ios::app).close();
        ASSERT_EQ(truncate(file.c_str(), c.size), 0);
        std::string error;
        EXPECT_EQ(prepare(file, base + "/rd", &error), c.accepted) << error;
        if (!c.accepted) {
            EXPECT_NE(error.find("big.prg"), std::string::npos) << error;
            EXPECT_NE(error.find("65538"), std::string::npos) << error;
            EXPECT_EQ(temporary_entries(), 0) << "nothing copied";
        }
        cleanup();
    }
}

}  // namespace
