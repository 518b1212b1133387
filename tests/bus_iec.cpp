// The bus controller: LISTEN/TALK decoding, secondary addresses, name collection, LEDs and drive set.
#include <gtest/gtest.h>

#include "IEC.h"
#include "Prefs.h"
#include "bus_archives.h"
#include "bus_card_dir.h"
#include "bus_drive_io.h"
#include "bus_recording_drive.h"
#include "events_log.h"

// Feeds an IEC bus object the bytes of LISTEN, TALK, secondary address and data calls, then checks
// the statuses it returns, the logs of the drives behind it and the events it reports. One fixture
// puts recording drives into the slots by hand, so a test can script a drive's answers; the one
// derived from it writes files to a card directory and has NewPrefs build the drives from their
// paths. SetUp creates no bus: a test makes one before its first call, and TearDown deletes it.
// The bus remembers its partner and command between calls, so the order of calls within a test
// matters.
class IECTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// ThePrefs is global, so settings left by an earlier test would otherwise carry over.
		ThePrefs = Prefs();
		// Emptied after the reset, so that no drive path is set except by the test itself,
		// whatever the defaults name.
		for (int i = 0; i < 4; i++)
			ThePrefs.DrivePath[i][0] = 0;
	}
	void TearDown() override { delete bus; }

	// A bus with recording drives in the slots named by present (e.g. "1101": device 10 absent)
	void make_bus(const char *present = "1111")
	{
		// The old pointer is overwritten, so a test that calls this a second time deletes bus
		// first.
		bus = new IEC(&events);
		// present needs four characters. The same pointer goes to the bus and to drv, which lets a
		// test script and inspect the drive the bus talks to. A slot marked 0 leaves drv[i] as it
		// was, so read drv only for slots marked 1.
		for (int i = 0; i < 4; i++)
			if (present[i] == '1')
				bus->drive[i] = drv[i] = new RecordingDrive(bus);
	}
	Drive *slot(int i) { return bus->drive[i]; }
	int collected_name_len() { return bus->name_len; }

	// The bus is given this address; TearDown deletes the bus before the member is destroyed.
	EventsLog events;
	IEC *bus = nullptr;
	// Indexed by slot, not by device number: drv[0] is device 8 and drv[3] is device 11.
	RecordingDrive *drv[4] = {};
};

