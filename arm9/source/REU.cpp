// The RAM expansion unit: the 8726 controller's registers and the transfers between C64 memory and
// expansion RAM, with the counters, status bits and interrupt as the controller leaves them.
#include "REU.h"

#include <new>

#include "CPUC64.h"
#include "Prefs.h"

namespace {

// Register numbers (the address within the 32-byte mirror)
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
	REG_ADR_CONTROL,
	REG_MIRROR = 0x20 // the registers repeat every 32 bytes
};

const uint8 STATUS_INTERRUPT = 0x80;
const uint8 STATUS_END_OF_BLOCK = 0x40;
const uint8 STATUS_VERIFY_ERROR = 0x20;
const uint8 STATUS_BIG_CHIPS = 0x10;

const uint8 COMMAND_EXECUTE = 0x80;
const uint8 COMMAND_AUTOLOAD = 0x20;
const uint8 COMMAND_IMMEDIATE = 0x10;

const uint8 INT_ENABLE = 0x80;
const uint8 INT_END_OF_BLOCK = 0x40;
const uint8 INT_VERIFY_ERROR = 0x20;

const uint8 FIX_C64_ADDRESS = 0x80;
const uint8 FIX_REU_ADDRESS = 0x40;

// The controller's expansion address counter has 19 bits: it wraps at 512 KB whatever is fitted
const uint32 REU_ADDRESS_MASK = 0x7ffff;
const uint8 BANK_BITS = 0x07;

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

} // namespace

REU::REU(MOS6510 *cpu)
	: the_cpu(cpu), ex_ram(nullptr), ram_size(0), ram_mask(0), status(STATUS_END_OF_BLOCK), command(0),
	  int_mask(0), adr_control(0), c64_adr(0), c64_written(0), reu_adr(0), reu_written(0), length(0),
	  length_written(0), transferring(false), size_setting(REU_NONE)
{
	open_close_reu(ThePrefs.REUSize);
}

REU::~REU()
{
	delete[] ex_ram;
}

void REU::NewPrefs(Prefs *prefs)
{
	open_close_reu(prefs->REUSize);
}

// Replaces the expansion RAM when the size setting changes; its old contents are lost
void REU::open_close_reu(int new_size)
{
	if (new_size == size_setting)
		return;
	size_setting = new_size;
	delete[] ex_ram;
	ex_ram = nullptr;
	ram_size = ram_mask = 0;
	status &= ~STATUS_BIG_CHIPS;

	uint32 size = size_of(new_size);
	if (size == 0)
		return;
	ex_ram = new (std::nothrow) uint8[size];
	if (!ex_ram)
		return;
	ram_size = size;
	ram_mask = size - 1;
	if (size > 0x20000)
		status |= STATUS_BIG_CHIPS;
}

uint8 REU::ReadRegister(uint16 reg)
{
	if (!ex_ram)
		return rand();
	switch (reg & (REG_MIRROR - 1)) {
	case REG_STATUS: {
		// Reading the status clears the interrupt, end of block and verify error bits
		uint8 byte = status;
		status &= ~(STATUS_INTERRUPT | STATUS_END_OF_BLOCK | STATUS_VERIFY_ERROR);
		the_cpu->ClearExpansionIRQ();
		return byte;
	}
	case REG_COMMAND:
		return command;
	case REG_C64_LO:
		return c64_adr & 0xff;
	case REG_C64_HI:
		return c64_adr >> 8;
	case REG_REU_LO:
		return reu_adr & 0xff;
	case REG_REU_MID:
		return (reu_adr >> 8) & 0xff;
	case REG_REU_BANK:
		return (reu_adr >> 16) | ~BANK_BITS;
	case REG_LEN_LO:
		return length & 0xff;
	case REG_LEN_HI:
		return length >> 8;
	case REG_INT_MASK:
		return int_mask | ~(INT_ENABLE | INT_END_OF_BLOCK | INT_VERIFY_ERROR);
	case REG_ADR_CONTROL:
		return adr_control | ~(FIX_C64_ADDRESS | FIX_REU_ADDRESS);
	default:
		return 0xff;
	}
}

