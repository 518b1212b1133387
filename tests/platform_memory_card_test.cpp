// The memory card: "/rd" path translation with the refusal of every path
// that would leave the mounted directory, and the file calls through it.
#include <errno.h>
#include <limits.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "host/memory_card.h"
#include "fat.h"

using host::TheMemoryCard;

namespace {

// Checks the card through the calls a console program makes, with "/rd" paths, and looks at the
// real files with the host's own functions. SetUp builds a card directory with an "outside"
// directory beside it, configures the card and then mounts it with fatInitDefault. TheMemoryCard
// is one object shared by all tests, so TearDown unmounts it before the tree is deleted. The tests
// then try path translation, refused calls, links, special files, ordinary file work, overlays and
// the unmounted state.
class MemoryCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A directory of its own: other builds may run this test at the same time
        std::string name = ::testing::TempDir() + "memory_card_test.XXXXXX";
        ASSERT_TRUE(mkdtemp(&name[0]));
        base = name;
        // The link's target is relative to the card directory, so card/link leads to the "outside"
        // directory next to it. b.prg is made before a.d64, so creation order differs from name
        // order.
        ASSERT_EQ(system(("mkdir -p " + base + "/card/games " + base + "/outside && " +
                          "echo secret > " + base + "/outside/secret && " +
                          "ln -s ../outside " + base + "/card/link && " +
                          "echo data > " + base + "/card/games/b.prg && echo data > " + base + "/card/games/a.d64")
                             .c_str()),
                  0);
        char resolved[PATH_MAX];
        // Translated paths are compared with root as strings. The temporary directory may itself
        // lie behind a link, so the expected prefix has to be resolved first.
        ASSERT_TRUE(realpath((base + "/card").c_str(), resolved));
        root = resolved;
        TheMemoryCard.Configure(base + "/card");
        ASSERT_TRUE(fatInitDefault());
    }
    void TearDown() override
    {
        TheMemoryCard.Unmount();
        EXPECT_EQ(system(("rm -rf " + base).c_str()), 0);
    }
    std::string base, root;
};

TEST_F(MemoryCardTest, TranslatesCardPathsAndRefusesEverythingOutside)
{
    // error is 0 or an errno value. An empty host stands for the card directory itself, and
    // nullptr means that no host path is expected.
    struct Case {
        const char *cwd;
        const char *path;
        int error;
        const char *host;   // below the card directory
    };
    // EACCES is for paths that start on the card and leave it, ENOENT for those that were never on
    // it. Stepping out is refused even if the path comes back, as in "../rd/x". From /rd/games the
    // first ".." of "../../etc/passwd" reaches /rd and the second leaves it. "/rdx/a" shows that
    // the prefix must end at a whole component, and "new-file" that a name not yet existing is
    // refused because of its parent.
    static const Case CASES[] = {
        {.cwd = "/rd", .path = "/rd/a.prg", .error = 0, .host = "/a.prg"},
        {.cwd = "/rd", .path = "/rd", .error = 0, .host = ""},
        {.cwd = "/rd", .path = "/rd/", .error = 0, .host = ""},
        {.cwd = "/rd", .path = "/rd/./games//b.prg", .error = 0, .host = "/games/b.prg"},
        {.cwd = "/rd", .path = "games/b.prg", .error = 0, .host = "/games/b.prg"},
        {.cwd = "/rd/games", .path = "b.prg", .error = 0, .host = "/games/b.prg"},
        {.cwd = "/rd/games", .path = "../x", .error = 0, .host = "/x"},
        {.cwd = "/rd/games", .path = ".", .error = 0, .host = "/games"},
        {.cwd = "/rd/games", .path = "..", .error = 0, .host = ""},
        {.cwd = "/rd", .path = "..", .error = EACCES, .host = nullptr},
        {.cwd = "/rd", .path = "../rd/x", .error = EACCES, .host = nullptr},
        {.cwd = "/rd/games", .path = "../../etc/passwd", .error = EACCES, .host = nullptr},
        {.cwd = "/rd", .path = "/rd/../outside/secret", .error = EACCES, .host = nullptr},
        {.cwd = "/rd", .path = "/rd/games/../../..", .error = EACCES, .host = nullptr},
        {.cwd = "/rd", .path = "/etc/passwd", .error = ENOENT, .host = nullptr},
        {.cwd = "/rd", .path = "/", .error = ENOENT, .host = nullptr},
        {.cwd = "/rd", .path = "/rdx/a", .error = ENOENT, .host = nullptr},
        {.cwd = "/rd", .path = "", .error = ENOENT, .host = nullptr},
        {.cwd = "/rd", .path = "link/secret", .error = EACCES, .host = nullptr}, // a link inside that leads out
        {.cwd = "/rd", .path = "/rd/link/new-file", .error = EACCES, .host = nullptr},
        {.cwd = "/rd", .path = "/rd/link", .error = EACCES, .host = nullptr},
    };
    for (const Case &c : CASES) {
        // Relative paths start from the card's current directory, so a failed chdir would make the
        // rest of the case meaningless.
        ASSERT_EQ(chdir(c.cwd), 0) << c.cwd;
        std::string host;
        int error = TheMemoryCard.Translate(c.path, &host);
        EXPECT_EQ(error, c.error) << c.cwd << " + " << c.path;
        // A wrong error has already been reported above, and a null host must not be added to a
        // string.
        if (c.host && error == 0) {
            EXPECT_EQ(host, root + c.host) << c.path;
        }
    }
}

