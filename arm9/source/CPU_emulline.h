// The 6502 instruction core shared by the C64's 6510 and the 1541's 6502.
//
// This file is the body of a function with the parameter cycles_left (the C64's EmulateLine and
// EmulateLineInLockstep, the drive's run(int &cycles_left, int c64_left)): each processor's
// source includes CPU_common.h at the top and this file inside the function (no include guard),
// with the macros CORE_PUBLISH_BUDGET(left), CORE_STOP_BEFORE(left) and CORE_HOLD(left, pc)
// defined around it; its class supplies:
//   pages                         the PageMap of plain memory the core reads and writes directly
//   read_unmapped(adr)            the decode of a 0 read page (adr may lie past $FFFF: it wraps it)
//   dummy_read_matters(adr)       whether a read the processor makes and discards in adr's page
//                                 (of the decode's 0 read pages) may have an effect
//   write_decode(adr, byte)       the full write decode, for the 0 write pages (wraps adr the same)
//   modify_decode(adr, old, new)  the two writes of a read-modify-write there, out of line
//   read_word_paged(adr)          the two bytes at adr and adr + 1 through the page map and the
//                                 decode, out of line (an operand across a page or in the decode)
//   read_zp(adr), write_zp(adr, byte)           zero-page accesses (inline)
//   interrupt_check()             the decision at an instruction boundary (clock is its cycle):
//                                 takes a pending request that interrupt_hold lets through (and
//                                 clears interrupt_hold); the cycles of the sequence run, or 0
//   brk_vector(start)             the vector BRK fetches when its first cycle is start
//   branch_within_page(left)      a taken branch within its page ended with budget left (a
//                                 class whose lines go low at cycles keeps it: see branch)
//   call_ended(left)              the call ends with budget left (before a DMA stall's cycles)
//   trap_opcode()                 executes opcode $F2 (pc is the address of the byte after it);
//                                 the cycles it takes beyond the opcode's
//   illegal_op(op, at)            the halting opcodes
//   bvc_taken(v), bvs_taken(v)    the branch conditions of BVC and BVS for the V flag v
// and the fields a, x, y, sp, pc, nz, v_flag, d_flag, i_flag, c_flag, ram, interrupt,
// interrupt_hold (uint8, how the decision at the next boundary differs: the HOLD_ values) and the
// clock: clock (uint32, the cycle the processor has reached; the core advances it by the cycles
// run), cycle_end (uint32, the cycle where this call's budget reaches 0) and access_budget (int,
// the budget left after the current instruction's charge, stored before every access through the
// decode: the access lies in cycle cycle_end - access_budget - 1, the instruction's last).
//
// Every helper is a lambda inlined into the switch (CORE_INLINE); the memory primitives capture
// only this and the locals they change. (A helper left out of line would keep the locals in
// memory; none survives as a closure object in the optimized code.)
//
// The registers, N and Z (one value, see make_nz) and C live in locals of the same names while
// instructions run, so they stay in processor registers (V, D and I, rarely used, stay in the
// fields); they go back to the fields before a call to one of the class's hooks (which work on
// the fields, out of line) and on return, and are taken up again after the hook.
//
// Opcodes come through the page map's fetch entries without a test; one that lies where the
// decode answers arrives as $02 (see PageMap), and that case reads the real one through the
// decode and dispatches it. pc is 32 bits wide and masked only where it is set: an operand
// fetch past $FFFF takes the decode (entry 256 of the page map), which wraps the address, and an
// opcode fetch there takes the $02 case, which wraps pc.
//
// Whole instructions run while the budget left before the instruction is not negative (nor
// below stop: an interrupt line goes low at a known cycle, and the processor stops after the
// instruction that must see it, in whose next-to-last cycle or earlier that cycle lies, or a DMA
// is near; the class supplies interrupt_stop(), the budget below which CORE_HOLD decides, and the
// field stop_budget, which a write through the decode may raise and never lowers within a call) and
// CORE_STOP_BEFORE(left) is false for it (it may look at the registers and pc: a processor
// running ahead of the other stops before an instruction whose effect the other could see or
// change; constant false where none does, so that function's code is as without it); cycles_left
// is the budget left before the instruction not run. Each opcode's case charges its cycles (a
// constant: CORE_OP), an indexed read whose index carries into the high byte of the address and
// a taken branch correct the charge. The result is the cycles run. CORE_PUBLISH_BUDGET gets the
// budget left before each
// instruction, where the other processor may need to know how far this one has got; it is empty
// where no one needs to know, so that function's code is what it would be without it.
// CORE_HOLD(left, pc) decides, where the budget left before the instruction at pc is not
// negative but below stop, what comes first: the cycles the processor is held for before it
// (a DMA holding the bus; it runs then), or -1 - the cycles held when it does not run (an
// interrupt due first: -1); constant -1 where nothing holds the processor. Where the decision
// after an instruction is due (call_ends), the call ends without asking.
//
// Interrupts are decided at the start of a call only: where the decision after an instruction
// may take one, the call ends after it (RTI with a request pending and I clear, CLI, SEI or PLP
// changing I) and the caller calls again. The decision after CLI, SEI and PLP still sees the
// I flag they changed as it was (interrupt_hold); after an interrupt sequence, BRK's included,
// and after a taken branch within its page that saw a line go low in its second cycle, one
// instruction runs before the next decision.

