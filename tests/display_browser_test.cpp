// The file browser on a memory card directory made by the test, driven by button presses frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nds.h>
#include <fat.h>

#include "Display.h"
#include "Prefs.h"
#include "display_fixture.h"
#include "file.h"
#include "keyboard/keyboard.h"

namespace {

std::string console_row(int row)
{
	std::string s;
	for (int c = 0; c < 32; c++) {
		char ch = host::TheConsole.text.CharAt(row, c);
		s += ch ? ch : ' ';
	}
	while (!s.empty() && s.back() == ' ')
		s.pop_back();
	return s;
}

// The listed entries in directory order
std::vector<fileEntry *> entries()
{
	std::vector<fileEntry *> list;
	fileEntry *e = fileList;
	while (e && e->prev)
		e = e->prev;
	for (; e; e = e->next)
		list.push_back(e);
	return list;
}

int scroll_top()
{
	int top = 0;
	for (fileEntry *e = fileList; e && e->prev; e = e->prev)
		top++;
	return top;
}

// Runs the browser; every third C64 frame one step of the script holds buttons for a frame,
// and `check` sees the browser after each step; `watch` sees it every frame. After the
// script SELECT leaves the browser.
class BrowserDriver : public host::FrameListener {
public:
	BrowserDriver(std::vector<u32> script, std::function<void(size_t)> check,
	              std::function<void(size_t)> watch = nullptr)
	    : script(std::move(script)), check(std::move(check)), watch(std::move(watch))
	{
	}

	void Frame(u64) override
	{
		size_t n = frames++;
		if (n > 100000) {
			ADD_FAILURE() << "the browser does not return";
			std::_Exit(1);
		}
		size_t step = n / 3;
		if (watch && step > 0 && step <= script.size())
			watch(step - 1);
		if (n % 3 == 0) {
			if (step > 0 && step <= script.size())
				check(step - 1);
			if (step < script.size())
				host::TheConsole.SetButtons(script[step]);
			else if (step == script.size())
				host::TheConsole.SetButtons(KEY_SELECT);
		} else {
			host::TheConsole.SetButtons(0);
		}
	}

private:
	std::vector<u32> script;
	std::function<void(size_t)> check, watch;
	size_t frames = 0;
};

class BrowserTest : public DisplayTest {
protected:
	// Runs loadFile in `dir` with the script; leaves with SELECT
	void browse(const char *path, std::vector<u32> script, std::function<void(size_t)> check,
	            std::function<void(size_t)> watch = nullptr)
	{
		ASSERT_EQ(chdir(path), 0);
		BrowserDriver driver(std::move(script), std::move(check), std::move(watch));
		host::TheConsole.SetFrameListener(&driver);
		EXPECT_FALSE(loadFile()) << "left without a choice";
		host::TheConsole.SetFrameListener(nullptr);
	}

