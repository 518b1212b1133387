// The RAM expansion unit: register file and the transfers between C64 memory and expansion RAM.
#include "REU.h"

#include <new>

#include "CPUC64.h"
#include "Prefs.h"

namespace {

// Register numbers
enum {
	REG_STATUS,
	REG_COMMAND,
	REG_C64_LO,
	REG_C64_HI,
	REG_REU_LO,
	REG_REU_MID,
	REG_REU_BANK,
	REG_LEN_LO,
	REG_LEN_HI,
	REG_INT_MASK,
	REG_ADR_CONTROL
};

const uint8 STATUS_END_OF_BLOCK = 0x40;
const uint8 STATUS_VERIFY_ERROR = 0x20;
const uint8 STATUS_BIG_CHIPS = 0x10;

const uint8 COMMAND_EXECUTE = 0x80;
const uint8 COMMAND_AUTOLOAD = 0x20;
const uint8 COMMAND_IMMEDIATE = 0x10;

const uint8 FIX_C64_ADDRESS = 0x80;
const uint8 FIX_REU_ADDRESS = 0x40;

enum { DMA_STASH, DMA_FETCH, DMA_SWAP, DMA_VERIFY };

uint32 size_of(int reu_size)
{
	switch (reu_size) {
	case REU_128K:
		return 0x20000;
	case REU_256K:
		return 0x40000;
	case REU_512K:
		return 0x80000;
	default:
		return 0;
	}
}

}  // namespace

REU::REU(MOS6510 *cpu) : the_cpu(cpu), ex_ram(nullptr), ram_size(0), ram_mask(0), transferring(false)
{
	regs[REG_STATUS] = STATUS_END_OF_BLOCK;
	for (int i = 1; i <= REG_ADR_CONTROL; i++)
		regs[i] = 0;
	for (int i = REG_ADR_CONTROL + 1; i < 16; i++)
		regs[i] = 0xff;
	open_close_reu(REU_NONE, ThePrefs.REUSize);
}

REU::~REU()
{
	delete[] ex_ram;
}

void REU::NewPrefs(Prefs *prefs)
{
	open_close_reu(ThePrefs.REUSize, prefs->REUSize);
}

// Replaces the expansion RAM when the size changes; its old contents are lost
void REU::open_close_reu(int old_size, int new_size)
{
	if (old_size == new_size)
		return;
	delete[] ex_ram;
	ex_ram = nullptr;
	ram_size = ram_mask = 0;
	regs[REG_STATUS] &= ~STATUS_BIG_CHIPS;

	uint32 size = size_of(new_size);
	if (size == 0)
		return;
	ex_ram = new (std::nothrow) uint8[size];
	if (!ex_ram)
		return;
	ram_size = size;
	ram_mask = size - 1;
	if (size > 0x20000)
		regs[REG_STATUS] |= STATUS_BIG_CHIPS;
}

uint8 REU::ReadRegister(uint16 reg)
{
	if (!ex_ram)
		return rand();
	switch (reg & 0x0f) {
	case REG_STATUS: {
		uint8 status = regs[REG_STATUS];
		regs[REG_STATUS] &= 0x1f;
		return status;
	}
	case REG_REU_BANK:
		return regs[REG_REU_BANK] | 0xf8;
	case REG_INT_MASK:
		return regs[REG_INT_MASK] | 0x1f;
	case REG_ADR_CONTROL:
		return regs[REG_ADR_CONTROL] | 0x3f;
	default:
		return regs[reg & 0x0f];
	}
}

void REU::WriteRegister(uint16 reg, uint8 byte)
{
	if (!ex_ram)
		return;
	reg &= 0x0f;
	if (reg == REG_STATUS || reg > REG_ADR_CONTROL)
		return;
	regs[reg] = byte;
	// A transfer that writes this register does not start another one
	if (reg == REG_COMMAND && (byte & (COMMAND_EXECUTE | COMMAND_IMMEDIATE)) == (COMMAND_EXECUTE | COMMAND_IMMEDIATE)
		&& !transferring)
		execute_dma();
}

void REU::FF00Trigger()
{
	if (ex_ram && !transferring && (regs[REG_COMMAND] & (COMMAND_EXECUTE | COMMAND_IMMEDIATE)) == COMMAND_EXECUTE)
		execute_dma();
}

void REU::execute_dma()
{
	transferring = true;

	// The transfer may write the registers themselves; type and autoload are taken at the start
	uint8 command = regs[REG_COMMAND];
	uint16 c64_adr = regs[REG_C64_LO] | (regs[REG_C64_HI] << 8);
	uint32 reu_adr = regs[REG_REU_LO] | (regs[REG_REU_MID] << 8) | (regs[REG_REU_BANK] << 16);
	uint32 length = regs[REG_LEN_LO] | (regs[REG_LEN_HI] << 8);
	if (length == 0)
		length = 0x10000;
	uint16 c64_step = (regs[REG_ADR_CONTROL] & FIX_C64_ADDRESS) ? 0 : 1;
	uint32 reu_step = (regs[REG_ADR_CONTROL] & FIX_REU_ADDRESS) ? 0 : 1;

	switch (command & 3) {
	case DMA_STASH:
		for (; length; length--) {
			ex_ram[reu_adr & ram_mask] = the_cpu->REUReadByte(c64_adr);
			c64_adr += c64_step;
			reu_adr += reu_step;
		}
		break;
	case DMA_FETCH:
		for (; length; length--) {
			the_cpu->REUWriteByte(c64_adr, ex_ram[reu_adr & ram_mask]);
			c64_adr += c64_step;
			reu_adr += reu_step;
		}
		break;
	case DMA_SWAP:
		for (; length; length--) {
			uint8 byte = the_cpu->REUReadByte(c64_adr);
			the_cpu->REUWriteByte(c64_adr, ex_ram[reu_adr & ram_mask]);
			ex_ram[reu_adr & ram_mask] = byte;
			c64_adr += c64_step;
			reu_adr += reu_step;
		}
		break;
	case DMA_VERIFY:
		for (; length; length--) {
			if (ex_ram[reu_adr & ram_mask] != the_cpu->REUReadByte(c64_adr)) {
				regs[REG_STATUS] |= STATUS_VERIFY_ERROR;
				break;
			}
			c64_adr += c64_step;
			reu_adr += reu_step;
		}
		break;
	}

	if (!(command & COMMAND_AUTOLOAD)) {
		regs[REG_C64_LO] = c64_adr & 0xff;
		regs[REG_C64_HI] = c64_adr >> 8;
		regs[REG_REU_LO] = reu_adr & 0xff;
		regs[REG_REU_MID] = (reu_adr >> 8) & 0xff;
		regs[REG_REU_BANK] = (reu_adr >> 16) & 0xff;
		regs[REG_LEN_LO] = length & 0xff;
		regs[REG_LEN_HI] = (length >> 8) & 0xff;
	}
	regs[REG_STATUS] |= STATUS_END_OF_BLOCK;
	regs[REG_COMMAND] &= ~COMMAND_EXECUTE;

	transferring = false;
}
