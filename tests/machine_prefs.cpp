// The preferences record and its file.
#include <gtest/gtest.h>

#include "Prefs.h"
#include "harness.h"

namespace {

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
	struct Case {
		const char *line;
		bool (*check)(const Prefs &);
	} const cases[] = {
		{ "SkipFrames = 0", [](const Prefs &p) { return p.SkipFrames == 1; } },
		{ "SkipFrames = -5", [](const Prefs &p) { return p.SkipFrames == 1; } },
		{ "SkipFrames = 3", [](const Prefs &p) { return p.SkipFrames == 3; } },
		{ "NormalCycles = abc", [](const Prefs &p) { return p.NormalCycles == 0; } },
		{ "NormalCycles = 60xyz", [](const Prefs &p) { return p.NormalCycles == 60; } },
		{ "SIDType = NONE", [](const Prefs &p) { return p.SIDType == SIDTYPE_NONE; } },
		{ "SIDType = digital", [](const Prefs &p) { return p.SIDType == SIDTYPE_NONE; } },
		{ "SIDType = SIDCARD", [](const Prefs &p) { return p.SIDType == SIDTYPE_SIDCARD; } },
		{ "REUSize = 1024K", [](const Prefs &p) { return p.REUSize == REU_NONE; } },
		{ "REUSize = 256K", [](const Prefs &p) { return p.REUSize == REU_256K; } },
		{ "DisplayType = WINDOW", [](const Prefs &p) { return p.DisplayType == DISPTYPE_WINDOW; } },
		{ "DisplayType = SCREEN", [](const Prefs &p) { return p.DisplayType == DISPTYPE_SCREEN; } },
		{ "SpritesOn = true", [](const Prefs &p) { return !p.SpritesOn; } },
		{ "SpritesOn = YES", [](const Prefs &p) { return !p.SpritesOn; } },
		{ "CIAIRQHack = TRUE", [](const Prefs &p) { return p.CIAIRQHack; } },
		{ "DrivePath8 = /rd/my disk.d64", [](const Prefs &p) { return strcmp(p.DrivePath[0], "/rd/my") == 0; } },
		{ "DrivePath11 = /rd/games", [](const Prefs &p) { return strcmp(p.DrivePath[3], "/rd/games") == 0; } },
		// Malformed lines are skipped
		{ "SkipFrames=4", [](const Prefs &p) { return p.SkipFrames == 2; } },
		{ "SkipFrames 4", [](const Prefs &p) { return p.SkipFrames == 2; } },
		{ "SkipFrames =", [](const Prefs &p) { return p.SkipFrames == 2; } },
		{ "skipframes = 4", [](const Prefs &p) { return p.SkipFrames == 2; } },
		{ "JoystickGeekPort = TRUE", [](const Prefs &p) { return !p.JoystickGeekPort; } },
		// A later line wins
		{ "SkipFrames = 4\nSkipFrames = 5", [](const Prefs &p) { return p.SkipFrames == 5; } },
	};
	for (const Case &c : cases) {
		Prefs prefs;
		load(prefs, std::string(c.line) + "\n");
		EXPECT_TRUE(c.check(prefs)) << c.line;
		EXPECT_TRUE(ThePrefsOnDisk == prefs) << c.line;
	}
}

// No number in the file can stall the line loop or overflow the arithmetic that uses it
TEST_F(PrefsTest, NumbersAreClampedToTheirRanges)
{
	struct Case {
		const char *line;
		int Prefs::*field;
		int expected;
	} const cases[] = {
		{ "NormalCycles = 2147483647", &Prefs::NormalCycles, 255 },
		{ "NormalCycles = -2147483648", &Prefs::NormalCycles, 0 },
		{ "BadLineCycles = 2147483647", &Prefs::BadLineCycles, 255 },
		{ "CIACycles = -2147483648", &Prefs::CIACycles, 0 },
		{ "CIACycles = 63", &Prefs::CIACycles, 63 },
		{ "FloppyCycles = 2147483647", &Prefs::FloppyCycles, 255 },
		{ "SkipFrames = 2147483647", &Prefs::SkipFrames, 100 },
		{ "ScalingDenominator = 0", &Prefs::ScalingDenominator, 1 },
		{ "LatencyAvg = -2147483648", &Prefs::LatencyAvg, 0 },
		{ "Joystick2Port = 99", &Prefs::Joystick2Port, 2 },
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
	strcpy(saved.DrivePath[2], "/rd/disk.d64");
	saved.SpritesOn = false;
	saved.ShowLEDs = false;
	char path[] = "/rd/saved.fpr";
	ASSERT_TRUE(saved.Save(path));
	EXPECT_NE(card.ReadFile("saved.fpr").find("DrivePath10 = /rd/disk.d64\n"), std::string::npos);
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
	EXPECT_TRUE(ThePrefs == Prefs());
	EXPECT_TRUE(ThePrefsOnDisk == Prefs());
}

class PrefsOfASuite : public ::testing::Test {
protected:
	static void SetUpTestSuite() { ThePrefs.SkipFrames = 9; }

	// Sees the suite's preferences, then changes them for the other test of the suite to check
	static void check_and_change()
	{
		Prefs expected;
		expected.SkipFrames = 9;
		EXPECT_TRUE(ThePrefs == expected);
		change_every_kind_of_field(ThePrefs);
	}
};

TEST_F(PrefsOfASuite, HoldForTheFirstTest) { check_and_change(); }
TEST_F(PrefsOfASuite, HoldForTheSecondTest) { check_and_change(); }

} // namespace
