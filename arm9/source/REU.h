// The RAM expansion unit in the expansion port: 128, 256 or 512 KB behind the 8726 controller's
// registers at $DF00-$DF0A, mirrored every 32 bytes up to the identification area at $DFA0.
//
// A transfer moves its bytes inside the register write (or the write to $FF00) that starts it,
// through the processor's view of memory, and leaves the counters and status bits as the
// controller does (the processor, held, sees them after the transfer). It holds the processor from the cycle after that write for a cycle per byte
// (two for a swap), pausing while the VIC holds BA low; the end-of-block or verify interrupt
// goes out in the cycle the transfer ends (the processor tells TransferEnded). The address
// counter counts to 512 KB; above the fitted size the expansion RAM repeats. Not emulated: the
// registers' reset with the machine, the order of the bytes against the VIC's fetches.
#ifndef REU_H
#define REU_H

#include "sysdeps.h"

class MOS6510;
class Prefs;

class REU {
public:
	REU(MOS6510 *cpu);
	~REU();

	void NewPrefs(Prefs *prefs);
	uint8 ReadRegister(uint16 reg);
	void WriteRegister(uint16 reg, uint8 byte);
	void FF00Trigger();
	// The processor's hold for the transfer ended with this machine cycle
	void TransferEnded(uint32 cycle);

private:
	void open_close_reu(int new_size);
	void execute_dma();
	bool transfer_byte(uint8 type);
	void update_interrupt(uint32 cycle);

	MOS6510 *the_cpu;
	uint8 *ex_ram;
	uint32 ram_size;
	uint32 ram_mask;

	uint8 status;
	uint8 command;
	uint8 int_mask;
	uint8 adr_control;

	// The counters a transfer advances, and the values the program wrote, which each write of an
	// address or length byte copies into the counter and autoload restores after a transfer
	uint16 c64_adr, c64_written;
	uint32 reu_adr, reu_written; // 19 bits: bank in bits 16-18
	uint16 length, length_written;

	bool transferring;
	// The REUSize setting the expansion RAM was made for
	int size_setting;
};

#endif
