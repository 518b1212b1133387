// The global preferences kept per test: a listener, linked into every test program of the
// emulator, that copies ThePrefs and ThePrefsOnDisk before each test suite and each test and puts
// them back after, so that no test sees what another one changed.
#include <gtest/gtest.h>

#include "Prefs.h"

namespace {

class SavedPrefs {
public:
	void Take()
	{
		in_force = ThePrefs;
		on_disk = ThePrefsOnDisk;
	}
	void PutBack() const
	{
		ThePrefs = in_force;
		ThePrefsOnDisk = on_disk;
	}

private:
	Prefs in_force;
	Prefs on_disk;
};

// A suite's set-up may change the preferences for all of its tests: the suite's copy is taken
// before that set-up, each test's after it
class PrefsGuard : public ::testing::EmptyTestEventListener {
	void OnTestSuiteStart(const ::testing::TestSuite &) override { suite.Take(); }
	void OnTestStart(const ::testing::TestInfo &) override { test.Take(); }
	void OnTestEnd(const ::testing::TestInfo &) override { test.PutBack(); }
	void OnTestSuiteEnd(const ::testing::TestSuite &) override { suite.PutBack(); }

	SavedPrefs suite;
	SavedPrefs test;
};

// Installed while the program starts, before the main function of GoogleTest runs the tests;
// the listener list owns it from then on
struct PrefsGuardInstaller {
	PrefsGuardInstaller() { ::testing::UnitTest::GetInstance()->listeners().Append(new PrefsGuard); }
} ThePrefsGuardInstaller;

} // namespace
