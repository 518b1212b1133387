// The AM29F040 flash chip of flash cartridges: 512 KB in eight 64 KB sectors, read like a ROM,
// programmed and erased through the JEDEC command sequences written to it.
//
// Emulated: reset ($F0), byte program (AA 55 A0, then the byte, which can only clear bits),
// chip erase (AA 55 80 AA 55 10), sector erase (AA 55 80 AA 55 30 at the sector), autoselect
// (AA 55 90: manufacturer $01, device $A4, no sector protected). The unlock addresses are
// decoded on A0-A10 ($555 and $2AA). Not emulated: the time a program or an erase takes (both
// are done at once, so status polling on DQ7 or DQ6 ends at its first read), the erase suspend,
// sector protection.
#ifndef FLASH_H
#define FLASH_H

#include "sysdeps.h"

class AM29F040 {
public:
	static const uint32 SIZE = 0x80000;

	// memory: SIZE bytes, owned by the caller
	explicit AM29F040(uint8 *memory);

	void Reset();
	// True while reads return the memory as it is (not the autoselect codes)
	bool ReadsMemory() const { return state != AUTOSELECT; }
	uint8 Read(uint32 adr) const;
	// A bus write; true when it changes whether reads return the memory
	bool Write(uint32 adr, uint8 byte);

	// Something was programmed or erased since the last ClearModified
	bool Modified() const { return modified; }
	void ClearModified() { modified = false; }

	// Command state, for snapshots
	uint8 State() const { return state; }
	void SetState(uint8 s) { state = s < STATES ? s : uint8(READ); }

private:
	enum { READ, UNLOCKED1, UNLOCKED2, PROGRAM, ERASE, ERASE_UNLOCKED1, ERASE_UNLOCKED2, AUTOSELECT, STATES };
	uint8 *mem;
	uint8 state;
	bool modified;
};

#endif
