// Cartridges on the console: the file browser lists .crt files, choosing one resets into it
// with nothing typed, the browser's first entry and R+START take it out again, R+RIGHT saves
// its flash, an unusable file and the expansion unit beside a cartridge are reported.
#include <cstring>
#include <string>

#include <nds.h>

#include "CPUC64.h"
#include "Cartridge.h"
#include "Prefs.h"
#include "buttons_fixture.h"
#include "cart_util.h"
#include "file.h"

namespace {

class CartBrowse : public ButtonsTest {
protected:
	std::string press(u32 keys)
	{
		HoldButtons(keys);
		ButtonSchedule release({ { 2, KEY_R }, { 3, 0 } });
		testing::internal::CaptureStdout();
		c64->poll_joystick(1);
		return testing::internal::GetCapturedStdout();
	}

	void write_cartridges()
	{
		card.WriteFile("game.crt", crt_header(CRT_NORMAL, false, true) + crt_chip(0, 0x8000, 0x2000, 0x11));
		card.WriteFile("flash.crt", crt_header(CRT_EASYFLASH, true, false) +
						   crt_chip(0, 0x8000, 0x2000, 0x11, CRT_CHIP_FLASH));
		card.WriteFile("other.crt", crt_header(7, false, true) + crt_chip(0, 0x8000, 0x2000, 0));
	}
};

TEST_F(CartBrowse, AChosenCartridgeIsPluggedInAndTheFirstEntryTakesItOut)
{
	write_cartridges();
	kbd_buf_feed("X");
	choose("game.crt");
	EXPECT_STREQ(ThePrefs.CartridgePath, "/rd/game.crt");
	ASSERT_NE(c64->TheCartridge, nullptr);
	c64->TheCPU->ExtConfig = 7;
	EXPECT_EQ(c64->TheCPU->ExtReadByte(0x8000), 0x11);
	EXPECT_STREQ(kbd_feedbuf, "");

	choose(REMOVE_CARTRIDGE);
	EXPECT_STREQ(ThePrefs.CartridgePath, "");
	EXPECT_EQ(c64->TheCartridge, nullptr);
	EXPECT_EQ(c64->TheCPU->ExtReadByte(0x8000), c64->RAM[0x8000]);
	EXPECT_STREQ(kbd_feedbuf, "");
}

TEST_F(CartBrowse, AnUnsupportedCartridgeIsNamedWithTheReasonAndLeftOut)
{
	write_cartridges();
	std::string out = choose("other.crt");
	EXPECT_NE(out.find("is a cartridge of type 7: this cartridge type is not supported"), std::string::npos) << out;
	EXPECT_EQ(c64->TheCartridge, nullptr);
	EXPECT_STREQ(ThePrefs.CartridgePath, "");
}

TEST_F(CartBrowse, RStartTakesTheCartridgeOutAndRRightSavesItsFlash)
{
	write_cartridges();
	choose("flash.crt");
	ASSERT_NE(c64->TheCartridge, nullptr);
	std::string out = press(KEY_R | KEY_RIGHT);
	EXPECT_NE(out.find("Cartridge saved to /rd/flash.crt"), std::string::npos) << out;
	press(KEY_R | KEY_START);
	EXPECT_EQ(c64->TheCartridge, nullptr);
	EXPECT_STREQ(ThePrefs.CartridgePath, "");
}

TEST_F(CartBrowse, TheExpansionUnitStaysOffBesideACartridge)
{
	write_cartridges();
	ThePrefs.REUSize = REU_512K;
	std::string out = choose("game.crt");
	EXPECT_NE(out.find("both use I/O2: the RAM expansion unit stays off"), std::string::npos) << out;
	EXPECT_EQ(ThePrefs.REUSize, REU_NONE);

	// Switching the unit on while the cartridge is in says so and leaves it off
	Prefs prefs(ThePrefs);
	prefs.REUSize = REU_256K;
	testing::internal::CaptureStdout();
	c64->NewPrefs(&prefs);
	out = testing::internal::GetCapturedStdout();
	ThePrefs = prefs;
	EXPECT_NE(out.find("stays off"), std::string::npos) << out;
	EXPECT_EQ(ThePrefs.REUSize, REU_NONE);
}

} // namespace