namespace {

enum Op { ATN, SEC, OUT, OUT_EOI, IN };

struct Step {
	Op op;
	// The byte sent, except for IN, where it is the byte the read must deliver.
	uint8 byte;
	uint8 status;
};

struct ProtocolCase {
	const char *what;
	std::vector<Step> steps;
	std::vector<std::string> log;	// of drive 8
};

// The steps by what goes over the bus and the status the bus answers with
Step atn(uint8 byte, uint8 status = ST_OK)
{
	return {.op = ATN, .byte = byte, .status = status};
}

Step sec(uint8 byte, uint8 status = ST_OK)
{
	return {.op = SEC, .byte = byte, .status = status};
}

Step out(uint8 byte, uint8 status = ST_OK)
{
	return {.op = OUT, .byte = byte, .status = status};
}

Step out_eoi(uint8 byte)
{
	// Takes no status because the table's closing bytes are all accepted.
	return {.op = OUT_EOI, .byte = byte, .status = ST_OK};
}

// A read with the byte it delivers
Step in(uint8 byte, uint8 status)
{
	// The status has no default, as the table's reads end in either ST_EOF or ST_TIMEOUT.
	return {.op = IN, .byte = byte, .status = status};
}

// A command byte under ATN holds the device number in its low five bits: 0x28 is 0x20 + 8, LISTEN
// to device 8, and 0x48 is 0x40 + 8, TALK. Number 31 ends the role, hence 0x3f and 0x5f. A
// secondary address holds the channel in its low four bits: 0x62 is data on channel 2, 0xe2 closes
// it and 0xf2 opens it. An empty log means that nothing reached drive 8.
const ProtocolCase protocol_cases[] = {
	{.what = "open $ on channel 0",
	 .steps = {atn(0x28), sec(0xf0), out_eoi('$'), atn(0x3f)},
	 .log = {"Open(0,$)"}},
	{.what = "open with a longer name",
	 .steps = {atn(0x28), sec(0xf2), out('A'), out('B'), out_eoi('C')},
	 .log = {"Open(2,ABC)"}},
	{.what = "device 12 is absent",
	 .steps = {atn(0x2c, ST_NOTPRESENT), sec(0x60, ST_TIMEOUT), out(1, ST_TIMEOUT)},
	 .log = {}},
	{.what = "empty slot 10 is absent",
	 .steps = {atn(0x2a, ST_NOTPRESENT), out(1, ST_TIMEOUT), atn(0x4a, ST_NOTPRESENT), in(0, ST_TIMEOUT)},
	 .log = {}},
	{.what = "talk without secondary address reads nothing",
	 .steps = {atn(0x48), in(0, ST_TIMEOUT)},
	 .log = {}},
	{.what = "talk and data read",
	 .steps = {atn(0x48), sec(0x62), in(0x5a, ST_EOF), atn(0x5f), in(0, ST_TIMEOUT)},
	 .log = {"Read(2)"}},
	{.what = "close is immediate",
	 .steps = {atn(0x28), sec(0xe2), atn(0x3f)},
	 .log = {"Close(2)"}},
	{.what = "data bytes to the listener",
	 .steps = {atn(0x28), sec(0x61), out(7), out_eoi(9), atn(0x3f), out(1, ST_TIMEOUT)},
	 .log = {"Write(1,7)", "Write(1,9,eoi)"}},
	{.what = "data after a bare listen are refused",
	 .steps = {atn(0x28), out(1, ST_TIMEOUT)},
	 .log = {}},
	{.what = "secondary address sent as primary",
	 .steps = {atn(0x60, ST_TIMEOUT), atn(0xf0, ST_TIMEOUT)},
	 .log = {}},
	{.what = "secondary address without a partner",
	 .steps = {sec(0x60, ST_TIMEOUT), atn(0x2c, ST_NOTPRESENT), sec(0xf0, ST_TIMEOUT)},
	 .log = {}},
	{.what = "after TALK the secondary address is the talker's",
	 .steps = {atn(0x28), atn(0x48), sec(0xe2), out(1, ST_TIMEOUT)},
	 .log = {}},
	{.what = "a byte under ATN clears the command",
	 .steps = {atn(0x48), sec(0x60), atn(0x48), in(0, ST_TIMEOUT)},
	 .log = {}},
	{.what = "read while listening is refused",
	 .steps = {atn(0x28), sec(0x60), in(0, ST_TIMEOUT)},
	 .log = {}},
};

}  // namespace

TEST_F(IECTest, ProtocolStatesAndStatusBytes)
{
	for (const ProtocolCase &c : protocol_cases) {
		SCOPED_TRACE(c.what);
		// A fresh bus for each case, so that no partner or command survives from the one before.
		// On the first pass bus is null, which delete accepts.
		delete bus;
		make_bus("1101");
		for (size_t i = 0; i < c.steps.size(); i++) {
			const Step &s = c.steps[i];
			// Neither value is expected by a step, so a call that leaves its result unset is
			// noticed; a refused read, for one, must set the byte to 0.
			uint8 st = 0xff, byte = 0xff;
			switch (s.op) {
				case ATN:
					st = bus->OutATN(s.byte);
					break;
				case SEC:
					st = bus->OutSec(s.byte);
					break;
				case OUT:
				case OUT_EOI:
					st = bus->Out(s.byte, s.op == OUT_EOI);
					break;
				case IN:
					st = bus->In(byte);
					EXPECT_EQ(byte, s.byte) << "step " << i;
					break;
			}
			EXPECT_EQ(st, s.status) << "step " << i;
		}
		// The whole log is compared, so a refused byte that still reached the drive would fail
		// here.
		EXPECT_EQ(drv[0]->log, c.log);
	}
}

TEST_F(IECTest, OpenSwitchesTheLedOnFirstAndPassesTheDriveStatus)
{
	make_bus();
	// A value unlike the usual statuses, to show that the drive's own answer is passed on.
	drv[0]->open_status = 0x42;
	bus->OutATN(0x28);
	bus->OutSec(0xf0);
	// EOI completes the name, so the drive is opened within this call and its status comes back
	// from Out.
	EXPECT_EQ(bus->Out('$', true), 0x42);
	// The drive copied its LED while inside Open, which proves that the bus lit it before the call
	// and not after.
	EXPECT_EQ(drv[0]->led_at_open, DRVLED_ON);
	EXPECT_EQ(events.led_state[0], DRVLED_ON);
}

