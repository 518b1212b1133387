// The placeholder ROM images linked in when the build is given no real ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> read_placeholder(const char *name)
{
	std::string path = std::string(TEVRO_SOURCE_DIR) + "/arm9/source/placeholder/" + name;
	std::vector<unsigned char> data;
	FILE *f = fopen(path.c_str(), "rb");
	if (!f) {
		ADD_FAILURE() << "missing " << path;
		return data;
	}
	int c;
	while ((c = fgetc(f)) != EOF)
		data.push_back(static_cast<unsigned char>(c));
	fclose(f);
	return data;
}

TEST(PlaceholderRoms, HaveTheSizesOfTheRealImages)
{
	const struct {
		const char *file;
		size_t size;
	} roms[] = {
		{ .file = "basic.bin", .size = 8192 },
		{ .file = "kernal.bin", .size = 8192 },
		{ .file = "chargen.bin", .size = 4096 },
		{ .file = "drive.bin", .size = 16384 },
	};
	for (const auto &r : roms)
		EXPECT_EQ(read_placeholder(r.file).size(), r.size) << r.file;
}

TEST(PlaceholderRoms, CharacterRomHasBothSetsWithReversedHalves)
{
	std::vector<unsigned char> rom = read_placeholder("chargen.bin");
	ASSERT_EQ(rom.size(), 4096u);
	for (int set = 0; set < 2; set++)
		for (int i = 0; i < 1024; i++)
			ASSERT_EQ(rom[set * 2048 + 1024 + i], rom[set * 2048 + i] ^ 0xff) << "set " << set << " byte " << i;
	auto glyph = [&](int set, int code) { return std::vector<unsigned char>(&rom[set * 2048 + code * 8], &rom[set * 2048 + code * 8 + 8]); };
	// Screen code 32 is blank; letters 1-26 are capitals in the first set and small letters in the second,
	// whose capitals sit at 65-90
	EXPECT_EQ(glyph(0, 32), std::vector<unsigned char>(8, 0));
	for (int code = 1; code <= 26; code++) {
		EXPECT_NE(glyph(0, code), glyph(1, code)) << code;
		EXPECT_EQ(glyph(0, code), glyph(1, code + 64)) << code;
	}
	for (int code = 27; code < 64; code++)
		EXPECT_EQ(glyph(0, code), glyph(1, code)) << code;
}

TEST(PlaceholderRoms, KernalStartsItsMessageProgramOutsideThePatchedRoutines)
{
	std::vector<unsigned char> rom = read_placeholder("kernal.bin");
	ASSERT_EQ(rom.size(), 8192u);
	int reset = rom[0x1ffc] | rom[0x1ffd] << 8;
	EXPECT_GE(reset, 0xe000);
	EXPECT_LT(reset, 0xed00) << "the serial bus routines from $ed23 on are patched with traps";
	// The message, in screen codes of the lower/upper case set
	std::string text;
	for (const char *p = "ROM images missing"; *p; p++)
		text += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 1 : *p);
	EXPECT_NE(std::string(rom.begin(), rom.end()).find(text), std::string::npos);
}

} // namespace
