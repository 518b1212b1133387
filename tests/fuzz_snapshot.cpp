// Fuzz target: arbitrary bytes loaded as a snapshot file into a running machine.
#include <cstdint>
#include <cstdio>
#include <string>

#include "C64.h"
#include "Prefs.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static TestCard *card = nullptr;
	static C64 *c64 = nullptr;
	if (!c64) {
		ResetConsole();
		card = new TestCard;
		c64 = TheC64 = new C64;
		c64->power_on();
	}
	FILE *f = ::fopen((card->host_dir() + "/in.fss").c_str(), "wb");
	::fwrite(data, 1, size, f);
	::fclose(f);
	char path[] = "/rd/in.fss";
	c64->LoadSnapshot(path);
	// Whatever state was restored, the next frame must run
	for (int line = 0; line < TOTAL_RASTERS; line++)
		c64->emulate_line();
	return 0;
}
