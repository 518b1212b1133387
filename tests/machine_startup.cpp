// Start-up: ROM images from the memory card with the linked-in fall-back, and the argument hook.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "harness.h"
#include "main.h"

namespace {

// Each test starts with a reset console and a card directory on the host: what a test puts there
// appears to the code under /rd.
class StartupTest : public ::testing::Test {
protected:
	void SetUp() override { ResetConsole(); }
	TestCard card;
};

TEST_F(StartupTest, RomFilesAndFallBack)
{
	const uint8 builtin[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
	// The sizes sit around the 16 bytes asked for: 15 is one too few, 16 just fits, and 20 shows
	// that a longer file still counts.
	struct Case {
		const char *name;
		std::string contents;
		bool expect_builtin;
	} const cases[] = {
		{ .name = "missing", .contents = "", .expect_builtin = true },
		{ .name = "short", .contents = std::string(15, 'a'), .expect_builtin = true },
		{ .name = "exact", .contents = std::string(16, 'b'), .expect_builtin = false },
		{ .name = "long", .contents = std::string(16, 'c') + "tail", .expect_builtin = false },
		{ .name = "pipe", .contents = "", .expect_builtin = true }, // a named pipe, which nothing writes to
	};
	for (const Case &c : cases) {
		// A plain open of a pipe for reading waits for a writer, so a loader that opened it that
		// way would hang here instead of falling back.
		if (strcmp(c.name, "pipe") == 0)
			ASSERT_EQ(mkfifo((card.host_dir() + "/pipe").c_str(), 0644), 0);
		else if (strcmp(c.name, "missing") != 0)
			card.WriteFile(c.name, c.contents);
		uint8 where[16];
		// 0xee occurs in neither source, so a byte that load_rom leaves unwritten fails the
		// comparison below.
		memset(where, 0xee, sizeof(where));
		std::string path = std::string("/rd/") + c.name;
		testing::internal::CaptureStdout();
		load_rom("Test", path.c_str(), where, sizeof(where), builtin);
		std::string out = testing::internal::GetCapturedStdout();
		if (c.expect_builtin) {
			EXPECT_EQ(out, "Test ROM file (" + path + ") not readable, using builtin.\n") << c.name;
			EXPECT_EQ(memcmp(where, builtin, sizeof(where)), 0) << c.name;
		} else {
			EXPECT_EQ(out, "") << c.name;
			EXPECT_EQ(std::string(reinterpret_cast<char *>(where), 16), c.contents.substr(0, 16)) << c.name;
		}
	}
}

TEST_F(StartupTest, ArgumentNamesThePreferencesFile)
{
	strcpy(Tevro::prefs_path, "/rd/Tevro.fpr");
	Tevro app;
	char prog[] = "tevro", one[] = "/rd/other.fpr", two[] = "x";
	char *argv1[] = { prog };
	app.ArgvReceived(1, argv1);
	EXPECT_STREQ(Tevro::prefs_path, "/rd/Tevro.fpr");
	// Three arguments leave the path alone just as one does; a name counts when it is the single
	// argument after the program.
	char *argv3[] = { prog, one, two };
	app.ArgvReceived(3, argv3);
	EXPECT_STREQ(Tevro::prefs_path, "/rd/Tevro.fpr");
	char *argv2[] = { prog, one };
	app.ArgvReceived(2, argv2);
	EXPECT_STREQ(Tevro::prefs_path, "/rd/other.fpr");

	// Of the 300 characters 255 are kept and the other 45 dropped.
	std::string long_arg(300, 'x');
	char *argvl[] = { prog, &long_arg[0] };
	app.ArgvReceived(2, argvl);
	EXPECT_EQ(strlen(Tevro::prefs_path), 255u);
}

} // namespace
