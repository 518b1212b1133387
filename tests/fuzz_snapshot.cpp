// Fuzz target: snapshot files loaded into a running machine.
//
// Input: the first byte selects the file. Bit 0 set: the rest of the input is the whole file.
// Bit 0 clear: a valid snapshot with the drive part, whose record areas (video chip, SID, both
// CIAs, 6510, drive path, drive processor, job layer; padding and separators included) are
// overwritten with the rest of the input, in that order; bit 1 clears the drive flag, and
// bit 2 cuts the file at a length taken from the second byte. Afterwards a frame must run.
#include <cstdint>
#include <cstdio>
#include <string>

#include "C64.h"
#include "Prefs.h"
#include "fuzz_card.h"
#include "harness.h"

namespace {

// Offsets and lengths of the record areas in a snapshot with the drive part
const struct {
	size_t offset, size;
} RECORD_AREAS[] = {
	{ .offset = 16, .size = 201 },
	{ .offset = 66777, .size = 19 },
	{ .offset = 66796, .size = 256 },
	{ .offset = 69100, .size = 63 },
};

const size_t DRIVE_SNAPSHOT_SIZE = 69163;

std::string read_host_file(const std::string &path)
{
	std::string s;
	FILE *f = ::fopen(path.c_str(), "rb");
	if (!f)
		return s;
	char buf[4096];
	size_t n;
	while ((n = ::fread(buf, 1, sizeof(buf), f)) > 0)
		s.append(buf, n);
	::fclose(f);
	return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const FuzzCard *card = nullptr;
	static C64 *c64 = nullptr;
	static std::string valid;
	if (!c64) {
		ResetConsole();
		// Destroyed at exit, with the directory
		static const FuzzCard fuzz_card;
		card = &fuzz_card;
		c64 = TheC64 = new C64;
		c64->power_on();
		ThePrefs.Emul1541Proc = true;
		c64->SaveSnapshot(const_cast<char *>("/rd/valid.fss"));
		ThePrefs.Emul1541Proc = false;
		valid = read_host_file(card->host_dir() + "/valid.fss");
		if (valid.size() != DRIVE_SNAPSHOT_SIZE)
			abort();
	}
	if (size == 0)
		return 0;

	std::string file;
	uint8 mode = data[0];
	if (mode & 1) {
		file.assign(reinterpret_cast<const char *>(data + 1), size - 1);
	} else {
		file = valid;
		size_t in = 1;
		for (const auto &area : RECORD_AREAS)
			for (size_t i = 0; i < area.size && in < size; i++)
				file[area.offset + i] = static_cast<char>(data[in++]);
		if (mode & 2)
			file[15] = 0;
		if ((mode & 4) && size > 1)
			file.resize(size_t(data[1]) * DRIVE_SNAPSHOT_SIZE / 256);
	}

	FILE *f = ::fopen((card->host_dir() + "/in.fss").c_str(), "wb");
	::fwrite(file.data(), 1, file.size(), f);
	::fclose(f);
	char path[] = "/rd/in.fss";
	c64->LoadSnapshot(path);
	// Whatever state was restored, the next frame must run
	for (int line = 0; line < TOTAL_RASTERS; line++)
		c64->emulate_line();
	return 0;
}
