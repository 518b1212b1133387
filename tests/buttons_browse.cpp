// The L button: the file browser chooses a file on the card, a snapshot is loaded first and
// drive 8 gets the disk image of the same base name, the settings copy is taken before.
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <nds.h>

#include "1541d64.h"
#include "IEC.h"
#include "Prefs.h"
#include "buttons_fixture.h"
#include "file.h"

namespace {

// Lets L go at the second frame (the first may come before the poll has scanned the keys),
// then moves the browser's cursor down to `name` and presses A;
// each press lasts one frame and is followed by a frame with nothing held
class Chooser : public host::FrameListener {
public:
	explicit Chooser(std::string name) : name(std::move(name)) { host::TheConsole.SetFrameListener(this); }
	~Chooser() override { host::TheConsole.SetFrameListener(nullptr); }

	void Frame(u64) override
	{
		if (++frames > 2000) {
			ADD_FAILURE() << "the browser does not return";
			std::_Exit(1);
		}
		if (frames == 1)
			return;
		if (pressed || numFiles == 0) {
			HoldButtons(0);
			pressed = false;
			return;
		}
		int target = index_of_name();
		if (target < 0) {
			ADD_FAILURE() << name << " is not listed";
			std::_Exit(1);
		}
		HoldButtons(cursor_index() < target ? KEY_DOWN : KEY_A);
		pressed = true;
	}

	int frames = 0;

private:
	int index_of_name() const
	{
		fileEntry *e = fileList;
		while (e->prev)
			e = e->prev;
		for (int i = 0; e; e = e->next, i++)
			if (name == e->name)
				return i;
		return -1;
	}

	int cursor_index() const
	{
		int top = 0;
		for (fileEntry *e = fileList; e->prev; e = e->prev)
			top++;
		return top + cursorLine - LIST_FIRST_ROW;
	}

	std::string name;
	bool pressed = false;
};

class BrowseTest : public ButtonsTest {
protected:
	// Presses L in the call for port 1 and chooses `name`; returns the console output
	std::string choose(const std::string &name)
	{
		HoldButtons(KEY_L);
		Chooser chooser(name);
		testing::internal::CaptureStdout();
		c64->poll_joystick(1);
		return testing::internal::GetCapturedStdout();
	}

	void mark_ram(uint8 value) { memset(c64->RAM + 0x2000, value, 0x100); }
};

const char DIRECTORY_COMMAND[] = "\rLOAD\"$\",8\rLIST\r";

TEST_F(BrowseTest, ChosenFileBecomesDrive8AndTheDirectoryIsListed)
{
	ASSERT_TRUE(CreateImageFile("/rd/Game.d64"));
	mark_ram(0x5a);
	c64->SaveSnapshot(const_cast<char *>("/rd/snap.fss"));
	c64->SaveSnapshot(const_cast<char *>("/rd/SNAP.FSS"));
	card.WriteFile("bad.fss", "not a snapshot");

	struct Case {
		const char *name;
		const char *drive_path;
		bool snapshot_loaded;
		const char *message;
	} const cases[] = {
		{ "Game.d64", "/rd/Game.d64", false, "" },
		{ "snap.fss", "/rd/snap.D64", true, "" },
		{ "SNAP.FSS", "/rd/SNAP.D64", true, "" },
		{ "bad.fss", "/rd/bad.D64", false, "Not a Tevro snapshot file: OK" },
		{ "Game.d64", "/rd/Game.d64", false, "" },
	};
	for (const Case &c : cases) {
		mark_ram(0x00);
		kbd_buf_feed("X");
		kbd_feedbuf_pos = 1;
		std::string out = choose(c.name);
		EXPECT_STREQ(ThePrefs.DrivePath[0], c.drive_path) << c.name;
		EXPECT_EQ(c64->RAM[0x2000] == 0x5a, c.snapshot_loaded) << c.name;
		EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
		EXPECT_STREQ(kbd_feedbuf, DIRECTORY_COMMAND) << c.name;
		EXPECT_EQ(kbd_feedbuf_pos, 0) << c.name;
		EXPECT_FALSE(c64->have_a_break) << c.name;
		EXPECT_EQ(strcmp(fileName, c.name), 0) << c.name;
	}
}

// The browser opens in drive 8's directory; an image there is mounted with its full path, a
// program file by the host-directory drive of its folder
TEST_F(BrowseTest, FilesInTheDriveDirectoryAreServed)
{
	ASSERT_EQ(::mkdir((card.host_dir() + "/64prgs").c_str(), 0755), 0);
	ASSERT_TRUE(CreateImageFile("/rd/64prgs/game.d64"));
	card.WriteFile("64prgs/prog.prg", std::string("\x01\x08\x00\x00", 4));
	const struct {
		const char *name;
		const char *drive_path;
	} cases[] = { { "game.d64", "/rd/64prgs/game.d64" }, { "prog.prg", "/rd/64prgs" } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		choose(c.name);
		EXPECT_STREQ(ThePrefs.DrivePath[0], c.drive_path);
		EXPECT_STREQ(kbd_feedbuf, DIRECTORY_COMMAND);
		EXPECT_EQ(c64->TheIEC->OutATN(0x28), ST_OK) << "drive 8 is present";
		c64->TheIEC->OutATN(0x3f);
	}
}

// SELECT or START leaves the browser: the drive and the feed stay, and the key held on does not
// swap the joystick port or reset the machine afterwards
TEST_F(BrowseTest, LeavingTheBrowserChangesNothing)
{
	for (u32 key : { KEY_SELECT, KEY_START }) {
		SCOPED_TRACE(key == KEY_START ? "START" : "SELECT");
		kbd_buf_feed("X");
		HoldButtons(KEY_L);
		{
			ButtonSchedule schedule({ { 2, 0 }, { 3, key }, { 9, 0 } });
			testing::internal::CaptureStdout();
			c64->poll_joystick(1);
			testing::internal::GetCapturedStdout();
			EXPECT_GE(schedule.frames, 9u) << "waited until the key was let go";
		}
		EXPECT_STREQ(ThePrefs.DrivePath[0], "/rd/64prgs");
		EXPECT_FALSE(c64->have_a_break);
		c64->poll_joystick(1);
		EXPECT_STREQ(kbd_feedbuf, "X") << "neither typed over nor emptied by a reset";
		EXPECT_EQ(current_joystick, 1);
	}
}

TEST_F(BrowseTest, SettingsFromBeforeTheBrowserAreHandedOnAfterASnapshotLoad)
{
	// A snapshot taken with the processor-level drive switches it on while it loads
	ThePrefs.Emul1541Proc = true;
	strcpy(ThePrefs.DrivePath[0], "/rd/saved.d64");
	mark_ram(0x5a);
	c64->SaveSnapshot(const_cast<char *>("/rd/drive.fss"));
	ThePrefs.Emul1541Proc = false;
	strcpy(ThePrefs.DrivePath[1], "/rd/nine");
	mark_ram(0x00);

	choose("drive.fss");
	EXPECT_EQ(c64->RAM[0x2000], 0x5a) << "the snapshot was loaded";
	EXPECT_FALSE(ThePrefs.Emul1541Proc);
	EXPECT_STREQ(ThePrefs.DrivePath[0], "/rd/drive.D64");
	EXPECT_STREQ(ThePrefs.DrivePath[1], "/rd/nine");
	EXPECT_EQ(c64->Kernal[0x0d40], 0xf2) << "serial bus traps back in place";
}

} // namespace
