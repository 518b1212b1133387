// The L button: the file browser chooses a file on the card for drive 8; a snapshot is loaded
// with the disk of its name and nothing typed after it.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <nds.h>

#include "1541d64.h"
#include "IEC.h"
#include "Prefs.h"
#include "buttons_fixture.h"
#include "file.h"
#include "host/memory_card.h"

namespace {

class BrowseTest : public ButtonsTest {
protected:
	void mark_ram(uint8 value) { memset(c64->RAM + 0x2000, value, 0x100); }
};

const char DIRECTORY_COMMAND[] = "\rLOAD\"$\",8\rLIST\r";

TEST_F(BrowseTest, ChosenFileBecomesDrive8AndTheDirectoryIsListed)
{
	ASSERT_TRUE(CreateImageFile("/rd/Game.d64"));
	ASSERT_TRUE(CreateImageFile("/rd/Other.d64"));
	for (const char *name : { "Game.d64", "Other.d64" }) {
		kbd_buf_feed("X");
		kbd_feedbuf_pos = 1;
		std::string out = choose(name);
		EXPECT_STREQ(ThePrefs.DrivePath[0], (std::string("/rd/") + name).c_str());
		EXPECT_STREQ(kbd_feedbuf, DIRECTORY_COMMAND) << name;
		EXPECT_EQ(kbd_feedbuf_pos, 0) << name;
		EXPECT_FALSE(c64->have_a_break) << name;
		EXPECT_EQ(strcmp(fileName, name), 0) << name;
	}
}

// A snapshot brings back its own program, so nothing is typed after it (and nothing left in the
// feed is typed into it); drive 8 gets the disk of the same base name, found in any case of its
// name and extension, and keeps its disk when there is none
TEST_F(BrowseTest, ChosenSnapshotIsLoadedWithItsDiskAndNothingIsTyped)
{
	ASSERT_TRUE(CreateImageFile("/rd/Game.d64"));
	ASSERT_TRUE(CreateImageFile("/rd/TAPE.T64"));
	ASSERT_TRUE(CreateImageFile("/rd/tape.X64"));
	mark_ram(0x5a);
	for (const char *name : { "/rd/game.fss", "/rd/GAME.FSS", "/rd/tape.fss", "/rd/lone.fss" })
		ASSERT_TRUE(c64->SaveSnapshot(const_cast<char *>(name)));
	card.WriteFile("bad.fss", "not a snapshot");

	struct Case {
		const char *name;
		const char *drive_path;
		bool snapshot_loaded;
		const char *message;
	} const cases[] = {
		{ .name = "game.fss", .drive_path = "/rd/Game.d64", .snapshot_loaded = true, .message = "" },
		{ .name = "lone.fss", .drive_path = "/rd/Game.d64", .snapshot_loaded = true, .message = "" },
		{ .name = "GAME.FSS", .drive_path = "/rd/Game.d64", .snapshot_loaded = true, .message = "" },
		// a disk image before an archive
		{ .name = "tape.fss", .drive_path = "/rd/tape.X64", .snapshot_loaded = true, .message = "" },
		{ .name = "bad.fss", .drive_path = "/rd/tape.X64", .snapshot_loaded = false, .message = "Not a Tevro snapshot file: OK" },
	};
	for (const Case &c : cases) {
		mark_ram(0x00);
		kbd_buf_feed("RUN\r");
		kbd_feedbuf_pos = 1;
		std::string out = choose(c.name);
		EXPECT_STREQ(ThePrefs.DrivePath[0], c.drive_path) << c.name;
		EXPECT_EQ(c64->RAM[0x2000] == 0x5a, c.snapshot_loaded) << c.name;
		EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
		EXPECT_STREQ(kbd_feedbuf, "") << c.name;
		EXPECT_FALSE(c64->have_a_break) << c.name;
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
	} cases[] = {
		{ .name = "game.d64", .drive_path = "/rd/64prgs/game.d64" },
		{ .name = "prog.prg", .drive_path = "/rd/64prgs" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		choose(c.name);
		EXPECT_STREQ(ThePrefs.DrivePath[0], c.drive_path);
		EXPECT_STREQ(kbd_feedbuf, DIRECTORY_COMMAND);
		EXPECT_EQ(c64->TheIEC->OutATN(0x28), ST_OK) << "drive 8 is present";
		c64->TheIEC->OutATN(0x3f);
	}
}

// Whatever the C64 saved into a folder on drive 9 is listed under its name, whatever that name
// is, and loads from the browser: drive 8 becomes the folder, from which the file loads by name
TEST_F(BrowseTest, WhatTheC64SavedInAFolderIsListedAndLoads)
{
	ASSERT_EQ(::mkdir((card.host_dir() + "/saves").c_str(), 0755), 0);
	Prefs *prefs = new Prefs(ThePrefs);
	strcpy(prefs->DrivePath[0], "/rd");
	strcpy(prefs->DrivePath[1], "/rd/saves");
	c64->NewPrefs(prefs);
	ThePrefs = *prefs;
	delete prefs;
	IEC *iec = c64->TheIEC;
	// LISTEN, a secondary address and the bytes (the last with EOI), UNLISTEN, as the KERNAL sends them
	auto listen = [iec](uint8 device, uint8 secondary, const std::string &bytes) {
		iec->OutATN(0x20 | device);
		iec->OutSec(secondary);
		for (size_t i = 0; i < bytes.size(); i++)
			iec->Out(uint8(bytes[i]), i + 1 == bytes.size());
		iec->OutATN(0x3f);
	};
	const std::string program("\x01\x08\x0b\x08\x0a\x00\x99\x22\x58\x22\x00\x00\x00", 13);
	for (const char *name : { "X", "GAME.V2" }) {
		listen(9, 0xf1, name);   // SAVE"name",9: OPEN 1, the data, CLOSE
		listen(9, 0x61, program);
		listen(9, 0xe1, "");
	}

	for (const char *name : { "x", "game.v2" }) {
		SCOPED_TRACE(name);
		menufirsttime = 2;
		ASSERT_EQ(host::TheMemoryCard.ChangeDirectory("/rd/saves"), 0);
		choose(name);
		EXPECT_STREQ(ThePrefs.DrivePath[0], "/rd/saves");
		EXPECT_STREQ(kbd_feedbuf, DIRECTORY_COMMAND);
		listen(8, 0xf0, name[0] == 'x' ? "X" : "GAME.V2");   // LOAD"name",8
		iec->OutATN(0x48);
		iec->OutSec(0x60);
		std::string loaded;
		uint8 byte, status;
		do {
			status = iec->In(byte);
			loaded += char(byte);
		} while (status == ST_OK && loaded.size() < 100);
		iec->OutATN(0x5f);
		listen(8, 0xe0, "");
		EXPECT_EQ(status, ST_EOF);
		EXPECT_EQ(loaded, program);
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

// A snapshot taken with the processor-level drive keeps it on after the load, with the disk it
// was taken on, however the settings were before the browser
TEST_F(BrowseTest, SnapshotOfTheDriveProcessorKeepsItAndItsDisk)
{
	ASSERT_TRUE(CreateImageFile("/rd/saved.d64"));
	ASSERT_TRUE(CreateImageFile("/rd/drive.d64"));
	ThePrefs.Emul1541Proc = true;
	strcpy(ThePrefs.DrivePath[0], "/rd/saved.d64");
	mark_ram(0x5a);
	c64->SaveSnapshot(const_cast<char *>("/rd/drive.fss"));
	ThePrefs.Emul1541Proc = false;
	strcpy(ThePrefs.DrivePath[0], "/rd/64prgs");
	strcpy(ThePrefs.DrivePath[1], "/rd/nine");
	mark_ram(0x00);

	choose("drive.fss");
	EXPECT_EQ(c64->RAM[0x2000], 0x5a) << "the snapshot was loaded";
	EXPECT_TRUE(ThePrefs.Emul1541Proc);
	EXPECT_STREQ(ThePrefs.DrivePath[0], "/rd/saved.d64");
	EXPECT_STREQ(ThePrefs.DrivePath[1], "/rd/nine");
	EXPECT_TRUE(c64->TheIEC->LinesCarry()) << "device 8 on the drive processor's bus lines";
}

// R + SELECT saves a snapshot named after drive 8's disk, which the browser then loads with that
// disk; SELECT does not also swap the joystick port
TEST_F(BrowseTest, RAndSelectSaveASnapshotNamedAfterTheDisk)
{
	ASSERT_TRUE(CreateImageFile("/rd/Game.d64"));
	struct Case {
		const char *drive_path;
		const char *snapshot; // written on the card, "" for none
		const char *message;
	} const cases[] = {
		{ .drive_path = "/rd/Game.d64", .snapshot = "Game.fss", .message = "Snapshot saved as /rd/Game.fss: OK" },
		{ .drive_path = "/rd/64prgs", .snapshot = "64prgs.fss", .message = "Snapshot saved as /rd/64prgs.fss: OK" },
		{ .drive_path = "/rd/64prgs/", .snapshot = "64prgs.fss", .message = "Snapshot saved as /rd/64prgs.fss: OK" },
		{ .drive_path = "", .snapshot = "", .message = "Drive 8 has no disk to name the snapshot after: OK" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.drive_path);
		std::remove((card.host_dir() + "/Game.fss").c_str());
		std::remove((card.host_dir() + "/64prgs.fss").c_str());
		strcpy(ThePrefs.DrivePath[0], c.drive_path);
		int port = current_joystick;
		HoldButtons(KEY_R | KEY_SELECT);
		ButtonSchedule release({ { 2, KEY_R }, { 3, 0 } });
		testing::internal::CaptureStdout();
		c64->poll_joystick(1);
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_NE(out.find(c.message), std::string::npos) << out;
		EXPECT_EQ(current_joystick, port);
		struct stat st;
		if (c.snapshot[0]) {
			EXPECT_EQ(::stat((card.host_dir() + "/" + c.snapshot).c_str(), &st), 0);
		}
	}

	strcpy(ThePrefs.DrivePath[0], "/rd/Game.d64");
	mark_ram(0x5a);
	HoldButtons(KEY_R | KEY_SELECT);
	{
		ButtonSchedule release({ { 2, 0 } });
		c64->poll_joystick(1);
	}
	mark_ram(0x00);
	strcpy(ThePrefs.DrivePath[0], "/rd/64prgs");
	choose("Game.fss");
	EXPECT_EQ(c64->RAM[0x2000], 0x5a);
	EXPECT_STREQ(ThePrefs.DrivePath[0], "/rd/Game.d64");
}

// With a folder as drive 8, R + SELECT saves the snapshot inside it, where the browser opens, and
// it loads from there
TEST_F(BrowseTest, SnapshotOfAFolderIsSavedWhereTheBrowserOpens)
{
	ASSERT_EQ(::mkdir((card.host_dir() + "/games.v2").c_str(), 0755), 0);
	struct Case {
		const char *drive_path;
		const char *snapshot;
	} const cases[] = {
		{ .drive_path = "/rd/games.v2", .snapshot = "games.v2/games.v2.fss" },
		{ .drive_path = "/rd/games.v2//", .snapshot = "games.v2/games.v2.fss" },
		{ .drive_path = "/rd", .snapshot = "rd.fss" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.drive_path);
		std::remove((card.host_dir() + "/" + c.snapshot).c_str());
		strcpy(ThePrefs.DrivePath[0], c.drive_path);
		HoldButtons(KEY_R | KEY_SELECT);
		ButtonSchedule release({ { 2, 0 } });
		testing::internal::CaptureStdout();
		c64->poll_joystick(1);
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_NE(out.find(std::string("Snapshot saved as /rd/") + c.snapshot + ": OK"), std::string::npos) << out;
		struct stat st;
		EXPECT_EQ(::stat((card.host_dir() + "/" + c.snapshot).c_str(), &st), 0);
	}

	strcpy(ThePrefs.DrivePath[0], "/rd/games.v2");
	mark_ram(0x5a);
	HoldButtons(KEY_R | KEY_SELECT);
	{
		ButtonSchedule release({ { 2, 0 } });
		c64->poll_joystick(1);
	}
	mark_ram(0x00);
	choose("games.v2.fss");
	EXPECT_EQ(c64->RAM[0x2000], 0x5a) << "loaded from drive 8's folder";
}

} // namespace
