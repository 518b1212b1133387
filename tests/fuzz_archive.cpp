// Fuzz target: an archive file of any content, mounted, listed and read entry by entry.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "1541t64.h"

static std::string scratch_file()
{
	return "/tmp/tevro_fuzz_archive_" + std::to_string(getpid());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const std::string path = scratch_file();
	FILE *f = fopen(path.c_str(), "wb");
	if (f == nullptr)
		return 0;
	fwrite(data, 1, size, f);
	fclose(f);

	ArchDrive drive(nullptr, path.c_str());
	uint8 byte;

	// The listing, then every listed name (first two lines hold no names)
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
		for (int i = 0; i < (1 << 20) && drive.Read(2, byte) == ST_OK; i++)
			;
		drive.Close(2);
	}

	// A wildcard load and a load of the file name pattern the archive title forms
	static const uint8 star[] = {'*'};
	drive.Open(0, star, 1);
	for (int i = 0; i < (1 << 20) && drive.Read(0, byte) == ST_OK; i++)
		;
	drive.Close(15);
	return 0;
}
