// A scratch memory card for the fuzz targets, mounted once per process.
#ifndef FUZZ_CARD_H
#define FUZZ_CARD_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "host/memory_card.h"

class FuzzCard {
public:
	FuzzCard()
	{
		char tmpl[] = "/tmp/tevro_fuzz_XXXXXX";
		root = mkdtemp(tmpl);
		host::TheMemoryCard.Configure(root);
		if (!host::TheMemoryCard.Mount())
			abort();
	}

	void write(const std::string &name, const uint8_t *data, size_t size) const
	{
		FILE *f = (::fopen)((root + "/" + name).c_str(), "wb");
		if (f == nullptr)
			abort();
		if (size > 0)
			(::fwrite)(data, 1, size, f);
		(::fclose)(f);
	}

	std::string root;
};

#endif
