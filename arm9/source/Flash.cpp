// The AM29F040 flash chip: its command sequences for program, erase and autoselect.
#include "Flash.h"

#include <cstring>

namespace {

// Follows the command sequences one bus write at a time: state remembers how far a sequence has
// come, and Write either advances it, carries out the command or falls back. Program and erase
// change the caller's memory directly and set modified. Reads depend on state only in autoselect,
// and Write reports when that changes, so that a caller reading the memory directly knows when to
// switch.
const uint32 UNLOCK_ADDRESS_MASK = 0x7ff;
const uint32 UNLOCK_ADDRESS1 = 0x555;
const uint32 UNLOCK_ADDRESS2 = 0x2aa;
const uint32 SECTOR_SIZE = 0x10000;

const uint8 CMD_UNLOCK1 = 0xaa;
const uint8 CMD_UNLOCK2 = 0x55;
const uint8 CMD_PROGRAM = 0xa0;
const uint8 CMD_ERASE = 0x80;
const uint8 CMD_AUTOSELECT = 0x90;
const uint8 CMD_CHIP_ERASE = 0x10;
const uint8 CMD_SECTOR_ERASE = 0x30;
const uint8 CMD_RESET = 0xf0;

const uint8 MANUFACTURER_ID = 0x01;
const uint8 DEVICE_ID = 0xa4;

bool at(uint32 adr, uint32 unlock)
{
	return (adr & UNLOCK_ADDRESS_MASK) == unlock;
}

} // namespace

AM29F040::AM29F040(uint8 *memory) : mem(memory), state(READ), modified(false) {}

void AM29F040::Reset()
{
	// Drops a half-entered sequence; the memory and the modified flag stay.
	state = READ;
}

uint8 AM29F040::Read(uint32 adr) const
{
	adr &= SIZE - 1;
	if (state != AUTOSELECT)
		return mem[adr];
	// Only the low eight address bits count, so the codes repeat every 256 bytes.
	switch (adr & 0xff) {
	case 0:
		return MANUFACTURER_ID;
	case 1:
		return DEVICE_ID;
	default:
		return 0;
	}
}

bool AM29F040::Write(uint32 adr, uint8 byte)
{
	adr &= SIZE - 1;
	bool was_reading = ReadsMemory();
	// A byte that does not continue a sequence returns the chip to reading (autoselect only
	// leaves on a reset command)
	uint8 next = state == AUTOSELECT ? AUTOSELECT : READ;
	if (byte == CMD_RESET) {
		next = READ;
	} else {
		switch (state) {
		case READ:
		case AUTOSELECT:
			if (byte == CMD_UNLOCK1 && at(adr, UNLOCK_ADDRESS1))
				next = UNLOCKED1;
			break;
		case UNLOCKED1:
			if (byte == CMD_UNLOCK2 && at(adr, UNLOCK_ADDRESS2))
				next = UNLOCKED2;
			break;
		case UNLOCKED2:
			if (at(adr, UNLOCK_ADDRESS1)) {
				if (byte == CMD_PROGRAM)
					next = PROGRAM;
				else if (byte == CMD_ERASE)
					next = ERASE;
				else if (byte == CMD_AUTOSELECT)
					next = AUTOSELECT;
			}
			break;
		case PROGRAM:
			// Programming only clears bits; an erase sets them again
			mem[adr] &= byte;
			// Set even if no bit changed. The next state remains READ, so each byte needs its own
			// sequence.
			modified = true;
			break;
		case ERASE:
			if (byte == CMD_UNLOCK1 && at(adr, UNLOCK_ADDRESS1))
				next = ERASE_UNLOCKED1;
			break;
		case ERASE_UNLOCKED1:
			if (byte == CMD_UNLOCK2 && at(adr, UNLOCK_ADDRESS2))
				next = ERASE_UNLOCKED2;
			break;
		case ERASE_UNLOCKED2:
			if (byte == CMD_CHIP_ERASE && at(adr, UNLOCK_ADDRESS1)) {
				memset(mem, 0xff, SIZE);
				modified = true;
			} else if (byte == CMD_SECTOR_ERASE) {
				memset(mem + (adr & ~(SECTOR_SIZE - 1)), 0xff, SECTOR_SIZE);
				modified = true;
			}
			break;
		}
	}
	state = next;
	// True on entering or leaving autoselect; steps between the other states give false.
	return ReadsMemory() != was_reading;
}
