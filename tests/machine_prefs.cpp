// The preferences record and its file.
#include <gtest/gtest.h>

#include "Prefs.h"
#include "harness.h"

namespace {

// Turns lines of preferences text into Prefs records and checks the fields that come out, then
// checks saving, comparing and restoring them. The fixture's load() writes the text to the test
// card and has Prefs::Load read it over a record the caller has prepared, so a test sees both what
// the text changed and what it left alone. Load also brings ThePrefsOnDisk into line with its
// result. That record and ThePrefs are globals that outlive a single test, so the tests at the end
// change them on purpose and check that nothing leaks into the next test.
class PrefsTest : public ::testing::Test {
protected:
	void SetUp() override { ResetConsole(); }

	// Loads `contents` as a preferences file over `prefs`
	void load(Prefs &prefs, const std::string &contents)
	{
		card.WriteFile("Tevro.fpr", contents);
		char path[] = "/rd/Tevro.fpr";
		prefs.Load(path);
	}

	TestCard card;
};

TEST_F(PrefsTest, ValueTexts)
{
	// Lambdas without captures convert to the plain function pointer, so each row can test a field
	// of a different type. The rows for malformed lines expect SkipFrames 2 because that is the
	// default a skipped line leaves behind. DrivePath8 to DrivePath11 map to indexes 0 to 3, and a
	// path ends at its first space, so "/rd/my disk.d64" gives "/rd/my".
	struct Case {
		const char *line;
		bool (*check)(const Prefs &);
	} const cases[] = {
		{ .line = "SkipFrames = 0", .check = [](const Prefs &p) { return p.SkipFrames == 1; } },
		{ .line = "SkipFrames = -5", .check = [](const Prefs &p) { return p.SkipFrames == 1; } },
		{ .line = "SkipFrames = 3", .check = [](const Prefs &p) { return p.SkipFrames == 3; } },
		{ .line = "NormalCycles = abc", .check = [](const Prefs &p) { return p.NormalCycles == 0; } },
		{ .line = "NormalCycles = 60xyz", .check = [](const Prefs &p) { return p.NormalCycles == 60; } },
		{ .line = "SIDType = NONE", .check = [](const Prefs &p) { return p.SIDType == SIDTYPE_NONE; } },
		{ .line = "SIDType = digital", .check = [](const Prefs &p) { return p.SIDType == SIDTYPE_NONE; } },
		{ .line = "SIDType = SIDCARD", .check = [](const Prefs &p) { return p.SIDType == SIDTYPE_SIDCARD; } },
		{ .line = "REUSize = 1024K", .check = [](const Prefs &p) { return p.REUSize == REU_NONE; } },
		{ .line = "REUSize = 256K", .check = [](const Prefs &p) { return p.REUSize == REU_256K; } },
		{ .line = "DisplayType = WINDOW", .check = [](const Prefs &p) { return p.DisplayType == DISPTYPE_WINDOW; } },
		{ .line = "DisplayType = SCREEN", .check = [](const Prefs &p) { return p.DisplayType == DISPTYPE_SCREEN; } },
		{ .line = "SpritesOn = true", .check = [](const Prefs &p) { return !p.SpritesOn; } },
		{ .line = "SpritesOn = YES", .check = [](const Prefs &p) { return !p.SpritesOn; } },
		{ .line = "CIAIRQHack = TRUE", .check = [](const Prefs &p) { return p.CIAIRQHack; } },
		{ .line = "DrivePath8 = /rd/my disk.d64", .check = [](const Prefs &p) { return strcmp(p.DrivePath[0], "/rd/my") == 0; } },
		{ .line = "DrivePath11 = /rd/games", .check = [](const Prefs &p) { return strcmp(p.DrivePath[3], "/rd/games") == 0; } },
		// Malformed lines are skipped
		{ .line = "SkipFrames=4", .check = [](const Prefs &p) { return p.SkipFrames == 2; } },
		{ .line = "SkipFrames 4", .check = [](const Prefs &p) { return p.SkipFrames == 2; } },
		{ .line = "SkipFrames =", .check = [](const Prefs &p) { return p.SkipFrames == 2; } },
		{ .line = "skipframes = 4", .check = [](const Prefs &p) { return p.SkipFrames == 2; } },
		{ .line = "JoystickGeekPort = TRUE", .check = [](const Prefs &p) { return !p.JoystickGeekPort; } },
		// A later line wins
		{ .line = "SkipFrames = 4\nSkipFrames = 5", .check = [](const Prefs &p) { return p.SkipFrames == 5; } },
	};
	for (const Case &c : cases) {
		// A fresh record for each row, so a value set by one line cannot satisfy the check of the
		// next.
		Prefs prefs;
		load(prefs, std::string(c.line) + "\n");
		EXPECT_TRUE(c.check(prefs)) << c.line;
		// Load has to leave the on-disk record equal to the result after corrections, not to the
		// raw text: for "SkipFrames = 0" both hold 1.
		EXPECT_TRUE(ThePrefsOnDisk == prefs) << c.line;
	}
}

// No number in the file can stall the line loop or overflow the arithmetic that uses it
TEST_F(PrefsTest, NumbersAreClampedToTheirRanges)
{
	// The pointer to member lets one loop read whichever int field the row names. The extremes of
	// a 32-bit int show both ends of a range: NormalCycles ends at 255 or 0, while CIACycles = 63
	// lies inside the range and passes unchanged.
	struct Case {
		const char *line;
		int Prefs::*field;
		int expected;
	} const cases[] = {
		{ .line = "NormalCycles = 2147483647", .field = &Prefs::NormalCycles, .expected = 255 },
		{ .line = "NormalCycles = -2147483648", .field = &Prefs::NormalCycles, .expected = 0 },
		{ .line = "BadLineCycles = 2147483647", .field = &Prefs::BadLineCycles, .expected = 255 },
		{ .line = "CIACycles = -2147483648", .field = &Prefs::CIACycles, .expected = 0 },
		{ .line = "CIACycles = 63", .field = &Prefs::CIACycles, .expected = 63 },
		{ .line = "FloppyCycles = 2147483647", .field = &Prefs::FloppyCycles, .expected = 255 },
		{ .line = "SkipFrames = 2147483647", .field = &Prefs::SkipFrames, .expected = 100 },
		{ .line = "ScalingDenominator = 0", .field = &Prefs::ScalingDenominator, .expected = 1 },
		{ .line = "LatencyAvg = -2147483648", .field = &Prefs::LatencyAvg, .expected = 0 },
		{ .line = "Joystick2Port = 99", .field = &Prefs::Joystick2Port, .expected = 2 },
	};
	for (const Case &c : cases) {
		Prefs prefs;
		load(prefs, std::string(c.line) + "\n");
		EXPECT_EQ(prefs.*c.field, c.expected) << c.line;
	}
}

TEST_F(PrefsTest, FileChangesOnlyWhatItNames)
{
	Prefs forced;
	forced.SkipFrames = 1;
	forced.LimitSpeed = false;
	// Starts from the forced values, not the defaults, so a Load that reset the record before
	// reading would fail the comparison below.
	Prefs prefs = forced;
	load(prefs, "FastReset = FALSE\n");
	Prefs expected = forced;
	expected.FastReset = false;
	EXPECT_TRUE(prefs == expected);

	// Keys in the file win over the values forced at start-up
	load(prefs, "SkipFrames = 3\nLimitSpeed = TRUE\n");
	EXPECT_EQ(prefs.SkipFrames, 3);
	EXPECT_TRUE(prefs.LimitSpeed);
}

TEST_F(PrefsTest, MissingFileKeepsValuesAndChecksThem)
{
	Prefs prefs;
	// These four values are outside their ranges and NormalCycles is inside. With no file to read,
	// Load must still correct the four and keep the 50.
	prefs.SkipFrames = 0;
	prefs.SIDType = -1;
	prefs.REUSize = 4;
	prefs.DisplayType = 2;
	prefs.NormalCycles = 50;
	char path[] = "/rd/none.fpr";
	prefs.Load(path);
	EXPECT_EQ(prefs.SkipFrames, 1);
	EXPECT_EQ(prefs.SIDType, SIDTYPE_NONE);
	EXPECT_EQ(prefs.REUSize, REU_NONE);
	EXPECT_EQ(prefs.DisplayType, DISPTYPE_WINDOW);
	EXPECT_EQ(prefs.NormalCycles, 50);
	EXPECT_TRUE(ThePrefsOnDisk == prefs);
}

TEST_F(PrefsTest, SaveThenLoadGivesTheSameRecord)
{
	Prefs saved;
	saved.NormalCycles = 62;
	saved.SIDType = SIDTYPE_SIDCARD;
	saved.REUSize = REU_512K;
	saved.DisplayType = DISPTYPE_SCREEN;
	// Index 2 is drive 10, hence the DrivePath10 key below. The path has no space, since reading
	// would stop there.
	strcpy(saved.DrivePath[2], "/rd/disk.d64");
	saved.SpritesOn = false;
	saved.ShowLEDs = false;
	char path[] = "/rd/saved.fpr";
	ASSERT_TRUE(saved.Save(path));
	EXPECT_NE(card.ReadFile("saved.fpr").find("DrivePath10 = /rd/disk.d64\n"), std::string::npos);
	// rfind with position 0 can match only at the start, so this requires NormalCycles to be the
	// first line of the file.
	EXPECT_EQ(card.ReadFile("saved.fpr").rfind("NormalCycles = 62\n", 0), 0u);

	Prefs loaded;
	loaded.Load(path);
	EXPECT_TRUE(loaded == saved);

	char bad[] = "/rd/no/such/dir/x.fpr";
	EXPECT_FALSE(saved.Save(bad));
}

TEST_F(PrefsTest, EqualityIgnoresOnlyTheGeekPort)
{
	Prefs a, b;
	// Negating the default guarantees a difference whatever the default is. The same is done for
	// AlwaysCopy, which must then break the equality.
	b.JoystickGeekPort = !a.JoystickGeekPort;
	EXPECT_TRUE(a == b);
	b.AlwaysCopy = !a.AlwaysCopy;
	EXPECT_TRUE(a != b);
	Prefs c;
	strcpy(c.ViewPort, "Other");
	EXPECT_FALSE(a == c);
}

// Every test program restores the global preferences after each test and each test suite: what
// one test changes, in force or on disk, is gone in the next one, whatever the order (checked
// with --gtest_shuffle), and a suite's set-up holds for each of its tests
void change_every_kind_of_field(Prefs &prefs)
{
	// Covers numbers, a flag and text buffers. The flag is flipped instead of set, so it differs
	// from whatever it held before.
	prefs.SkipFrames = 7;
	prefs.REUSize = REU_512K;
	prefs.Emul1541Proc = !prefs.Emul1541Proc;
	strcpy(prefs.DrivePath[0], "/rd/changed.d64");
	strcpy(prefs.CartridgePath, "/rd/changed.crt");
}

TEST(GlobalPrefsGuard, ATestChangesThePreferences)
{
	change_every_kind_of_field(ThePrefs);
	change_every_kind_of_field(ThePrefsOnDisk);
	EXPECT_FALSE(ThePrefs == Prefs());
}

TEST(GlobalPrefsGuard, ALaterTestSeesTheDefaults)
{
	// Has force when it runs after the test above in the same process; in the other order it sees
	// defaults that nobody has touched yet.
	EXPECT_TRUE(ThePrefs == Prefs());
	EXPECT_TRUE(ThePrefsOnDisk == Prefs());
}

class PrefsOfASuite : public ::testing::Test {
protected:
	// Runs once before the first test of the suite, not before each. The 9 therefore reaches the
	// second test only if the restore goes back to the state after this set-up and not to the
	// plain defaults.
	static void SetUpTestSuite() { ThePrefs.SkipFrames = 9; }

	// Sees the suite's preferences, then changes them for the other test of the suite to check
	static void check_and_change()
	{
		Prefs expected;
		expected.SkipFrames = 9;
		EXPECT_TRUE(ThePrefs == expected);
		// Sets SkipFrames to 7 among other changes, so whichever test runs second fails its
		// comparison if these changes survive.
		change_every_kind_of_field(ThePrefs);
	}
};

TEST_F(PrefsOfASuite, HoldForTheFirstTest) { check_and_change(); }
TEST_F(PrefsOfASuite, HoldForTheSecondTest) { check_and_change(); }

} // namespace
