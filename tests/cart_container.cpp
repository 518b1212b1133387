// The .crt container: what loads, where its CHIP packets land, and the reason for each kind of
// file that is refused.
#include <gtest/gtest.h>

#include <string>

#include "Cartridge.h"
#include "cart_util.h"
#include "harness.h"

namespace {

// Builds cartridge images as byte strings, writes them to a test card and loads them back from
// there, so that the loader works on a real file. The fixture's load() hands on the loader's
// result and reason unchanged, and the test that receives a cartridge must delete it. One test
// looks at banks through the ROM pointers after register writes; the other runs a table of
// malformed images and searches the reason for an expected fragment.
class CrtContainer : public ::testing::Test {
protected:
	Cartridge *load(const std::string &bytes, const char **problem)
	{
		card.WriteFile("t.crt", bytes);
		return Cartridge::Load("/rd/t.crt", problem);
	}

	TestCard card;
};

TEST_F(CrtContainer, PacketsLandInTheirBanksAndTheHeaderSetsTheLines)
{
	const char *problem = nullptr;
	// A 16 KB chip fills ROML and ROMH; a 4 KB one shows in both halves of its bank
	Cartridge *c = load(crt_header(CRT_NORMAL, false, false) + crt_chip(0, 0x8000, 0x4000, 'A'), &problem);
	ASSERT_NE(c, nullptr) << problem;
	EXPECT_FALSE(c->Exrom());
	EXPECT_FALSE(c->Game());
	EXPECT_EQ(c->ROML()[0], 'A');
	// The last byte of ROMH is the chip's offset 0x3fff: 0x2000 bytes for ROML, then 0x1fff.
	EXPECT_EQ(c->ROMH()[0x1fff], 'A');
	delete c;

	std::string ocean = crt_header(CRT_OCEAN, false, true);
	for (int b = 0; b < 3; b++)
		ocean += crt_chip(b, 0x8000, 0x2000, char('0' + b));
	c = load(ocean + crt_chip(3, 0x8000, 0x1000, '3'), &problem);
	ASSERT_NE(c, nullptr) << problem;
	EXPECT_TRUE(c->Game());
	c->WriteIO1(0xde00, 3);
	// Offset 0x1fff lies past the chip's 0x1000 bytes, so it can only hold '3' if the data is
	// repeated.
	EXPECT_EQ(c->ROML()[0x1fff], '3');
	c->WriteIO1(0xde00, 1);
	EXPECT_EQ(c->ROML()[0], '1');
	delete c;

	// A header length below 64 is read as 64; packet padding is skipped
	c = load(crt_header(CRT_NORMAL, false, true, 0x20) + crt_chip(0, 0x8000, 0x2000, 'P', 0, 5) +
		 crt_chip(0, 0xa000, 0x2000, 'Q'), &problem);
	ASSERT_NE(c, nullptr) << problem;
	EXPECT_EQ(c->ROMHBank()[5], 'Q');
	delete c;
}

TEST_F(CrtContainer, RefusedFilesNameTheReason)
{
	struct Case {
		const char *what;
		std::string bytes;
		const char *reason;
	};
	const std::string good = crt_header(CRT_NORMAL, false, true);
	// "cut data" keeps 0x1000 bytes after the 0x40 header: 0x10 of packet header and 0xff0 of the
	// 0x2000 data bytes. The length in "huge packet" added to 0x40 would wrap to 0x30 in 32 bits.
	const Case cases[] = {
		{ .what = "short", .bytes = "C64 CARTRIDGE", .reason = "too short" },
		{ .what = "signature", .bytes = "C64 CARTRIDGE  X" + good.substr(16), .reason = "no .crt signature" },
		{ .what = "version", .bytes = crt_header(CRT_NORMAL, false, true, 0x40, 3), .reason = "version" },
		{ .what = "type", .bytes = crt_header(7, false, true) + crt_chip(0, 0x8000, 0x2000, 0),
		  .reason = "type 7: this cartridge type is not supported" },
		{ .what = "no chips", .bytes = good, .reason = "no CHIP packet" },
		{ .what = "chip signature", .bytes = good + "CHAP" + crt_chip(0, 0x8000, 0x2000, 0).substr(4),
		  .reason = "no CHIP signature" },
		{ .what = "RAM chip", .bytes = good + crt_chip(0, 0x8000, 0x2000, 0, CRT_CHIP_RAM), .reason = "RAM chip" },
		{ .what = "address", .bytes = good + crt_chip(0, 0xc000, 0x2000, 0), .reason = "$8000, $A000 or $E000" },
		{ .what = "size", .bytes = good + crt_chip(0, 0xa000, 0x4000, 0), .reason = "size" },
		{ .what = "bank", .bytes = good + crt_chip(1, 0x8000, 0x2000, 0), .reason = "bank" },
		{ .what = "cut data", .bytes = (good + crt_chip(0, 0x8000, 0x2000, 0)).substr(0, 0x40 + 0x1000),
		  .reason = "ends inside a CHIP packet" },
		{ .what = "cut header", .bytes = good + crt_chip(0, 0x8000, 0x2000, 0) + "CHIP", .reason = "ends inside" },
		{ .what = "packet length", .bytes = good + "CHIP" + be32(0x0c) + be16(0) + be16(0) + be16(0x8000) +
		  be16(0x2000) + std::string(0x2000, 0), .reason = "shorter than its data" },
		{ .what = "huge packet", .bytes = good + "CHIP" + be32(0xfffffff0u) + be16(0) + be16(0) + be16(0x8000) +
		  be16(0x2000) + std::string(0x2000, 0), .reason = "impossible length" },
	};
	for (const Case &c : cases) {
		// Null again for every case, so that the previous reason cannot satisfy the checks.
		const char *problem = nullptr;
		Cartridge *cart = load(c.bytes, &problem);
		EXPECT_EQ(cart, nullptr) << c.what;
		// EXPECT_EQ lets the loop go on, so a cartridge accepted by mistake is freed here;
		// deleting null does nothing.
		delete cart;
		// Has to end the test on null, because the std::string below cannot be built from it.
		ASSERT_NE(problem, nullptr) << c.what;
		EXPECT_NE(std::string(problem).find(c.reason), std::string::npos) << c.what << ": " << problem;
	}
	EXPECT_NE(Cartridge::Problem("/rd/none.crt"), nullptr);
}

} // namespace