// One opcode's case, charging its cycles (a constant)
#define CORE_OP(code) \
	case code: \
		budget -= OPCODE_CYCLES[code];

	const int budget_given = cycles_left;
	int budget = budget_given;
	unsigned a = this->a, x = this->x, y = this->y, sp = this->sp;
	uint32 pc = this->pc;
	uint32 nz = this->nz;
	bool c_flag = this->c_flag;
	uint8 *const ram = this->ram;

	// The address an indexed access reads before the index's carry reaches the high byte
	constexpr uint32 NO_UNFIXED = ~0u;
	auto unfixed_of = [](uint32 base, unsigned index) CORE_INLINE -> uint32 {
		return (base & 0xff00) | ((base + index) & 0xff);
	};

	auto store_state = [&]() CORE_INLINE {
		this->a = a;
		this->x = x;
		this->y = y;
		this->sp = sp;
		this->pc = pc & 0xffff;
		this->nz = nz;
		this->c_flag = c_flag;
	};
	auto take_state = [&]() CORE_INLINE {
		a = this->a;
		x = this->x;
		y = this->y;
		sp = this->sp;
		pc = this->pc;
		nz = this->nz;
		c_flag = this->c_flag;
	};

	auto read_byte = [this, &budget](uint32 adr) CORE_INLINE -> uint8 {
		uintptr_t page = pages.page[adr >> 8].read;
		if (page)
			return *reinterpret_cast<const uint8 *>(page + adr);
		access_budget = budget;
		return read_unmapped(adr);
	};
	// A write through the decode may bring an interrupt forward (see interrupt_stop)
	int stop = 0;
	auto write_byte = [this, &budget, &stop](uint32 adr, unsigned byte) CORE_INLINE {
		uintptr_t page = pages.write[adr >> 8];
		if (page) {
			*reinterpret_cast<uint8 *>(page + adr) = byte;
		} else {
			access_budget = budget;
			write_decode(adr, byte);
			stop = stop_budget;
		}
	};
	auto fetch_opcode = [this, &pc]() CORE_INLINE -> uint8 {
		uint32 adr = pc++;
		return *reinterpret_cast<const uint8 *>(pages.page[adr >> 8].fetch + adr);
	};
	auto fetch = [this, &pc, &budget]() CORE_INLINE -> uint8 {
		uint32 adr = pc++;
		uintptr_t page = pages.page[adr >> 8].read;
		if (page)
			return *reinterpret_cast<const uint8 *>(page + adr);
		pc &= 0xffff;
		access_budget = budget;
		return read_unmapped(adr);
	};
	// Both bytes from the page pointer unless the first is at offset $FE or $FF (tested on the
	// new pc, which the ARM has at hand)
	auto fetch_word = [this, &pc, &budget]() CORE_INLINE -> uint32 {
		uint32 adr = pc;
		pc += 2;
		uintptr_t page = pages.page[adr >> 8].read;
		if (__builtin_expect(page && (pc & 0xfe), 1)) {
			const uint8 *p = reinterpret_cast<const uint8 *>(page + adr);
			return p[0] | (p[1] << 8);
		}
		pc &= 0xffff;
		access_budget = budget;
		return read_word_paged(adr);
	};

	auto push = [ram, &sp](uint8 byte) CORE_INLINE {
		ram[0x100 + sp] = byte;
		sp = (sp - 1) & 0xff;
	};
	auto pull = [ram, &sp]() CORE_INLINE -> uint8 {
		sp = (sp + 1) & 0xff;
		return ram[0x100 + sp];
	};

	auto load_a = [&a, &nz](uint8 value) CORE_INLINE { a = nz = value; };
	auto load_x = [&x, &nz](uint8 value) CORE_INLINE { x = nz = value; };
	auto load_y = [&y, &nz](uint8 value) CORE_INLINE { y = nz = value; };

	auto adc = [&](uint8 operand) CORE_INLINE {
		unsigned carry = c_flag ? 1 : 0;
		if (!d_flag) {
			unsigned t = a + operand + carry;
			c_flag = t > 0xff;
			v_flag = !((a ^ operand) & 0x80) && ((a ^ t) & 0x80);
			a = nz = t & 0xff;
		} else {
			unsigned lo = (a & 0x0f) + (operand & 0x0f) + carry;
			if (lo > 9)
				lo += 6;
			unsigned hi = (a >> 4) + (operand >> 4);
			if (lo > 0x0f)
				hi++;
			nz = make_nz((hi << 4) & 0x80, ((a + operand + carry) & 0xff) == 0);
			v_flag = (((hi << 4) ^ a) & 0x80) && !((a ^ operand) & 0x80);
			if (hi > 9)
				hi += 6;
			c_flag = hi > 0x0f;
			a = ((hi << 4) | (lo & 0x0f)) & 0xff;
		}
	};
	// Flags always come from the binary difference
	auto sbc = [&](uint8 operand) CORE_INLINE {
		unsigned borrow = c_flag ? 0 : 1;
		uint16 t = a - operand - borrow;
		c_flag = t < 0x100;
		v_flag = ((a ^ t) & 0x80) && ((a ^ operand) & 0x80);
		nz = t & 0xff;
		if (!d_flag) {
			a = t & 0xff;
		} else {
			uint16 lo = (a & 0x0f) - (operand & 0x0f) - borrow;
			uint16 hi = (a >> 4) - (operand >> 4);
			if (lo & 0x10) {
				lo -= 6;
				hi--;
			}
			if (hi & 0x10)
				hi -= 6;
			a = ((hi << 4) | (lo & 0x0f)) & 0xff;
		}
	};
	auto compare = [&c_flag, &nz](uint8 reg, uint8 operand) CORE_INLINE {
		c_flag = reg >= operand;
		nz = (reg - operand) & 0xff;
	};
	// N from bit 7 of the operand: bit 7 of the AND is set only where the operand's is
	auto bit = [&](uint8 operand) CORE_INLINE {
		nz = (a & operand) | ((operand & 0x80) << 1);
		v_flag = operand & 0x40;
	};

	auto asl = [&c_flag, &nz](uint8 value) CORE_INLINE -> uint8 {
		c_flag = value & 0x80;
		value <<= 1;
		return nz = value;
	};
	auto lsr = [&c_flag, &nz](uint8 value) CORE_INLINE -> uint8 {
		c_flag = value & 0x01;
		value >>= 1;
		return nz = value;
	};
	auto rol = [&c_flag, &nz](uint8 value) CORE_INLINE -> uint8 {
		uint8 result = (value << 1) | (c_flag ? 0x01 : 0);
		c_flag = value & 0x80;
		return nz = result;
	};
	auto ror = [&c_flag, &nz](uint8 value) CORE_INLINE -> uint8 {
		uint8 result = (value >> 1) | (c_flag ? 0x80 : 0);
		c_flag = value & 0x01;
		return nz = result;
	};
	auto inc = [&nz](uint8 value) CORE_INLINE -> uint8 { return nz = (value + 1) & 0xff; };
	auto dec = [&nz](uint8 value) CORE_INLINE -> uint8 { return nz = (value - 1) & 0xff; };

	// Undocumented read-modify-write combinations: the shift or step, then the accumulator operation
	auto slo = [&](uint8 value) CORE_INLINE -> uint8 {
		c_flag = value & 0x80;
		value <<= 1;
		a = nz = a | value;
		return value;
	};
	auto rla = [&](uint8 value) CORE_INLINE -> uint8 {
		uint8 result = (value << 1) | (c_flag ? 0x01 : 0);
		c_flag = value & 0x80;
		a = nz = a & result;
		return result;
	};
	auto sre = [&](uint8 value) CORE_INLINE -> uint8 {
		c_flag = value & 0x01;
		value >>= 1;
		a = nz = a ^ value;
		return value;
	};
	auto rra = [&](uint8 value) CORE_INLINE -> uint8 {
		uint8 result = (value >> 1) | (c_flag ? 0x80 : 0);
		c_flag = value & 0x01;
		adc(result);
		return result;
	};
	auto dcp = [&](uint8 value) CORE_INLINE -> uint8 {
		value--;
		compare(a, value);
		return value;
	};
	auto isb = [&](uint8 value) CORE_INLINE -> uint8 {
		value++;
		sbc(value);
		return value;
	};

	// An indexed read (abs,X, abs,Y, (zp),Y) costs one cycle more when the index carries into the
	// high byte of the base: the processor reads first from the address without the carry (in
	// the cycle before the last), which matters only where that lies in the decode, and only
	// when the real one does too (a page of I/O below one of memory is left out)
	// (The accesses through the decode that read first where they do not read stay out of line:
	// they capture only this, so no local is kept in memory for them.)
	auto read_twice_decode = [this](uint32 first, uint32 adr, int left) __attribute__((noinline)) -> uint8 {
		if (!pages.page[first >> 8].read) {
			access_budget = left + 1;
			read_unmapped(first);
		}
		access_budget = left;
		return read_unmapped(adr);
	};
	auto read_indexed = [this, &budget, &read_twice_decode](uint32 base, unsigned index) CORE_INLINE -> uint8 {
		unsigned carry = ((base & 0xff) + index) >> 8;
		budget -= carry;
		uint32 adr = base + index;
		uintptr_t page = pages.page[adr >> 8].read;
		if (page)
			return *reinterpret_cast<const uint8 *>(page + adr);
		if (__builtin_expect(carry && dummy_read_matters(base), 0))
			return read_twice_decode(adr - 0x100, adr, budget);
		access_budget = budget;
		return read_unmapped(adr);
	};
	// Indexed stores always read the address without the carry first, in the cycle before the
	// write; taken where the write goes through the decode
	auto write_indexed_decode = [this](uint32 unfixed, uint32 adr, uint8 byte, int left) __attribute__((noinline)) {
		if (!pages.page[unfixed >> 8].read) {
			access_budget = left + 1;
			read_unmapped(unfixed);
		}
		access_budget = left;
		write_decode(adr, byte);
	};
	auto write_indexed = [this, &budget, &stop, &write_indexed_decode](uint32 base, unsigned index, unsigned byte) CORE_INLINE {
		uint32 adr = base + index;
		uintptr_t page = pages.write[adr >> 8];
		if (page) {
			*reinterpret_cast<uint8 *>(page + adr) = byte;
			return;
		}
		if (__builtin_expect(dummy_read_matters(base), 0)) {
			write_indexed_decode((base & 0xff00) | (adr & 0xff), adr, byte, budget);
		} else {
			access_budget = budget;
			write_decode(adr, byte);
		}
		stop = stop_budget;
	};

	// The offset byte is at pc; a taken branch costs one cycle more within the offset byte's page,
	// two more into another page (an adjacent one: bit 8 of the page number differs). The class
	// notes where a taken branch within the page ended (starting each call with none): a line that
	// went low in its second cycle waits for the instruction after it, which the class tells where
	// the call ended after the branch
	auto branch = [&](bool taken) CORE_INLINE {
		if (taken) {
			uint32 at = pc;
			uintptr_t page = pages.page[at >> 8].read;
			int offset;
			if (page) {
				offset = *reinterpret_cast<const int8 *>(page + at);
			} else {
				access_budget = budget;
				offset = static_cast<int8>(read_unmapped(at));
			}
			uint32 target = at + 1 + offset;
			budget--;
			if ((target ^ at) & 0x100)
				budget--;
			else
				branch_within_page(budget);
			pc = target & 0xffff;
		} else {
			pc++;
		}
	};

	// The call ends after the current instruction, for the decision that follows it
	auto end_call = [&]() CORE_INLINE {
		stop = budget + 1;
		call_ends = true;
	};

	// CLI, SEI or PLP changed I from before: the decision after the instruction sees before, so
	// the call ends there when it matters (a request pending, or the call ends there anyway)
	auto i_changed = [&](bool before) CORE_INLINE {
		if (i_flag != before && (interrupt.intr_any || budget < stop)) {
			interrupt_hold = before ? HOLD_IRQ : TAKE_IRQ;
			end_call();
		}
	};

	// SHA, SHX, SHY and SHS store value AND (the base's high byte + 1); an index that crosses a
	// page puts that stored value into the target's high byte as well. (A DMA cycle before the
	// last access would drop the AND from the value; the core has no RDY input, so that form
	// does not occur.)
	auto store_and_high = [&](uint32 base, unsigned index, unsigned value) CORE_INLINE {
		uint32 adr = base + index;
		value &= ((base >> 8) + 1) & 0xff;
		if ((adr ^ base) & 0x100)
			adr = (adr & 0xff) | (value << 8);
		write_byte(adr, value);
	};

	// Read-modify-write in the zero page and through the address decode. The processor reads two
	// cycles before the last and writes the byte it read back before the result: a chip register
	// sees both writes (the first acknowledges the VIC's interrupt flags it read, sets the CIA
	// mask bits it read). The indexed forms read the address without the carry (`unfixed`,
	// NO_UNFIXED for the others) one cycle before that.
	auto modify_zp = [&](uint32 adr, auto op) CORE_INLINE { write_zp(adr, op(read_zp(adr))); };
	auto modify_read_decode = [this](uint32 adr, uint32 unfixed, int left) __attribute__((noinline)) -> uint8 {
		if (!pages.page[unfixed >> 8].read) {
			access_budget = left + 3;
			read_unmapped(unfixed);
		}
		access_budget = left + 2;
		return read_unmapped(adr);
	};
	auto modify = [&](uint32 adr, uint32 unfixed, auto op) CORE_INLINE {
		uintptr_t read_page = pages.page[adr >> 8].read;
		uint8 old;
		if (read_page) {
			old = *reinterpret_cast<const uint8 *>(read_page + adr);
		} else if (__builtin_expect(unfixed != NO_UNFIXED && dummy_read_matters(unfixed), 0)) {
			old = modify_read_decode(adr, unfixed, budget);
		} else {
			access_budget = budget + 2;
			old = read_unmapped(adr);
		}
		uint8 result = op(old);
		uintptr_t page = pages.write[adr >> 8];
		if (page) {
			*reinterpret_cast<uint8 *>(page + adr) = result;
		} else {
			access_budget = budget;
			modify_decode(adr, old, result);
			stop = stop_budget;
		}
	};

	cycle_end = clock + budget_given;
	call_ends = false;
	if (interrupt.intr_any | interrupt_hold) {
		// After a sequence, or where the decision was held, the next instruction runs (in the
		// next call where this one has no budget left); a request held back is decided after it
		const uint8 held = interrupt_hold;
		clock = cycle_end - budget;
		store_state();
		const int taken = interrupt_check();
		take_state();
		budget -= taken;
		stop = stop_budget = interrupt_stop();
		if (taken | held) {
			if (budget < 0) {
				interrupt_hold = taken ? HOLD_ALL : held;
			} else {
				if (held && interrupt.intr_any && stop_budget < budget) {
					stop_budget = budget;
					call_ends = true;
				}
				stop = stop_budget < budget ? stop_budget : budget;
			}
		}
	} else {
		stop = stop_budget = interrupt_stop();
	}
	branch_within_page(budget + 1);

	// Below stop: the line's end, or what CORE_HOLD says
	auto go_on_below_stop = [&]() CORE_INLINE -> bool {
		if (budget < 0 || call_ends)
			return false;
		int held = CORE_HOLD(budget, pc);
		if (held < 0) {
			budget -= ~held;
			return false;
		}
		budget -= held;
		stop = stop_budget;
		return true;
	};

	while ((budget >= stop || go_on_below_stop()) && !CORE_STOP_BEFORE(budget)) {
		CORE_PUBLISH_BUDGET(budget);
		uint8 op = fetch_opcode();
		uint32 adr, unfixed;

	dispatch:
		switch (op) {

		// Loads
		CORE_OP(0xa9) load_a(fetch()); break;
		CORE_OP(0xa5) load_a(read_zp(fetch())); break;
		CORE_OP(0xb5) load_a(read_zp((fetch() + x) & 0xff)); break;
		CORE_OP(0xad) load_a(read_byte(fetch_word())); break;
		CORE_OP(0xbd) load_a(read_indexed(fetch_word(), x)); break;
		CORE_OP(0xb9) load_a(read_indexed(fetch_word(), y)); break;
		CORE_OP(0xa1) load_a(read_byte(read_zp_word((fetch() + x) & 0xff))); break;
		CORE_OP(0xb1) load_a(read_indexed(read_zp_word(fetch()), y)); break;

		CORE_OP(0xa2) load_x(fetch()); break;
		CORE_OP(0xa6) load_x(read_zp(fetch())); break;
		CORE_OP(0xb6) load_x(read_zp((fetch() + y) & 0xff)); break;
		CORE_OP(0xae) load_x(read_byte(fetch_word())); break;
		CORE_OP(0xbe) load_x(read_indexed(fetch_word(), y)); break;

		CORE_OP(0xa0) load_y(fetch()); break;
		CORE_OP(0xa4) load_y(read_zp(fetch())); break;
		CORE_OP(0xb4) load_y(read_zp((fetch() + x) & 0xff)); break;
		CORE_OP(0xac) load_y(read_byte(fetch_word())); break;
		CORE_OP(0xbc) load_y(read_indexed(fetch_word(), x)); break;

		// Stores
		CORE_OP(0x85) write_zp(fetch(), a); break;
		CORE_OP(0x95) write_zp((fetch() + x) & 0xff, a); break;
		CORE_OP(0x8d) write_byte(fetch_word(), a); break;
		CORE_OP(0x9d) write_indexed(fetch_word(), x, a); break;
		CORE_OP(0x99) write_indexed(fetch_word(), y, a); break;
		CORE_OP(0x81) write_byte(read_zp_word((fetch() + x) & 0xff), a); break;
		CORE_OP(0x91) write_indexed(read_zp_word(fetch()), y, a); break;

		CORE_OP(0x86) write_zp(fetch(), x); break;
		CORE_OP(0x96) write_zp((fetch() + y) & 0xff, x); break;
		CORE_OP(0x8e) write_byte(fetch_word(), x); break;

		CORE_OP(0x84) write_zp(fetch(), y); break;
		CORE_OP(0x94) write_zp((fetch() + x) & 0xff, y); break;
		CORE_OP(0x8c) write_byte(fetch_word(), y); break;

		// Transfers
		CORE_OP(0xaa) load_x(a); break;
		CORE_OP(0x8a) load_a(x); break;
		CORE_OP(0xa8) load_y(a); break;
		CORE_OP(0x98) load_a(y); break;
		CORE_OP(0xba) load_x(sp); break;
		CORE_OP(0x9a) sp = x; break;

		// Logic
		CORE_OP(0x09) load_a(a | fetch()); break;
		CORE_OP(0x05) load_a(a | read_zp(fetch())); break;
		CORE_OP(0x15) load_a(a | read_zp((fetch() + x) & 0xff)); break;
		CORE_OP(0x0d) load_a(a | read_byte(fetch_word())); break;
		CORE_OP(0x1d) load_a(a | read_indexed(fetch_word(), x)); break;
		CORE_OP(0x19) load_a(a | read_indexed(fetch_word(), y)); break;
		CORE_OP(0x01) load_a(a | read_byte(read_zp_word((fetch() + x) & 0xff))); break;
		CORE_OP(0x11) load_a(a | read_indexed(read_zp_word(fetch()), y)); break;

		CORE_OP(0x29) load_a(a & fetch()); break;
		CORE_OP(0x25) load_a(a & read_zp(fetch())); break;
		CORE_OP(0x35) load_a(a & read_zp((fetch() + x) & 0xff)); break;
		CORE_OP(0x2d) load_a(a & read_byte(fetch_word())); break;
		CORE_OP(0x3d) load_a(a & read_indexed(fetch_word(), x)); break;
		CORE_OP(0x39) load_a(a & read_indexed(fetch_word(), y)); break;
		CORE_OP(0x21) load_a(a & read_byte(read_zp_word((fetch() + x) & 0xff))); break;
		CORE_OP(0x31) load_a(a & read_indexed(read_zp_word(fetch()), y)); break;

		CORE_OP(0x49) load_a(a ^ fetch()); break;
		CORE_OP(0x45) load_a(a ^ read_zp(fetch())); break;
		CORE_OP(0x55) load_a(a ^ read_zp((fetch() + x) & 0xff)); break;
		CORE_OP(0x4d) load_a(a ^ read_byte(fetch_word())); break;
		CORE_OP(0x5d) load_a(a ^ read_indexed(fetch_word(), x)); break;
		CORE_OP(0x59) load_a(a ^ read_indexed(fetch_word(), y)); break;
		CORE_OP(0x41) load_a(a ^ read_byte(read_zp_word((fetch() + x) & 0xff))); break;
		CORE_OP(0x51) load_a(a ^ read_indexed(read_zp_word(fetch()), y)); break;

		CORE_OP(0x24) bit(read_zp(fetch())); break;
		CORE_OP(0x2c) bit(read_byte(fetch_word())); break;

		// Arithmetic
		CORE_OP(0x69) adc(fetch()); break;
		CORE_OP(0x65) adc(read_zp(fetch())); break;
		CORE_OP(0x75) adc(read_zp((fetch() + x) & 0xff)); break;
		CORE_OP(0x6d) adc(read_byte(fetch_word())); break;
		CORE_OP(0x7d) adc(read_indexed(fetch_word(), x)); break;
		CORE_OP(0x79) adc(read_indexed(fetch_word(), y)); break;
		CORE_OP(0x61) adc(read_byte(read_zp_word((fetch() + x) & 0xff))); break;
		CORE_OP(0x71) adc(read_indexed(read_zp_word(fetch()), y)); break;

		case 0xe9:
		case 0xeb:
			budget -= OPCODE_CYCLES[op];
			sbc(fetch()); break;
		CORE_OP(0xe5) sbc(read_zp(fetch())); break;
		CORE_OP(0xf5) sbc(read_zp((fetch() + x) & 0xff)); break;
		CORE_OP(0xed) sbc(read_byte(fetch_word())); break;
		CORE_OP(0xfd) sbc(read_indexed(fetch_word(), x)); break;
		CORE_OP(0xf9) sbc(read_indexed(fetch_word(), y)); break;
		CORE_OP(0xe1) sbc(read_byte(read_zp_word((fetch() + x) & 0xff))); break;
		CORE_OP(0xf1) sbc(read_indexed(read_zp_word(fetch()), y)); break;

		// Compares
		CORE_OP(0xc9) compare(a, fetch()); break;
		CORE_OP(0xc5) compare(a, read_zp(fetch())); break;
		CORE_OP(0xd5) compare(a, read_zp((fetch() + x) & 0xff)); break;
		CORE_OP(0xcd) compare(a, read_byte(fetch_word())); break;
		CORE_OP(0xdd) compare(a, read_indexed(fetch_word(), x)); break;
		CORE_OP(0xd9) compare(a, read_indexed(fetch_word(), y)); break;
		CORE_OP(0xc1) compare(a, read_byte(read_zp_word((fetch() + x) & 0xff))); break;
		CORE_OP(0xd1) compare(a, read_indexed(read_zp_word(fetch()), y)); break;

		CORE_OP(0xe0) compare(x, fetch()); break;
		CORE_OP(0xe4) compare(x, read_zp(fetch())); break;
		CORE_OP(0xec) compare(x, read_byte(fetch_word())); break;

		CORE_OP(0xc0) compare(y, fetch()); break;
		CORE_OP(0xc4) compare(y, read_zp(fetch())); break;
		CORE_OP(0xcc) compare(y, read_byte(fetch_word())); break;

		// Increments and decrements
		CORE_OP(0xe8) load_x(x + 1); break;
		CORE_OP(0xc8) load_y(y + 1); break;
		CORE_OP(0xca) load_x(x - 1); break;
		CORE_OP(0x88) load_y(y - 1); break;

		CORE_OP(0xe6) modify_zp(fetch(), inc); break;
		CORE_OP(0xf6) modify_zp((fetch() + x) & 0xff, inc); break;
		CORE_OP(0xee) modify(fetch_word(), NO_UNFIXED, inc); break;
		CORE_OP(0xfe) {
			uint32 base = fetch_word();
			modify(base + x, unfixed_of(base, x), inc);
			break;
		}

		CORE_OP(0xc6) modify_zp(fetch(), dec); break;
		CORE_OP(0xd6) modify_zp((fetch() + x) & 0xff, dec); break;
		CORE_OP(0xce) modify(fetch_word(), NO_UNFIXED, dec); break;
		CORE_OP(0xde) {
			uint32 base = fetch_word();
			modify(base + x, unfixed_of(base, x), dec);
			break;
		}

		// Shifts and rotates
		CORE_OP(0x0a) a = asl(a); break;
		CORE_OP(0x06) modify_zp(fetch(), asl); break;
		CORE_OP(0x16) modify_zp((fetch() + x) & 0xff, asl); break;
		CORE_OP(0x0e) modify(fetch_word(), NO_UNFIXED, asl); break;
		CORE_OP(0x1e) {
			uint32 base = fetch_word();
			modify(base + x, unfixed_of(base, x), asl);
			break;
		}

		CORE_OP(0x4a) a = lsr(a); break;
		CORE_OP(0x46) modify_zp(fetch(), lsr); break;
		CORE_OP(0x56) modify_zp((fetch() + x) & 0xff, lsr); break;
		CORE_OP(0x4e) modify(fetch_word(), NO_UNFIXED, lsr); break;
		CORE_OP(0x5e) {
			uint32 base = fetch_word();
			modify(base + x, unfixed_of(base, x), lsr);
			break;
		}

		CORE_OP(0x2a) a = rol(a); break;
		CORE_OP(0x26) modify_zp(fetch(), rol); break;
		CORE_OP(0x36) modify_zp((fetch() + x) & 0xff, rol); break;
		CORE_OP(0x2e) modify(fetch_word(), NO_UNFIXED, rol); break;
		CORE_OP(0x3e) {
			uint32 base = fetch_word();
			modify(base + x, unfixed_of(base, x), rol);
			break;
		}

		CORE_OP(0x6a) a = ror(a); break;
		CORE_OP(0x66) modify_zp(fetch(), ror); break;
		CORE_OP(0x76) modify_zp((fetch() + x) & 0xff, ror); break;
		CORE_OP(0x6e) modify(fetch_word(), NO_UNFIXED, ror); break;
		CORE_OP(0x7e) {
			uint32 base = fetch_word();
			modify(base + x, unfixed_of(base, x), ror);
			break;
		}

		// Flags
		CORE_OP(0x18) c_flag = false; break;
		CORE_OP(0x38) c_flag = true; break;
		CORE_OP(0xd8) d_flag = false; break;
		CORE_OP(0xf8) d_flag = true; break;
		CORE_OP(0xb8) v_flag = false; break;
		CORE_OP(0x78) {
			bool before = i_flag;
			i_flag = true;
			i_changed(before);
			break;
		}
		CORE_OP(0x58) {
			bool before = i_flag;
			i_flag = false;
			i_changed(before);
			break;
		}

		// Stack
		CORE_OP(0x48) push(a); break;
		CORE_OP(0x08) push(pack_status(nz, v_flag, d_flag, i_flag, c_flag) | STATUS_B); break;
		CORE_OP(0x68) load_a(pull()); break;
		CORE_OP(0x28) {
			bool before = i_flag;
			unpack_status(pull(), nz, v_flag, d_flag, i_flag, c_flag);
			i_changed(before);
			break;
		}

		// Jumps, subroutines and interrupts
		CORE_OP(0x4c) pc = fetch_word(); break;
		CORE_OP(0x6c) {
			uint32 p = fetch_word();
			uint32 lo = read_byte(p);
			pc = lo | (read_byte((p & 0xff00) | ((p + 1) & 0xff)) << 8);
			break;
		}
		CORE_OP(0x20) {
			uint32 target = fetch_word();
			uint32 last_byte = pc - 1;
			push(last_byte >> 8);
			push(last_byte);
			pc = target;
			break;
		}
		CORE_OP(0x60) {
			uint32 lo = pull();
			pc = (lo | (pull() << 8)) + 1;
			break;
		}
		CORE_OP(0x40) {
			unpack_status(pull(), nz, v_flag, d_flag, i_flag, c_flag);
			uint32 lo = pull();
			pc = lo | (pull() << 8);
			// The decision right after RTI sees the I flag it pulled
			if (interrupt.intr_any && !i_flag)
				end_call();
			break;
		}
		CORE_OP(0x00) {
			uint32 ret = pc + 1;
			push(ret >> 8);
			push(ret);
			push(pack_status(nz, v_flag, d_flag, i_flag, c_flag) | STATUS_B);
			i_flag = true;
			uint32 vector = brk_vector(cycle_end - budget - OPCODE_CYCLES[0x00]);
			uint32 lo = read_byte(vector);
			pc = lo | (read_byte(vector + 1) << 8);
			// The handler's first instruction runs before the next interrupt
			if (budget < stop)
				interrupt_hold = HOLD_ALL;
			break;
		}

		// Branches
		CORE_OP(0x10) branch(!(nz & NZ_NEGATIVE)); break;
		CORE_OP(0x30) branch(nz & NZ_NEGATIVE); break;
		CORE_OP(0x50) branch(bvc_taken(v_flag)); break;
		CORE_OP(0x70) branch(bvs_taken(v_flag)); break;
		CORE_OP(0x90) branch(!c_flag); break;
		CORE_OP(0xb0) branch(c_flag); break;
		CORE_OP(0xd0) branch(!nz_zero(nz)); break;
		CORE_OP(0xf0) branch(nz_zero(nz)); break;

		// NOPs; a zero-page operand is skipped (its read has no effect), an absolute one is read, as
		// the processor does (the read of a chip register has its effect)
		CORE_OP(0xea) break;
		case 0x1a:
		case 0x3a:
		case 0x5a:
		case 0x7a:
		case 0xda:
		case 0xfa:
			budget -= OPCODE_CYCLES[op];
			break;
		case 0x80:
		case 0x82:
		case 0x89:
		case 0xc2:
		case 0xe2:
		case 0x04:
		case 0x44:
		case 0x64:
		case 0x14:
		case 0x34:
		case 0x54:
		case 0x74:
		case 0xd4:
		case 0xf4:
			budget -= OPCODE_CYCLES[op];
			pc++;
			break;
		CORE_OP(0x0c) read_byte(fetch_word()); break;
		case 0x1c:
		case 0x3c:
		case 0x5c:
		case 0x7c:
		case 0xdc:
		case 0xfc:
			budget -= OPCODE_CYCLES[op];
			read_indexed(fetch_word(), x);
			break;

		// Undocumented read-modify-write instructions: the address by mode, then one tail for all,
		// the operation by the opcode's top three bits (the zero page needs no decode of its own:
		// its page reads the RAM, and its writes take the decode for the processor port)
		case 0x07:
		case 0x27:
		case 0x47:
		case 0x67:
		case 0xc7:
		case 0xe7:
			budget -= OPCODE_CYCLES[op];
			adr = fetch();
			unfixed = NO_UNFIXED;
			goto undocumented_modify;
		case 0x17:
		case 0x37:
		case 0x57:
		case 0x77:
		case 0xd7:
		case 0xf7:
			budget -= OPCODE_CYCLES[op];
			adr = (fetch() + x) & 0xff;
			unfixed = NO_UNFIXED;
			goto undocumented_modify;
		case 0x0f:
		case 0x2f:
		case 0x4f:
		case 0x6f:
		case 0xcf:
		case 0xef:
			budget -= OPCODE_CYCLES[op];
			adr = fetch_word();
			unfixed = NO_UNFIXED;
			goto undocumented_modify;
		case 0x1f:
		case 0x3f:
		case 0x5f:
		case 0x7f:
		case 0xdf:
		case 0xff:
			budget -= OPCODE_CYCLES[op];
			adr = fetch_word();
			unfixed = unfixed_of(adr, x);
			adr += x;
			goto undocumented_modify;
		case 0x1b:
		case 0x3b:
		case 0x5b:
		case 0x7b:
		case 0xdb:
		case 0xfb:
			budget -= OPCODE_CYCLES[op];
			adr = fetch_word();
			unfixed = unfixed_of(adr, y);
			adr += y;
			goto undocumented_modify;
		case 0x03:
		case 0x23:
		case 0x43:
		case 0x63:
		case 0xc3:
		case 0xe3:
			budget -= OPCODE_CYCLES[op];
			adr = read_zp_word((fetch() + x) & 0xff);
			unfixed = NO_UNFIXED;
			goto undocumented_modify;
		case 0x13:
		case 0x33:
		case 0x53:
		case 0x73:
		case 0xd3:
		case 0xf3:
			budget -= OPCODE_CYCLES[op];
			adr = read_zp_word(fetch());
			unfixed = unfixed_of(adr, y);
			adr += y;
			goto undocumented_modify;
		undocumented_modify:
			switch (op >> 5) {
			case 0: modify(adr, unfixed, slo); break;
			case 1: modify(adr, unfixed, rla); break;
			case 2: modify(adr, unfixed, sre); break;
			case 3: modify(adr, unfixed, rra); break;
			case 6: modify(adr, unfixed, dcp); break;
			default: modify(adr, unfixed, isb); break;
			}
			break;

		// Undocumented loads and stores
		CORE_OP(0x87) write_zp(fetch(), a & x); break;
		CORE_OP(0x97) write_zp((fetch() + y) & 0xff, a & x); break;
		CORE_OP(0x8f) write_byte(fetch_word(), a & x); break;
		CORE_OP(0x83) write_byte(read_zp_word((fetch() + x) & 0xff), a & x); break;

		CORE_OP(0xa7) load_a(x = read_zp(fetch())); break;
		CORE_OP(0xb7) load_a(x = read_zp((fetch() + y) & 0xff)); break;
		CORE_OP(0xaf) load_a(x = read_byte(fetch_word())); break;
		CORE_OP(0xbf) load_a(x = read_indexed(fetch_word(), y)); break;
		CORE_OP(0xa3) load_a(x = read_byte(read_zp_word((fetch() + x) & 0xff))); break;
		CORE_OP(0xb3) load_a(x = read_indexed(read_zp_word(fetch()), y)); break;

		CORE_OP(0xbb) {
			uint8 value = read_indexed(fetch_word(), y) & sp;
			sp = x = value;
			load_a(value);
			break;
		}

		// Undocumented stores of a register ANDed with the base address's high byte plus one
		CORE_OP(0x93) store_and_high(read_zp_word(fetch()), y, a & x); break;
		CORE_OP(0x9f) store_and_high(fetch_word(), y, a & x); break;
		CORE_OP(0x9b)
			sp = a & x;
			store_and_high(fetch_word(), y, sp);
			break;
		CORE_OP(0x9e) store_and_high(fetch_word(), y, x); break;
		CORE_OP(0x9c) store_and_high(fetch_word(), x, y); break;

		// Undocumented immediate operations
		case 0x0b:
		case 0x2b:
			budget -= OPCODE_CYCLES[op];
			load_a(a & fetch());
			c_flag = a & 0x80;
			break;
		CORE_OP(0x4b) {
			uint8 t = a & fetch();
			c_flag = t & 0x01;
			load_a(t >> 1);
			break;
		}
		CORE_OP(0x6b) {
			uint8 t = a & fetch();
			bool old_c = c_flag;
			a = (t >> 1) | (old_c ? 0x80 : 0);
			// N is the old carry, which is bit 7 of A here
			nz = a;
			if (!d_flag) {
				c_flag = a & 0x40;
				v_flag = ((a >> 6) ^ (a >> 5)) & 1;
			} else {
				v_flag = (t ^ a) & 0x40;
				if ((t & 0x0f) + (t & 0x01) > 5)
					a = (a & 0xf0) | ((a + 6) & 0x0f);
				c_flag = ((t + (t & 0x10)) & 0x1f0) > 0x50;
				if (c_flag)
					a = (a + 0x60) & 0xff;
			}
			break;
		}
		// ANE and LXA first OR A with a constant that varies from chip to chip: $EF for ANE and
		// $EE for LXA, the values known software needs
		CORE_OP(0x8b) load_a((a | 0xef) & x & fetch()); break;
		CORE_OP(0xab) load_a(x = (a | 0xee) & fetch()); break;
		CORE_OP(0xcb) {
			uint16 t = (x & a) - fetch();
			c_flag = t < 0x100;
			load_x(t);
			break;
		}

		// Trap into the emulator
		CORE_OP(0xf2)
			store_state();
			budget -= trap_opcode();
			take_state();
			break;

		// An opcode where the decode answers comes as $02 from the fetch page (see PageMap::fetch);
		// the real one is read through the decode. Otherwise, or when the decode answers $02
		// itself, $02 halts like the opcodes below.
		case 0x02:
			if (!pages.page[(pc - 1) >> 8].read) {
				access_budget = budget;
				op = read_unmapped(pc - 1);
				pc = ((pc - 1) & 0xffff) + 1;
				if (op != 0x02)
					goto dispatch;
			}
			[[fallthrough]];

		// Halting opcodes
		case 0x12:
		case 0x22:
		case 0x32:
		case 0x42:
		case 0x52:
		case 0x62:
		case 0x72:
		case 0x92:
		case 0xb2:
		case 0xd2:
			budget -= OPCODE_CYCLES[op];
			store_state();
			illegal_op(op, pc - 1);
			take_state();
			break;

		// Every opcode has its case
		default: __builtin_unreachable();
		}
	}
	call_ended(budget);
	store_state();
	clock = cycle_end - budget;
	cycles_left = budget;
	return budget_given - budget;
#undef CORE_OP