TEST_F(IECTest, LongNamesAreCutTo256Bytes)
{
	make_bus();
	bus->OutATN(0x28);
	bus->OutSec(0xf0);
	// 299 bytes here and one more with EOI make 300. Those beyond the limit are dropped but still
	// answered with ST_OK.
	for (int i = 0; i < 299; i++)
		ASSERT_EQ(bus->Out('A' + i % 26, false), ST_OK);
	bus->Out('!', true);
	EXPECT_EQ(collected_name_len(), 256);
	EXPECT_EQ(drv[0]->open_len, 256);
	ASSERT_EQ(drv[0]->log.size(), 1u);
	// The entry is the 8 characters of the empty form plus the name, 264 in all.
	EXPECT_EQ(drv[0]->log[0].size(), std::string("Open(0,)").size() + 256);
}

TEST_F(IECTest, CloseTurnsTheLedOffUnlessItShowsAnError)
{
	make_bus();
	struct {
		int led_before;
		int led_after;
		// -1 stands for no report, being the value put into led_state before the close.
		int reported;
	} cases[] = {
		{.led_before = DRVLED_ON, .led_after = DRVLED_OFF, .reported = DRVLED_OFF},
		{.led_before = DRVLED_OFF, .led_after = DRVLED_OFF, .reported = DRVLED_OFF},
		{.led_before = DRVLED_ERROR, .led_after = DRVLED_ERROR, .reported = -1},
	};
	for (auto &c : cases) {
		// Written directly because set_error reports to the events by itself.
		drv[0]->LED = c.led_before;
		events.led_state[0] = -1;
		bus->OutATN(0x28);
		drv[0]->close_status = 0x03;
		EXPECT_EQ(bus->OutSec(0xe2), 0x03);
		EXPECT_EQ(drv[0]->LED, c.led_after);
		EXPECT_EQ(events.led_state[0], c.reported);
	}
}

TEST_F(IECTest, LedsAreReportedOnlyWhenAllFourSlotsHoldADrive)
{
	make_bus("1110");
	drv[0]->set_error(ERR_FILENOTFOUND);
	EXPECT_EQ(drv[0]->LED, DRVLED_ERROR);
	// Even an explicit update reports nothing while slot 3 is empty.
	bus->UpdateLEDs();
	EXPECT_EQ(events.led_state[0], DRVLED_OFF);

	delete bus;
	make_bus("1111");
	// No UpdateLEDs call follows: with four drives present, set_error alone reaches the events.
	drv[2]->set_error(ERR_FILENOTFOUND);
	EXPECT_EQ(events.led_state[2], DRVLED_ERROR);
}

// LISTEN and TALK carry device numbers 0-30; only 31 ends a partner
TEST_F(IECTest, EveryDeviceNumberIsDecoded)
{
	make_bus();
	for (int device = 0; device <= 30; device++) {
		SCOPED_TRACE(testing::Message() << "device " << device);
		// For device 12, LISTEN is 0x2c and answers ST_NOTPRESENT; with no partner, the secondary
		// address after it then times out. Device 30 gives 0x3e, one below the byte that ends
		// listening.
		uint8 expected = device >= 8 && device <= 11 ? ST_OK : ST_NOTPRESENT;
		EXPECT_EQ(bus->OutATN(0x20 | device), expected);
		EXPECT_EQ(bus->OutSec(0x60), expected == ST_OK ? ST_OK : ST_TIMEOUT);
		EXPECT_EQ(bus->OutATN(0x40 | device), expected);
		EXPECT_EQ(bus->OutSec(0x60), expected == ST_OK ? ST_OK : ST_TIMEOUT);
	}
	EXPECT_EQ(bus->OutATN(0x28), ST_OK);
	EXPECT_EQ(bus->OutATN(0x3f), ST_OK);
	// Ending a role answers ST_OK itself; that the partner is gone shows only in the next
	// secondary address.
	EXPECT_EQ(bus->OutSec(0x60), ST_TIMEOUT) << "unlistened";
	EXPECT_EQ(bus->OutATN(0x48), ST_OK);
	EXPECT_EQ(bus->OutATN(0x5f), ST_OK);
	EXPECT_EQ(bus->OutSec(0x60), ST_TIMEOUT) << "untalked";
}

TEST_F(IECTest, NotReadyDriveIsAbsent)
{
	make_bus();
	// The object stays in its slot; the flag alone makes the bus treat device 9 as absent.
	drv[1]->Ready = false;
	EXPECT_EQ(bus->OutATN(0x29), ST_NOTPRESENT);
	EXPECT_EQ(bus->OutATN(0x49), ST_NOTPRESENT);
	EXPECT_EQ(bus->Out(0, false), ST_TIMEOUT);
}

