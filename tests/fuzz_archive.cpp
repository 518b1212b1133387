// Fuzz target: an archive file of any content, mounted, listed and read entry by entry.
//
// The first input byte can stamp a format signature over the rest (1 T64, 2 LYNX, 3 P00, any
// other value: the bytes as they are), so that every parser is reached from an empty corpus.
#include <cstdint>
#include <cstring>
#include <string>

#include "1541t64.h"
#include "fuzz_card.h"

static void drain(Drive &d, int channel)
{
	uint8 byte;
	for (int i = 0; i < (1 << 20) && d.Read(channel, byte) == ST_OK; i++)
		;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static FuzzCard card;
	if (size < 1)
		return 0;
	std::string file(reinterpret_cast<const char *>(data + 1), size - 1);
	switch (data[0]) {
		case 1:
			file.replace(0, 14, "C64S tape file");
			break;
		case 2:
			if (file.size() < 96)
				file.resize(96, ' ');
			file.replace(56, 8, "USE LYNX");
			break;
		case 3:
			file.replace(0, 8, std::string("C64File", 8));
			break;
	}
	card.WriteFile("a.arc", file);

	ArchDrive drive(nullptr, "/rd/a.arc");
	uint8 byte;

	// The listing, then every listed name
	static const uint8 dollar[] = {'$'};
	drive.Open(0, dollar, 1);
	std::string listing;
	for (int i = 0; i < 65536; i++) {
		uint8 st = drive.Read(0, byte);
		if (st != ST_OK && st != ST_EOF)
			break;
		listing += static_cast<char>(byte);
		if (st == ST_EOF)
			break;
	}
	for (size_t line = 32; line + 32 <= listing.size(); line += 32) {
		size_t q = listing.find('"', line + 4);
		size_t e = q == std::string::npos ? q : listing.find('"', q + 1);
		if (e == std::string::npos || e > line + 31)
			continue;
		drive.Open(2, reinterpret_cast<const uint8 *>(listing.data() + q + 1), static_cast<int>(e - q - 1));
		drain(drive, 2);
		drive.Close(2);
	}

	static const uint8 star[] = {'*'};
	drive.Open(0, star, 1);
	drain(drive, 0);
	drive.Close(15);
	return 0;
}
