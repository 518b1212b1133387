// A memory card for the fuzz targets in a RAM-backed directory, where one is available, so that
// the file written for every input costs no disk I/O.
#ifndef FUZZ_CARD_H
#define FUZZ_CARD_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/memory_card.h"

class FuzzCard {
public:
	FuzzCard()
	{
		char shm[] = "/dev/shm/tevro-fuzz-XXXXXX";
		char tmp[] = "/tmp/tevro-fuzz-XXXXXX";
		const char *d = mkdtemp(shm);
		dir = d != nullptr ? d : mkdtemp(tmp);
		host::TheMemoryCard.Configure(dir);
		if (!host::TheMemoryCard.Mount())
			abort();
	}
	~FuzzCard() { std::filesystem::remove_all(dir); }

	const std::string &host_dir() const { return dir; }
	void WriteFile(const std::string &name, const std::string &contents) const
	{
		std::ofstream(dir + "/" + name, std::ios::binary) << contents;
	}

private:
	std::string dir;
};

#endif
