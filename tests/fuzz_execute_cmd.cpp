// Fuzz target: DOS commands and file names of any content, sent to the archive drive.
//
// The first input byte selects the channel (its low four bits); the rest is the name
// or command. Commands go both ways: as an OPEN name and as bytes written to channel 15.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "1541t64.h"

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

static ArchDrive *make_drive()
{
	std::string path = "/tmp/tevro_fuzz_cmd_" + std::to_string(getpid()) + ".t64";
	FILE *f = fopen(path.c_str(), "wb");
	fwrite(T64_IMAGE, 1, sizeof(T64_IMAGE), f);
	fclose(f);
	ArchDrive *d = new ArchDrive(nullptr, path.c_str());
	return d;
}

static void drain(Drive *d, int channel)
{
	uint8 byte;
	for (int i = 0; i < 65536 && d->Read(channel, byte) == ST_OK; i++)
		;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static ArchDrive *drive = make_drive();
	if (size < 1)
		return 0;
	int channel = data[0] & 0x0f;
	const uint8 *name = data + 1;
	int len = static_cast<int>(size - 1);
	if (len > 256)
		len = 256;

	drive->Open(channel, name, len);
	drain(drive, channel);
	drain(drive, 15);
	drive->Close(channel);

	for (int i = 0; i < len; i++)
		drive->Write(15, name[i], i + 1 == len);
	drain(drive, 15);
	drive->Close(15);
	return 0;
}
