// Fuzz target: DOS commands and file names of any content, sent to the archive drive and to
// the host directory drive.
//
// The first input byte selects the drive (bit 4) and the channel (low four bits); the rest
// is the name or command, given as an OPEN name and as bytes written to channel 15. A file
// name that makes the host directory drive touch anything outside its directory aborts.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "1541fs.h"
#include "1541t64.h"
#include "fuzz_card.h"

static const uint8_t T64_IMAGE[] = {
	'C', '6', '4', 'S', ' ', 't', 'a', 'p', 'e', ' ', 'f', 'i', 'l', 'e', 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
	1, 1, 2, 0, 2, 0, 0, 0, 'F', 'U', 'Z', 'Z', ' ', ' ', ' ', ' ',
	' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
	// slot 0: PROG, $0801-$0804, data at 128
	1, 0x82, 0x01, 0x08, 0x04, 0x08, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0,
	'P', 'R', 'O', 'G', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
	// slot 1: GAME, $C000-$C002, data at 131
	1, 0x82, 0x00, 0xc0, 0x02, 0xc0, 0, 0, 131, 0, 0, 0, 0, 0, 0, 0,
	'G', 'A', 'M', 'E', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
	0xa9, 0x01, 0x60, 0xea, 0x60,
};

static const uint8_t PROGRAM[] = {0x01, 0x08, 0x60};

static std::set<std::string> entries(const std::string &dir)
{
	std::set<std::string> names;
	DIR *d = opendir(dir.c_str());
	if (d == nullptr)
		return names;
	while (struct dirent *e = readdir(d))
		names.insert(e->d_name);
	closedir(d);
	return names;
}

static void drain(Drive *d, int channel)
{
	uint8 byte;
	for (int i = 0; i < 65536 && d->Read(channel, byte) == ST_OK; i++)
		;
}

struct Drives {
	Drives()
	{
		card.WriteFile("t.t64", std::string(reinterpret_cast<const char *>(T64_IMAGE), sizeof(T64_IMAGE)));
		(::mkdir)((card.host_dir() + "/disk").c_str(), 0755);
		card.WriteFile("disk/prog", std::string(reinterpret_cast<const char *>(PROGRAM), sizeof(PROGRAM)));
		card.WriteFile("disk/game", std::string(reinterpret_cast<const char *>(PROGRAM), sizeof(PROGRAM)));
		root_entries = entries(card.host_dir());
		disk_entries = entries(card.host_dir() + "/disk");
		arch = new ArchDrive(nullptr, "/rd/t.t64");
		fs = new FSDrive(nullptr, "/rd/disk");
		if (!arch->Ready || !fs->Ready)
			abort();
	}

	// Files written into the drive's directory are removed again; nothing may appear elsewhere
	void check_and_clean()
	{
		if (entries(card.host_dir()) != root_entries)
			abort();
		for (const std::string &n : entries(card.host_dir() + "/disk"))
			if (disk_entries.count(n) == 0)
				(::unlink)((card.host_dir() + "/disk/" + n).c_str());
	}

	FuzzCard card;
	std::set<std::string> root_entries, disk_entries;
	ArchDrive *arch;
	FSDrive *fs;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static Drives drives;
	if (size < 1)
		return 0;
	Drive *drive = (data[0] & 0x10) ? static_cast<Drive *>(drives.fs) : drives.arch;
	int channel = data[0] & 0x0f;
	const uint8 *name = data + 1;
	int len = static_cast<int>(size - 1);
	if (len > 256)
		len = 256;

	drive->Open(channel, name, len);
	drain(drive, channel);
	drive->Write(channel, 0x42, true);
	drain(drive, 15);
	drive->Close(channel);

	for (int i = 0; i < len; i++)
		drive->Write(15, name[i], i + 1 == len);
	drain(drive, 15);
	drive->Close(15);

	drives.check_and_clean();
	return 0;
}