TEST_F(MemoryCardTest, RefusedPathsFailInEveryCall)
{
    struct stat st;
    // Cleared so that EACCES below must have been set by this fopen and not by an earlier call.
    errno = 0;
    EXPECT_EQ(fopen("/rd/../outside/secret", "rb"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(fopen("/etc/passwd", "rb"), nullptr);
    EXPECT_EQ(stat("/rd/link/secret", &st), -1);
    EXPECT_EQ(remove("/rd/link/secret"), -1);
    // The source is valid and only the destination leaves the card, so both arguments of rename
    // have to be checked.
    EXPECT_EQ(rename("/rd/games/b.prg", "/rd/../outside/b.prg"), -1);
    EXPECT_EQ(mkdir("/tmp/not-on-the-card", 0755), -1);
    EXPECT_EQ(diropen("/rd/link"), nullptr);
    // The refused chdir must also leave the current directory as it was, which getcwd confirms.
    EXPECT_EQ(chdir(".."), -1);
    char cwd[64];
    EXPECT_STREQ(getcwd(cwd, sizeof cwd), "/rd");
    // The parentheses keep a function-like macro named fopen from expanding, so the host's
    // function opens the real path.
    FILE *f = (fopen)((base + "/outside/secret").c_str(), "rb");
    ASSERT_NE(f, nullptr);   // the file outside is still there
    fclose(f);
}

// Links whose targets do not exist yet: nothing is made through them, not even inside the card;
// a link inside that resolves inside is opened at its target for reading and writing
TEST_F(MemoryCardTest, DanglingLinksLeadNowhere)
{
    // Two links point outside to names that do not exist, one to a missing name inside the card,
    // and the last to an existing file inside.
    ASSERT_EQ(system(("ln -s ../outside/made-by-link " + base + "/card/dangling && " +
                      "ln -s ../outside/no-dir " + base + "/card/dangling-dir && " +
                      "ln -s not-yet " + base + "/card/inside-dangling && " +
                      "ln -s games/b.prg " + base + "/card/inside-link")
                         .c_str()),
              0);
    std::string host;
    EXPECT_EQ(TheMemoryCard.Translate("/rd/dangling", &host), EACCES);
    EXPECT_EQ(TheMemoryCard.Translate("/rd/dangling-dir/file", &host), EACCES);
    EXPECT_EQ(fopen("/rd/dangling", "wb"), nullptr);
    EXPECT_EQ(fopen("/rd/dangling", "ab"), nullptr);
    EXPECT_EQ(fopen("/rd/dangling-dir/file", "wb"), nullptr);
    EXPECT_EQ(fopen("/rd/inside-dangling", "wb"), nullptr);
    EXPECT_EQ(mkdir("/rd/dangling-dir", 0755), -1);
    struct ::stat st;
    // Opening a dangling link for writing normally creates its target. The host's own stat
    // therefore checks that the refused calls left nothing behind, outside or inside.
    EXPECT_NE((::stat)((base + "/outside/made-by-link").c_str(), &st), 0);
    EXPECT_NE((::stat)((base + "/outside/no-dir").c_str(), &st), 0);
    EXPECT_NE((::stat)((base + "/card/not-yet").c_str(), &st), 0);

    FILE *f = fopen("/rd/inside-link", "ab");
    ASSERT_NE(f, nullptr);
    fputs("more\n", f);
    fclose(f);
    // Reading by the target's real name shows that the append reached the file itself: "data\n"
    // and "more\n" are 5 bytes each, hence 10. The buffer starts zeroed and is filled to one byte
    // short at most, so the text stays terminated.
    f = fopen("/rd/games/b.prg", "rb");
    ASSERT_NE(f, nullptr);
    char line[16] = {};
    EXPECT_EQ(fread(line, 1, sizeof line - 1, f), 10u);
    EXPECT_STREQ(line, "data\nmore\n");
    fclose(f);
}

// A named pipe or a directory is not opened as a file: no call blocks on a pipe without a writer
TEST_F(MemoryCardTest, OnlyRegularFilesOpen)
{
    ASSERT_EQ(system(("mkfifo " + base + "/card/pipe").c_str()), 0);
    // Opening a pipe to read waits for a writer and opening it to write waits for a reader, so an
    // open without a check of the file type would hang the test instead of failing it.
    for (const char *mode : {"rb", "wb", "ab", "rb+"}) {
        EXPECT_EQ(fopen("/rd/pipe", mode), nullptr) << mode;
        EXPECT_EQ(fopen("/rd/games", mode), nullptr) << mode;
    }
    struct stat st;
    EXPECT_EQ(stat("/rd/pipe", &st), 0) << "still listed";
}

TEST_F(MemoryCardTest, FileCallsWorkOnTheCard)
{
    FILE *f = fopen("/rd/new.prg", "wb");
    ASSERT_NE(f, nullptr);
    fputs("hello", f);
    fclose(f);
    struct stat st;
    ASSERT_EQ(stat("/rd/new.prg", &st), 0);
    // The size is read after fclose, because buffered text need not have reached the file before
    // that.
    EXPECT_EQ(st.st_size, 5);
    ASSERT_EQ(chdir("games"), 0);
    char cwd[64];
    EXPECT_STREQ(getcwd(cwd, sizeof cwd), "/rd/games");
    // "/rd/games" needs 10 bytes with its terminator, so a buffer of 4 must be refused rather than
    // cut short.
    EXPECT_EQ(getcwd(cwd, 4), nullptr);
    EXPECT_EQ(chdir("b.prg"), -1);   // not a directory
    // Both names are relative to /rd/games: /rd/new.prg moves to /rd/games/c.prg.
    ASSERT_EQ(rename("../new.prg", "c.prg"), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);

    DIR_ITER *dir = diropen(".");
    ASSERT_NE(dir, nullptr);
    char name[256];
    std::vector<std::string> names;
    std::set<std::string> directories;
    while (dirnext(dir, name, &st) == 0) {
        names.push_back(name);
        if (S_ISDIR(st.st_mode))
            directories.insert(name);
    }
    EXPECT_EQ(dirclose(dir), 0);
    // The vector also fixes the order: "." and ".." first, then the names sorted.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.d64", "b.prg", "c.prg", "sub"}));
    EXPECT_EQ(directories, (std::set<std::string>{".", "..", "sub"}));
    EXPECT_EQ(remove("c.prg"), 0);
    EXPECT_NE(stat("/rd/games/c.prg", &st), 0);
}

TEST_F(MemoryCardTest, OverlaysShowHostFilesAtCardPaths)
{
    // echo adds a newline, so "12345" and "prefs" both make files of 6 bytes, the sizes expected
    // below.
    ASSERT_EQ(system(("mkdir -p " + base + "/extra && echo 12345 > " + base + "/extra/p.prg && echo prefs > " +
                      base + "/prefs && ln -s ../outside " + base + "/extra/out").c_str()),
              0);
    TheMemoryCard.AddOverlay("/rd/Tevro.fpr", base + "/prefs");
    TheMemoryCard.AddOverlay("/rd/.autostart", base + "/extra");
    struct stat st;
    ASSERT_EQ(stat("/rd/Tevro.fpr", &st), 0);
    EXPECT_EQ(st.st_size, 6);
    ASSERT_EQ(stat("/rd/.autostart/p.prg", &st), 0);
    EXPECT_EQ(st.st_size, 6);
    EXPECT_EQ(stat("/rd/.autostart/out/secret", &st), -1);   // links out of the overlay are refused too
    // ".." from an overlay directory leads back to the card at /rd, not to the host directory that
    // holds the overlay.
    EXPECT_EQ(stat("/rd/.autostart/../games/b.prg", &st), 0);
    // An overlaid file has nothing below it, so a longer path through it must fail.
    EXPECT_EQ(stat("/rd/Tevro.fpr/x", &st), -1);
}

TEST_F(MemoryCardTest, NothingWorksBeforeTheCardIsMounted)
{
    // The file still exists on the host, so a null result comes from the unmounting alone.
    TheMemoryCard.Unmount();
    EXPECT_EQ(fopen("/rd/games/b.prg", "rb"), nullptr);
    // A missing directory shows up when mounting. TearDown then calls Unmount with nothing
    // mounted, which Unmount has to accept.
    TheMemoryCard.Configure(base + "/missing");
    EXPECT_FALSE(fatInitDefault());
}

}  // namespace
