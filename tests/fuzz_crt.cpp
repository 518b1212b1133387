// Fuzz target: the .crt parser and the cartridge's registers.
//
// Input: a 24-bit length and that many bytes are the file (a valid header is put in front of
// inputs that start with 'H', so that the packets get explored), then a script of accesses: per
// step an operation byte (read or write of ROML, ROMH, I/O1 or I/O2, raster lines passing, a reset, a
// snapshot round trip), a 16-bit offset and a value.
#include "Cartridge.h"
#include "fuzz_card.h"

#include <cstring>
#include <string>

namespace {

const FuzzCard &card()
{
	static const FuzzCard c;
	return c;
}

std::string header_for(uint8 type_lo, uint8 lines)
{
	std::string h(64, '\0');
	memcpy(&h[0], "C64 CARTRIDGE   ", 16);
	h[0x13] = 0x40;
	h[0x14] = 1;
	h[0x17] = char(type_lo);
	h[0x18] = lines & 1;
	h[0x19] = (lines >> 1) & 1;
	return h;
}

void run_script(Cartridge &c, const uint8 *data, size_t size, int *line)
{
	for (size_t pos = 0; pos + 4 <= size; pos += 4) {
		uint16 offset = data[pos + 1] | (data[pos + 2] << 8);
		uint8 value = data[pos + 3];
		switch (data[pos] % 11) {
		case 0: c.ReadROML(offset & 0x1fff); break;
		case 1: c.ReadROMH(offset & 0x1fff); break;
		case 2: c.WriteROML(offset & 0x1fff, value); break;
		case 3: c.WriteROMH(offset & 0x1fff, value); break;
		case 4: c.ReadIO1(0xde00 | (offset & 0xff), value); break;
		case 5: c.ReadIO2(0xdf00 | (offset & 0xff), value); break;
		case 6: c.WriteIO1(0xde00 | (offset & 0xff), value); break;
		case 7: c.WriteIO2(0xdf00 | (offset & 0xff), value); break;
		case 8: *line += value; break;
		case 9: c.Reset(); break;
		case 10: {
			uint8 state[Cartridge::STATE_SIZE];
			c.GetState(state);
			state[offset % Cartridge::STATE_SIZE] ^= value;
			c.SetState(state);
			break;
		}
		}
		c.TakeChanged();
		if (const uint8 *l = c.ROML())
			(void)*(volatile const uint8 *)(l + (offset & 0x1fff));
		if (const uint8 *h = c.ROMH())
			(void)*(volatile const uint8 *)(h + (offset & 0x1fff));
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8 *data, size_t size)
{
	card();
	if (size < 3)
		return 0;
	size_t len = data[0] | (data[1] << 8) | (data[2] << 16);
	data += 3;
	size -= 3;
	if (len > size)
		len = size;
	std::string file(reinterpret_cast<const char *>(data), len);
	if (len >= 3 && file[0] == 'H')
		file = header_for(uint8(file[1]), uint8(file[2])) + file.substr(3);
	card().WriteFile("fuzz.crt", file);
	const char *problem = nullptr;
	Cartridge *c = Cartridge::Load("/rd/fuzz.crt", &problem);
	if (c) {
		uint32 frames = 0;
		int line = 0;
		c->SetClock(&frames, &line);
		run_script(*c, data + len, size - len, &line);
		delete c;
	} else if (problem == nullptr) {
		abort();
	}
	return 0;
}