TEST_F(IECTest, ResetResetsReadyDrivesOnly)
{
	make_bus();
	drv[3]->Ready = false;
	bus->Reset();
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(drv[i]->log, std::vector<std::string>{"Reset"});
	EXPECT_TRUE(drv[3]->log.empty());
}

class IECDriveSetTest : public IECTest {
protected:
	void SetUp() override
	{
		// Must come first, since it empties the paths that the loop below fills in.
		IECTest::SetUp();
		for (int i = 0; i < 4; i++) {
			std::string name = "prog" + std::to_string(i) + ".p00";
			dir.write(name, make_p00("PROG", {0x01, 0x08, 0x60}));
			snprintf(ThePrefs.DrivePath[i], 256, "%s", dir.card_path(name).c_str());
		}
		// On no drive at the start; tests switch a path to it to force a new drive.
		dir.write("other.p00", make_p00("OTHER", {0x01, 0x08, 0x60}));
		dir.write("plain.txt", {'h', 'e', 'l', 'l', 'o'});
	}

	CardDir dir;
};

TEST_F(IECDriveSetTest, DrivesComeFromThePaths)
{
	snprintf(ThePrefs.DrivePath[1], 256, "%s", dir.card_path("plain.txt").c_str());
	snprintf(ThePrefs.DrivePath[2], 256, "%s", dir.card_path("missing.t64").c_str());
	bus = new IEC(&events);
	bus->NewPrefs(&ThePrefs);
	EXPECT_EQ(bus->OutATN(0x28), ST_OK);
	EXPECT_EQ(bus->OutATN(0x29), ST_NOTPRESENT);
	EXPECT_EQ(bus->OutATN(0x2a), ST_NOTPRESENT);
	EXPECT_EQ(bus->OutATN(0x2b), ST_OK);
	EXPECT_EQ(slot(1), nullptr);
	// The file that no drive can serve is reported with the reason; the missing one is not
	ASSERT_EQ(events.problems.size(), 1u);
	EXPECT_EQ(events.problems[0], "Drive 9: " + dir.card_path("plain.txt") +
	                                  " is neither a disk image (D64, X64) nor an archive (T64, P00, LYNX)");
}

// With the drive processor on, device 8 is its own on the bus lines while its path names a disk
// image (or nothing the bus serves); devices 9-11 stay this bus's, and an archive on device 8 too
TEST_F(IECDriveSetTest, ProcessorLevelDriveTakesDevice8OnTheLines)
{
	// 683 sectors of 256 bytes, the size of a 35-track D64 image.
	dir.write("disk.d64", Bytes(174848, 0));
	ThePrefs.Emul1541Proc = true;
	snprintf(ThePrefs.DrivePath[0], 256, "%s", dir.card_path("disk.d64").c_str());
	bus = new IEC(&events);
	bus->NewPrefs(&ThePrefs);
	EXPECT_EQ(slot(0), nullptr);
	for (int i = 1; i < 4; i++)
		EXPECT_NE(slot(i), nullptr);
	EXPECT_TRUE(events.problems.empty());

	// The order matters: 0x3f names no device, so its answer follows the command before it, true
	// after 0x28 and false after 0x29.
	struct Step {
		uint8 atn;
		bool on_lines;
	} steps[] = {
		{.atn = 0x28, .on_lines = true},  {.atn = 0x3f, .on_lines = true},  {.atn = 0x29, .on_lines = false},
		{.atn = 0x3f, .on_lines = false}, {.atn = 0x48, .on_lines = true},  {.atn = 0x5f, .on_lines = true},
		{.atn = 0x4b, .on_lines = false}, {.atn = 0x2c, .on_lines = false}, {.atn = 0x48, .on_lines = true},
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(testing::Message() << std::hex << int(s.atn));
		EXPECT_EQ(bus->LinesCarryATN(s.atn), s.on_lines);
		// Without an argument, the answer given for the last ATN byte is repeated.
		EXPECT_EQ(bus->LinesCarry(), s.on_lines);
	}
	EXPECT_EQ(bus->OutATN(0x29), ST_OK) << "device 9 answers through the traps";

	// An archive on device 8: served here, and said once
	Prefs archive = ThePrefs;
	snprintf(archive.DrivePath[0], 256, "%s", dir.card_path("other.p00").c_str());
	bus->NewPrefs(&archive);
	ThePrefs = archive;
	ASSERT_NE(slot(0), nullptr);
	EXPECT_FALSE(bus->LinesCarryATN(0x28));
	EXPECT_EQ(bus->OutATN(0x28), ST_OK);
	ASSERT_EQ(events.problems.size(), 1u);
	EXPECT_EQ(events.problems[0], "Drive 8: " + dir.card_path("other.p00") +
	                                  " is an archive, which the 1541 processor cannot read; it is served at file level");
	bus->NewPrefs(&archive);
	EXPECT_EQ(events.problems.size(), 1u) << "once";

	Prefs off = archive;
	off.Emul1541Proc = false;
	bus->NewPrefs(&off);
	EXPECT_FALSE(bus->LinesCarryATN(0x28));
}