	// Runs the whole browser as the L button does, with the script; the path it returns
	const char *menu(std::vector<u32> script)
	{
		BrowserDriver driver(std::move(script), [](size_t) {});
		host::TheConsole.SetFrameListener(&driver);
		const char *path = dotextmenu();
		host::TheConsole.SetFrameListener(nullptr);
		return path;
	}
};

TEST_F(BrowserTest, ListsDirectoriesAndEveryFileButHiddenAndOwnOnes)
{
	for (const char *name : { "GAME.D64", "demo.prg", "Tape.T64", "snap.fss", "disk.d81", "ab", "readme.txt",
	                          "x.prg.bak", ".x.part", ".hidden", "Kernal ROM", "Tevro.fpr" })
		make_file(name);
	make_dir("sub");
	make_dir("[odd]");
	make_dir("d64");

	ASSERT_EQ(chdir("/rd"), 0);
	dir = diropen(".");
	getFileList();
	std::vector<std::string> names;
	for (fileEntry *e : entries())
		names.push_back(std::string(e->type == FILE_ENTRY_DIRECTORY ? "dir " : "file ") + e->name);
	std::sort(names.begin(), names.end());
	const std::vector<std::string> expected = { "dir .",           "dir ..",          "dir [odd]",     "dir d64",
		                                        "dir sub",         "file GAME.D64",   "file Tape.T64", "file ab",
		                                        "file demo.prg",   "file disk.d81",   "file readme.txt",
		                                        "file snap.fss",   "file x.prg.bak" };
	EXPECT_EQ(names, expected);
	EXPECT_EQ(numFiles, 13);

	showFileList();
	std::vector<std::string> rows;
	for (int r = LIST_FIRST_ROW; r < LIST_FIRST_ROW + numFiles; r++)
		rows.push_back(console_row(r));
	std::sort(rows.begin(), rows.end());
	std::vector<std::string> shown = { "    GAME.D64", "    Tape.T64",   "    [.]",      "    [..]",
		                               "    [[odd]]",  "    [d64]",      "    [sub]",    "    ab",
		                               "    demo.prg", "    disk.d81",   "    readme.txt", "    snap.fss",
		                               "    x.prg.bak" };
	std::sort(shown.begin(), shown.end());
	EXPECT_EQ(rows, shown);
}

// Whatever the C64 saved in a folder (any name the folder drive serves), disk images, archives
// and snapshots, but not the emulator's ROM and preferences files; hidden files only with the
// extension of one of these or of a program file
TEST_F(BrowserTest, FilterListsWhatTheDrivesServe)
{
	struct Case {
		const char *name;
		bool listed;
	};
	const Case cases[] = {
		{ .name = "a.D64", .listed = true },
		{ .name = "a.t64", .listed = true },
		{ .name = "A.PrG", .listed = true },
		{ .name = "x.FSS", .listed = true },
		{ .name = ".prg", .listed = true },
		{ .name = "b.X64", .listed = true },
		{ .name = "c.lnx", .listed = true },
		{ .name = "d.P00", .listed = true },
		{ .name = "e.p17", .listed = true },
		{ .name = "prg", .listed = true },
		{ .name = "ab", .listed = true },
		{ .name = "a.d81", .listed = true },
		{ .name = "a.d64x", .listed = true },
		{ .name = "x", .listed = true },
		{ .name = "game.v2", .listed = true },
		{ .name = "f.s00", .listed = true },
		{ .name = ".x.part", .listed = false },
		{ .name = ".d64x", .listed = false },
		{ .name = ".hidden", .listed = false },
		{ .name = ".T64", .listed = true },
		{ .name = "Basic ROM", .listed = false },
		{ .name = "KERNAL ROM", .listed = false },
		{ .name = "Char ROM", .listed = false },
		{ .name = "1541 ROM", .listed = false },
		{ .name = "tevro.fpr", .listed = false },
		{ .name = "Basic ROM.prg", .listed = true },
	};
	for (const Case &c : cases) {
		freeFileList();
		char name[256];
		strcpy(name, c.name);
		addFile(FILE_ENTRY_FILE, name);
		EXPECT_EQ(numFiles, c.listed ? 1 : 0) << c.name;
	}
	freeFileList();
	char dirname[] = "ab";
	addFile(FILE_ENTRY_DIRECTORY, dirname);
	EXPECT_EQ(numFiles, 1) << "directories are always listed";
}

TEST_F(BrowserTest, TwentyEntriesScrollAndPage)
{
	make_dir("many");
	for (int i = 0; i < 18; i++)
		make_file("many/prog" + std::to_string(10 + i) + ".prg");

	struct Step {
		u32 keys;
		int cursor, top;
	};
	std::vector<Step> steps;
	for (int i = 7; i <= 20; i++)
		steps.push_back({ KEY_DOWN, i, 0 });
	for (int t = 1; t <= 5; t++)
		steps.push_back({ KEY_DOWN, 20, t });
	steps.push_back({ KEY_DOWN, 20, 5 }); // nothing more below
	steps.push_back({ KEY_R, 20, 5 });
	steps.push_back({ KEY_L, 15, 5 });
	steps.push_back({ KEY_UP, 14, 5 });
	steps.push_back({ KEY_R, 19, 5 });
	steps.push_back({ KEY_R, 20, 5 });
	steps.push_back({ KEY_L, 15, 5 });
	steps.push_back({ KEY_L, 10, 5 });
	steps.push_back({ KEY_L, 6, 5 });
	steps.push_back({ KEY_UP, 6, 4 });
	steps.push_back({ KEY_L, 6, 0 });
	steps.push_back({ KEY_L, 6, 0 });
	steps.push_back({ KEY_UP, 6, 0 });
	steps.push_back({ KEY_R, 11, 0 });

	std::vector<u32> script;
	for (const Step &s : steps)
		script.push_back(s.keys);
	browse("/rd/many", script, [&](size_t i) {
		SCOPED_TRACE(testing::Message() << "step " << i);
		ASSERT_EQ(numFiles, 20);
		EXPECT_EQ(cursorLine, steps[i].cursor);
		EXPECT_EQ(scroll_top(), steps[i].top);
		std::vector<fileEntry *> list = entries();
		for (int r = LIST_FIRST_ROW; r <= LIST_LAST_ROW; r++) {
			const fileEntry *e = list[steps[i].top + r - LIST_FIRST_ROW];
			std::string text = e->type == FILE_ENTRY_DIRECTORY ? "[" + std::string(e->name) + "]" : e->name;
			EXPECT_EQ(console_row(r), (r == steps[i].cursor ? " -> " : "    ") + text) << "row " << r;
		}
	});
}

TEST_F(BrowserTest, PageDownStopsAtTheLastEntry)
{
	make_dir("three");
	make_file("three/one.prg");
	browse("/rd/three", { KEY_R, KEY_R, KEY_DOWN, KEY_L, KEY_UP }, [&](size_t i) {
		const int cursor[] = { 8, 8, 8, 6, 6 };
		EXPECT_EQ(cursorLine, cursor[i]) << "step " << i;
		EXPECT_EQ(scroll_top(), 0);
	});
}

TEST_F(BrowserTest, DirectoriesAreEnteredWithAAndLeftWithB)
{
	make_dir("outer");
	make_dir("outer/inner");
	make_file("outer/inner/deep.d64");
	// ".", "..", "inner": move to "inner" and enter it, then go back up
	std::vector<std::string> seen;
	browse("/rd/outer", { KEY_DOWN, KEY_DOWN, KEY_A, KEY_B }, [&](size_t) {
		std::string listing;
		for (fileEntry *e : entries())
			listing += std::string(e->name) + " ";
		seen.push_back(listing);
	});
	ASSERT_EQ(seen.size(), 4u);
	EXPECT_EQ(seen[2], ". .. deep.d64 ");
	EXPECT_EQ(seen[3], ". .. inner ");
}

TEST_F(BrowserTest, ChoosingAFileReturnsItsPathAndRestoresTheKeyboard)
{
	make_file("game.prg");
	ASSERT_EQ(chdir("/rd"), 0);
	menufirsttime = 2;

	// ".", "..", "game.prg": R moves to the last entry, A takes it
	const char *path = menu({ KEY_R, KEY_A });

	EXPECT_STREQ(path, "/rd/game.prg");
	EXPECT_STREQ(fileName, "game.prg");
	EXPECT_EQ(console_row(4), "          Load File");
	EXPECT_EQ(console_row(6), "Loading game.prg ...");
	EXPECT_EQ(numFiles, 0);
	EXPECT_EQ(fileList, nullptr);
	EXPECT_EQ(REG_DISPCNT_SUB & (DISPLAY_BG0_ACTIVE | DISPLAY_BG1_ACTIVE), DISPLAY_BG1_ACTIVE);
	EXPECT_EQ(memcmp(map, keyboard_Map, 1024), 0);
}

// The first browser opens in drive 8's directory; a file chosen in a folder comes with its full path
TEST_F(BrowserTest, FilesInFoldersComeWithTheirFullPath)
{
	make_dir("64prgs");
	make_dir("64prgs/games");
	make_file("64prgs/disk.d64");
	make_file("64prgs/games/tape.t64");
	strcpy(ThePrefs.DrivePath[0], "/rd/64prgs");
	menufirsttime = 1;

	// ".", "..", "disk.d64", "games"
	EXPECT_STREQ(menu({ KEY_DOWN, KEY_DOWN, KEY_A }), "/rd/64prgs/disk.d64");
	EXPECT_STREQ(menu({ KEY_R, KEY_A, KEY_R, KEY_A }), "/rd/64prgs/games/tape.t64")
		<< "the next browser starts where the last one ended";

	// With a disk image as drive 8 the first browser opens in its folder
	ASSERT_EQ(chdir("/rd"), 0);
	strcpy(ThePrefs.DrivePath[0], "/rd/64prgs/games/tape.t64");
	menufirsttime = 1;
	EXPECT_STREQ(menu({ KEY_R, KEY_A }), "/rd/64prgs/games/tape.t64");
}

// SELECT or START leaves without a choice: no path, the list freed, the keyboard back
TEST_F(BrowserTest, SelectOrStartLeavesWithoutAChoice)
{
	make_file("game.prg");
	for (u32 key : { KEY_SELECT, KEY_START }) {
		ASSERT_EQ(chdir("/rd"), 0);
		menufirsttime = 2;
		EXPECT_EQ(menu({ KEY_DOWN, key }), nullptr);
		EXPECT_EQ(fileList, nullptr);
		EXPECT_EQ(REG_DISPCNT_SUB & (DISPLAY_BG0_ACTIVE | DISPLAY_BG1_ACTIVE), DISPLAY_BG1_ACTIVE);
	}
}

// The current folder above the list (its end when it is long) and the keys below it
TEST_F(BrowserTest, ShowsTheFolderAndTheKeys)
{
	const std::string deep = "a_folder_with_a_long_name/and_another_one";
	make_dir("a_folder_with_a_long_name");
	make_dir(deep);
	std::vector<std::string> folders;
	browse("/rd/a_folder_with_a_long_name", { KEY_DOWN, KEY_DOWN, KEY_A, KEY_B }, [&](size_t) {
		folders.push_back(console_row(2));
		EXPECT_EQ(console_row(4), "          Load File");
		EXPECT_EQ(console_row(22), "A:open B:up L/R:page START:quit");
	});
	const std::string full = "/rd/" + deep;
	const std::vector<std::string> expected = { "/rd/a_folder_with_a_long_name", "/rd/a_folder_with_a_long_name",
		                                        "..." + full.substr(full.size() - 28), "/rd/a_folder_with_a_long_name" };
	EXPECT_EQ(folders, expected);
}

// A file that cannot be mounted is named with the reason on the lower screen before the browser closes
TEST_F(BrowserTest, UnusableFileIsNamedWithTheReason)
{
	make_file("bad.d64", 100);
	ASSERT_EQ(chdir("/rd"), 0);
	menufirsttime = 1;
	std::vector<std::string> shown;
	BrowserDriver driver({ KEY_R, KEY_A, 0 }, [&](size_t step) {
		if (step == 2)
			shown = { console_row(8), console_row(9), console_row(10) };
	});
	host::TheConsole.SetFrameListener(&driver);
	EXPECT_STREQ(dotextmenu(), "/rd/bad.d64");
	host::TheConsole.SetFrameListener(nullptr);
	EXPECT_EQ(shown, std::vector<std::string>({ "bad.d64 is neither a disk image", "(D64, X64) nor an archive (T64,",
	                                            "P00, LYNX)" }));
}

TEST_F(BrowserTest, LongNamesScrollThroughTheCursorRow)
{
	const std::string name = "a_program_with_a_forty_character_nam.prg";
	ASSERT_EQ(name.size(), 40u);
	make_dir("long");
	make_file("long/" + name);

	// The file follows "." and ".."; the cursor rests on it while the row scrolls
	std::vector<u32> script = { KEY_DOWN, KEY_DOWN };
	script.resize(2 + 200, 0);
	std::vector<std::pair<u64, std::string>> changes;
	browse(
	    "/rd/long", script, [](size_t) {},
	    [&](size_t i) {
		    if (i < 2)
			    return;
		    std::string row = console_row(8);
		    if (changes.empty() || changes.back().second != row)
			    changes.push_back({ host::TheConsole.NowNanoseconds(), row });
	    });

	// Shown from characters 0, 1, 2 ... 12, then from 0 again
	ASSERT_GE(changes.size(), 16u);
	for (size_t k = 0; k < 16; k++)
		EXPECT_EQ(changes[k].second, " -> " + name.substr(k % 13, 28)) << "change " << k;
	// The steps after a restart from character 0 are three times as far apart as the later ones
	u64 slow = changes[14].first - changes[13].first;
	u64 fast = changes[3].first - changes[2].first;
	EXPECT_GT(slow, 2 * fast);
	EXPECT_LT(slow, 4 * fast);
}

} // namespace