void REU::WriteRegister(uint16 reg, uint8 byte)
{
	if (!ex_ram)
		return;
	switch (reg & (REG_MIRROR - 1)) {
	case REG_COMMAND:
		command = byte;
		// A transfer that writes this register does not start another one
		if ((byte & (COMMAND_EXECUTE | COMMAND_IMMEDIATE)) == (COMMAND_EXECUTE | COMMAND_IMMEDIATE)
			&& !transferring)
			execute_dma();
		break;
	case REG_C64_LO:
		c64_adr = c64_written = (c64_written & 0xff00) | byte;
		break;
	case REG_C64_HI:
		c64_adr = c64_written = (c64_written & 0x00ff) | (byte << 8);
		break;
	case REG_REU_LO:
		reu_written = (reu_written & ~0xffu) | byte;
		reu_adr = (reu_adr & ~0xffffu) | (reu_written & 0xffff);
		break;
	case REG_REU_MID:
		reu_written = (reu_written & ~0xff00u) | (byte << 8);
		reu_adr = (reu_adr & ~0xffffu) | (reu_written & 0xffff);
		break;
	case REG_REU_BANK:
		reu_written = (reu_written & 0xffff) | ((byte & BANK_BITS) << 16);
		reu_adr = (reu_adr & 0xffff) | ((byte & BANK_BITS) << 16);
		break;
	case REG_LEN_LO:
		length = length_written = (length_written & 0xff00) | byte;
		break;
	case REG_LEN_HI:
		length = length_written = (length_written & 0x00ff) | (byte << 8);
		break;
	case REG_INT_MASK:
		// A condition already met interrupts at once
		int_mask = byte & (INT_ENABLE | INT_END_OF_BLOCK | INT_VERIFY_ERROR);
		update_interrupt(the_cpu->AccessCycle());
		break;
	case REG_ADR_CONTROL:
		adr_control = byte & (FIX_C64_ADDRESS | FIX_REU_ADDRESS);
		break;
	default:
		break;
	}
}

void REU::FF00Trigger()
{
	if (ex_ram && !transferring && (command & (COMMAND_EXECUTE | COMMAND_IMMEDIATE)) == COMMAND_EXECUTE)
		execute_dma();
}

// One byte at the current counters; true if a verify found it different
inline bool REU::transfer_byte(uint8 type)
{
	uint8 &reu_byte = ex_ram[reu_adr & ram_mask];
	switch (type) {
	case DMA_STASH:
		reu_byte = the_cpu->REUReadByte(c64_adr);
		return false;
	case DMA_FETCH:
		the_cpu->REUWriteByte(c64_adr, reu_byte);
		return false;
	case DMA_SWAP: {
		uint8 byte = the_cpu->REUReadByte(c64_adr);
		the_cpu->REUWriteByte(c64_adr, reu_byte);
		reu_byte = byte;
		return false;
	}
	default:
		return reu_byte != the_cpu->REUReadByte(c64_adr);
	}
}

// Both addresses advance after every byte, the last one included; the length counts down to 1
// and stays there, so a length of 0 moves 65,536 bytes. A verify error stops the transfer after
// the differing byte, and is also the end of the block when it is the last byte.
void REU::execute_dma()
{
	transferring = true;

	// The transfer may write the registers themselves; type and modes are taken at the start
	uint8 type = command & 3;
	bool autoload = command & COMMAND_AUTOLOAD;
	uint16 c64_step = (adr_control & FIX_C64_ADDRESS) ? 0 : 1;
	uint32 reu_step = (adr_control & FIX_REU_ADDRESS) ? 0 : 1;

	// The processor is halted a cycle per byte, two for a swap (a read and a write on its bus),
	// one more for a verify's difference before the last byte
	int cycles = 0;
	const int cycles_per_byte = type == DMA_SWAP ? 2 : 1;
	for (;;) {
		bool differs = transfer_byte(type);
		cycles += cycles_per_byte;
		c64_adr += c64_step;
		reu_adr = (reu_adr + reu_step) & REU_ADDRESS_MASK;
		if (differs)
			status |= STATUS_VERIFY_ERROR;
		if (length == 1) {
			status |= STATUS_END_OF_BLOCK;
			break;
		}
		length--;
		if (differs) {
			// The unit has the next byte in hand by then: when that one is the last and matches,
			// the block has ended as well
			cycles++;
			if (length == 1 && !transfer_byte(type))
				status |= STATUS_END_OF_BLOCK;
			break;
		}
	}
	the_cpu->HoldForDMA(cycles);

	if (autoload) {
		c64_adr = c64_written;
		reu_adr = reu_written;
		length = length_written;
	}
	command = (command & ~COMMAND_EXECUTE) | COMMAND_IMMEDIATE;

	transferring = false;
}

// The status bits are set with the transfer (the processor, held, reads them after its end); the
// interrupt goes out when it ends
void REU::TransferEnded(uint32 cycle)
{
	update_interrupt(cycle);
}

// Status bit 7 follows the enabled conditions, and the interrupt output goes low in the cycle
// given (the processor's last, or the one it was held until): the processor takes it after the
// instruction that follows
void REU::update_interrupt(uint32 cycle)
{
	if (!(int_mask & INT_ENABLE) || (status & STATUS_INTERRUPT))
		return;
	if (((int_mask & INT_END_OF_BLOCK) && (status & STATUS_END_OF_BLOCK))
		|| ((int_mask & INT_VERIFY_ERROR) && (status & STATUS_VERIFY_ERROR))) {
		status |= STATUS_INTERRUPT;
		the_cpu->TriggerExpansionIRQ();
		the_cpu->InterruptDueAt(cycle);
	}
}