TEST_F(IECDriveSetTest, NewPrefsReplacesOnlyChangedDrives)
{
	bus = new IEC(&events);
	bus->NewPrefs(&ThePrefs);
	Drive *before[4];
	for (int i = 0; i < 4; i++)
		before[i] = slot(i);

	Prefs same = ThePrefs;
	bus->NewPrefs(&same);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(slot(i), before[i]);

	Prefs changed = ThePrefs;
	snprintf(changed.DrivePath[2], 256, "%s", dir.card_path("other.p00").c_str());
	bus->NewPrefs(&changed);
	ThePrefs = changed;
	EXPECT_EQ(slot(0), before[0]);
	EXPECT_EQ(slot(1), before[1]);
	// Not compared with before[2], because a new drive may be allocated at the address of the
	// deleted one.
	EXPECT_NE(slot(2), nullptr);
	EXPECT_EQ(slot(3), before[3]);

	// Devices 9-11, and an archive on device 8, are this bus's with the drive processor on too
	Drive *kept[4];
	for (int i = 0; i < 4; i++)
		kept[i] = slot(i);
	Prefs proc = ThePrefs;
	proc.Emul1541Proc = true;
	bus->NewPrefs(&proc);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(slot(i), kept[i]);
}

// The bus makes no drives before NewPrefs and compares new paths with those it made its drives
// from, not with the global preferences
TEST_F(IECDriveSetTest, NewPrefsComparesWithThePathsOfItsDrives)
{
	bus = new IEC(&events);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(slot(i), nullptr);

	// Equal to ThePrefs, so a bus that compared with the global would see no change and make no
	// drives.
	Prefs first = ThePrefs;
	bus->NewPrefs(&first);
	for (int i = 0; i < 4; i++)
		EXPECT_NE(slot(i), nullptr) << "though the global preferences name the same paths";
	Prefs other = first;
	snprintf(other.DrivePath[0], 256, "%s", dir.card_path("other.p00").c_str());
	// ThePrefs is left alone here, so the next call with the same paths also has only the bus's
	// own record to compare with.
	bus->NewPrefs(&other);
	Drive *made = slot(0);
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(open_name(*made, 0, "OTHER"), ST_OK);
	EXPECT_EQ(read_message(*made), "00, OK,00,00\r") << "drive 8 serves the new path";
	bus->NewPrefs(&other);
	EXPECT_EQ(slot(0), made) << "the same path again keeps the drive";
}

TEST_F(IECDriveSetTest, ReplacedDriveNoLongerTakesPartInATransfer)
{
	bus = new IEC(&events);
	bus->NewPrefs(&ThePrefs);
	// Drive 8 is addressed as listener and then as talker, and the transfer is left open when its
	// path is emptied below.
	ASSERT_EQ(bus->OutATN(0x28), ST_OK);
	ASSERT_EQ(bus->OutSec(0xf0), ST_OK);
	ASSERT_EQ(bus->OutATN(0x48), ST_OK);
	ASSERT_EQ(bus->OutSec(0x60), ST_OK);

	Prefs changed = ThePrefs;
	changed.DrivePath[0][0] = 0;
	bus->NewPrefs(&changed);
	ThePrefs = changed;

	uint8 byte = 0xff;
	// The read must be refused, not passed to the drive that has been removed.
	EXPECT_EQ(bus->In(byte), ST_TIMEOUT);
	EXPECT_EQ(byte, 0);
	bus->OutATN(0x28);
	EXPECT_EQ(bus->Out('x', true), ST_TIMEOUT);
}
