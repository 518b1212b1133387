// A cartridge given on the command line: the preferences the launcher presents name it, nothing
// is typed, and a save of its flash replaces the file itself where it lies (also with a blank in
// its name), through the card.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Cartridge.h"
#include "Prefs.h"
#include "cart_util.h"
#include "fat.h"
#include "host/autostart.h"
#include "host/memory_card.h"

using host::TheAutostart;
using host::TheMemoryCard;

namespace {

std::string read_all(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

class CartLauncher : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Each test its own directory: CTest runs them side by side
		std::string templ = ::testing::TempDir() + "cart-launcher-XXXXXX";
		ASSERT_NE(mkdtemp(templ.data()), nullptr);
		base = templ;
		std::filesystem::create_directories(base + "/rd");
		std::filesystem::create_directories(base + "/games");
		std::filesystem::create_directories(base + "/tmp");
		std::ofstream(base + "/rd/Tevro.fpr") << "DrivePath8 = /rd/disk.d64\nCartridge = /rd/old.crt\n";
		setenv("TMPDIR", (base + "/tmp").c_str(), 1);
		TheMemoryCard.Configure(base + "/rd");
		TheAutostart.SetCartridgeCheck(Cartridge::Problem);
	}
	void TearDown() override
	{
		TheAutostart.Cleanup();
		TheMemoryCard.Unmount();
		unsetenv("TMPDIR");
		std::filesystem::remove_all(base);
	}

	std::string base;
};

TEST_F(CartLauncher, PreferencesNameTheCartridgeAndASaveReplacesItsFile)
{
	std::string file = base + "/games/my game.crt";
	std::string original = crt_header(CRT_EASYFLASH, true, false) + crt_chip(0, 0x8000, 0x2000, 0x11, CRT_CHIP_FLASH) +
			       crt_chip(0, 0xa000, 0x2000, 0x22, CRT_CHIP_FLASH);
	std::ofstream(file, std::ios::binary) << original;
	std::string error;
	ASSERT_TRUE(TheAutostart.AttachCartridge(file, &error)) << error;
	ASSERT_TRUE(TheAutostart.Finish(base + "/rd", &error)) << error;
	ASSERT_TRUE(fatInitDefault());

	Prefs prefs;
	char name[] = "/rd/Tevro.fpr";
	prefs.Load(name);
	EXPECT_STREQ(prefs.DrivePath[0], "/rd/disk.d64");
	const char *problem = nullptr;
	Cartridge *cart = Cartridge::Load(prefs.CartridgePath, &problem);
	ASSERT_NE(cart, nullptr) << problem;
	cart->WriteROML(0x555, 0xaa);
	cart->WriteROML(0x2aa, 0x55);
	cart->WriteROML(0x555, 0xa0);
	cart->WriteROML(0x0100, 0x01);
	EXPECT_EQ(cart->SaveFlash(), nullptr);
	delete cart;

	std::string saved = read_all(file);
	ASSERT_EQ(saved.size(), original.size());
	EXPECT_EQ(saved[0x40 + 0x10 + 0x100], 0x01);
	int entries = 0;
	for (const auto &e : std::filesystem::directory_iterator(base + "/games")) {
		(void)e;
		entries++;
	}
	EXPECT_EQ(entries, 1);	// no new file left beside it
}

TEST_F(CartLauncher, AnUnsupportedTypeIsRefusedWithTheReason)
{
	std::string file = base + "/games/other.bin";
	std::ofstream(file, std::ios::binary) << crt_header(7, false, true) + crt_chip(0, 0x8000, 0x2000, 0);
	std::string error;
	EXPECT_FALSE(TheAutostart.AttachCartridge(file, &error));
	EXPECT_EQ(error, file + " is a cartridge of type 7: this cartridge type is not supported");
}

} // namespace
