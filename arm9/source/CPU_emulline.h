// The 6502 instruction core shared by the C64's 6510 and the 1541's 6502.
//
// This file is the body of a function with the parameter cycles_left (the C64's EmulateLine and
// EmulateLineInLockstep, the drive's run(int &cycles_left, int c64_left)): each processor's
// source includes CPU_common.h at the top and this file inside the function (no include guard),
// with the macros CORE_PUBLISH_BUDGET(left) and CORE_STOP_BEFORE(left) defined around it; its
// class supplies:
//   pages                         the PageMap of plain memory the core reads and writes directly
//   read_unmapped(adr)            the decode of a null read page
//   write_decode(adr, byte)       the full write decode, for the null write pages
//   read_zp(adr), write_zp(adr, byte)           zero-page accesses (inline)
//   interrupt_check(last_cycles)  takes a pending request; sets last_cycles when a sequence runs
//   trap_opcode()                 executes opcode $F2; pc is the address of the byte after it
//   illegal_op(op, at)            the halting opcodes
//   bvc_taken(v), bvs_taken(v)    the branch conditions of BVC and BVS for the V flag v
// and the fields a, x, y, sp, pc, n_flag, z_flag, v_flag, d_flag, i_flag, c_flag, ram, interrupt.
//
// Every helper is a lambda inlined into the switch (CORE_INLINE): a helper left out of line would
// take the locals' addresses and keep them in memory.
//
// The registers and the N, Z and C flags live in locals of the same names while instructions run,
// so they stay in processor registers (V, D and I, rarely used, stay in the fields); they go back
// to the fields before a call to one of the class's hooks (which work on the fields) and on
// return, and are taken up again after the hook.
//
// Whole instructions run while the budget left before the instruction is not negative and
// CORE_STOP_BEFORE(left) is false for it (it may look at the registers and pc: a processor
// running ahead of the other stops before an instruction whose effect the other could see or
// change; constant false where none does, so that function's code is as without it). The result
// is the cycle count of the last instruction or interrupt sequence; when CORE_STOP_BEFORE
// stopped the run, cycles_left is the budget left before the instruction not run. CORE_PUBLISH_BUDGET
// gets the budget left before each access through the address decode, where the other processor
// may need to know how far this one has got; it is empty where no one needs to know, so that
// function's code is what it would be without it.

	uint8 a = this->a, x = this->x, y = this->y, sp = this->sp;
	uint16 pc = this->pc;
	uint8 n_flag = this->n_flag, z_flag = this->z_flag;
	bool c_flag = this->c_flag;
	uint8 *const ram = this->ram;

	auto store_state = [&]() CORE_INLINE {
		this->a = a;
		this->x = x;
		this->y = y;
		this->sp = sp;
		this->pc = pc;
		this->n_flag = n_flag;
		this->z_flag = z_flag;
		this->c_flag = c_flag;
	};
	auto take_state = [&]() CORE_INLINE {
		a = this->a;
		x = this->x;
		y = this->y;
		sp = this->sp;
		pc = this->pc;
		n_flag = this->n_flag;
		z_flag = this->z_flag;
		c_flag = this->c_flag;
	};
	auto hook = [&](auto call) CORE_INLINE {
		store_state();
		call();
		take_state();
	};

	int last_cycles = 0;

	auto read_byte = [&](uint16 adr) CORE_INLINE -> uint8 {
		const uint8 *page = pages.read[adr >> 8];
		if (page)
			return page[adr & 0xff];
		CORE_PUBLISH_BUDGET(cycles_left);
		return read_unmapped(adr);
	};
	auto write_byte = [&](uint16 adr, uint8 byte) CORE_INLINE {
		uint8 *page = pages.write[adr >> 8];
		if (page) {
			page[adr & 0xff] = byte;
		} else {
			CORE_PUBLISH_BUDGET(cycles_left);
			write_decode(adr, byte);
		}
	};

	auto fetch = [&]() CORE_INLINE -> uint8 { return read_byte(pc++); };
	auto fetch_word = [&]() CORE_INLINE -> uint16 {
		uint16 lo = read_byte(pc++);
		return lo | (read_byte(pc++) << 8);
	};
	auto adr_zpx = [&]() CORE_INLINE -> uint16 { return (fetch() + x) & 0xff; };
	auto adr_zpy = [&]() CORE_INLINE -> uint16 { return (fetch() + y) & 0xff; };
	auto adr_absx = [&]() CORE_INLINE -> uint16 { return (fetch_word() + x) & 0xffff; };
	auto adr_absy = [&]() CORE_INLINE -> uint16 { return (fetch_word() + y) & 0xffff; };
	auto adr_indx = [&]() CORE_INLINE -> uint16 { return read_zp_word((fetch() + x) & 0xff); };
	auto adr_indy = [&]() CORE_INLINE -> uint16 { return (read_zp_word(fetch()) + y) & 0xffff; };

	auto push = [&](uint8 byte) CORE_INLINE {
		ram[0x100 + sp] = byte;
		sp--;
	};
	auto pull = [&]() CORE_INLINE -> uint8 {
		sp++;
		return ram[0x100 + sp];
	};
	auto status = [&]() CORE_INLINE -> uint8 { return pack_status(n_flag, z_flag, v_flag, d_flag, i_flag, c_flag); };
	auto set_status = [&](uint8 p) CORE_INLINE { unpack_status(p, n_flag, z_flag, v_flag, d_flag, i_flag, c_flag); };

	auto set_nz = [&](uint8 result) CORE_INLINE { n_flag = z_flag = result; };
	auto load_a = [&](uint8 value) CORE_INLINE { a = n_flag = z_flag = value; };
	auto load_x = [&](uint8 value) CORE_INLINE { x = n_flag = z_flag = value; };
	auto load_y = [&](uint8 value) CORE_INLINE { y = n_flag = z_flag = value; };

	auto adc = [&](uint8 operand) CORE_INLINE {
		unsigned carry = c_flag ? 1 : 0;
		if (!d_flag) {
			unsigned t = a + operand + carry;
			c_flag = t > 0xff;
			v_flag = !((a ^ operand) & 0x80) && ((a ^ t) & 0x80);
			a = n_flag = z_flag = t;
		} else {
			unsigned lo = (a & 0x0f) + (operand & 0x0f) + carry;
			if (lo > 9)
				lo += 6;
			unsigned hi = (a >> 4) + (operand >> 4);
			if (lo > 0x0f)
				hi++;
			z_flag = a + operand + carry;
			n_flag = hi << 4;
			v_flag = (((hi << 4) ^ a) & 0x80) && !((a ^ operand) & 0x80);
			if (hi > 9)
				hi += 6;
			c_flag = hi > 0x0f;
			a = (hi << 4) | (lo & 0x0f);
		}
	};
	// Flags always come from the binary difference
	auto sbc = [&](uint8 operand) CORE_INLINE {
		unsigned borrow = c_flag ? 0 : 1;
		uint16 t = a - operand - borrow;
		c_flag = t < 0x100;
		v_flag = ((a ^ t) & 0x80) && ((a ^ operand) & 0x80);
		n_flag = z_flag = t;
		if (!d_flag) {
			a = t;
		} else {
			uint16 lo = (a & 0x0f) - (operand & 0x0f) - borrow;
			uint16 hi = (a >> 4) - (operand >> 4);
			if (lo & 0x10) {
				lo -= 6;
				hi--;
			}
			if (hi & 0x10)
				hi -= 6;
			a = (hi << 4) | (lo & 0x0f);
		}
	};
	auto compare = [&](uint8 reg, uint8 operand) CORE_INLINE {
		c_flag = reg >= operand;
		n_flag = z_flag = reg - operand;
	};
	auto bit = [&](uint8 operand) CORE_INLINE {
		z_flag = a & operand;
		n_flag = operand;
		v_flag = operand & 0x40;
	};

	auto asl = [&](uint8 value) CORE_INLINE -> uint8 {
		c_flag = value & 0x80;
		value <<= 1;
		return n_flag = z_flag = value;
	};
	auto lsr = [&](uint8 value) CORE_INLINE -> uint8 {
		c_flag = value & 0x01;
		value >>= 1;
		return n_flag = z_flag = value;
	};
	auto rol = [&](uint8 value) CORE_INLINE -> uint8 {
		uint8 result = (value << 1) | (c_flag ? 0x01 : 0);
		c_flag = value & 0x80;
		return n_flag = z_flag = result;
	};
	auto ror = [&](uint8 value) CORE_INLINE -> uint8 {
		uint8 result = (value >> 1) | (c_flag ? 0x80 : 0);
		c_flag = value & 0x01;
		return n_flag = z_flag = result;
	};
	auto inc = [&](uint8 value) CORE_INLINE -> uint8 { return n_flag = z_flag = value + 1; };
	auto dec = [&](uint8 value) CORE_INLINE -> uint8 { return n_flag = z_flag = value - 1; };

	// Undocumented read-modify-write combinations: the shift or step, then the accumulator operation
	auto slo = [&](uint8 value) CORE_INLINE -> uint8 {
		c_flag = value & 0x80;
		value <<= 1;
		load_a(a | value);
		return value;
	};
	auto rla = [&](uint8 value) CORE_INLINE -> uint8 {
		uint8 result = (value << 1) | (c_flag ? 0x01 : 0);
		c_flag = value & 0x80;
		load_a(a & result);
		return result;
	};
	auto sre = [&](uint8 value) CORE_INLINE -> uint8 {
		c_flag = value & 0x01;
		value >>= 1;
		load_a(a ^ value);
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

	// The offset byte is at pc; a taken branch costs one cycle more within the offset byte's page,
	// two more into another page
	auto branch = [&](bool taken) CORE_INLINE {
		if (taken) {
			uint16 at = pc;
			uint16 target = at + 1 + static_cast<int8>(read_byte(at));
			last_cycles = ((target ^ at) & 0xff00) ? 4 : 3;
			pc = target;
		} else {
			pc++;
		}
	};

	auto check_interrupts = [&]() CORE_INLINE { hook([&]() CORE_INLINE { interrupt_check(last_cycles); }); };

	// Read-modify-write in the zero page and through the address decode
	auto modify_zp = [&](uint16 adr, auto op) CORE_INLINE { write_zp(adr, op(read_zp(adr))); };
	auto modify = [&](uint16 adr, auto op) CORE_INLINE { write_byte(adr, op(read_byte(adr))); };

	if (interrupt.intr_any)
		check_interrupts();

	for (;;) {
		cycles_left -= last_cycles;
		if (cycles_left < 0 || CORE_STOP_BEFORE(cycles_left)) {
			store_state();
			return last_cycles;
		}

		uint8 op = read_byte(pc++);
		last_cycles = OPCODE_CYCLES[op];
		uint16 adr;

		switch (op) {

		// Loads
		case 0xa9: load_a(fetch()); break;
		case 0xa5: load_a(read_zp(fetch())); break;
		case 0xb5: load_a(read_zp(adr_zpx())); break;
		case 0xad: load_a(read_byte(fetch_word())); break;
		case 0xbd: load_a(read_byte(adr_absx())); break;
		case 0xb9: load_a(read_byte(adr_absy())); break;
		case 0xa1: load_a(read_byte(adr_indx())); break;
		case 0xb1: load_a(read_byte(adr_indy())); break;

		case 0xa2: load_x(fetch()); break;
		case 0xa6: load_x(read_zp(fetch())); break;
		case 0xb6: load_x(read_zp(adr_zpy())); break;
		case 0xae: load_x(read_byte(fetch_word())); break;
		case 0xbe: load_x(read_byte(adr_absy())); break;

		case 0xa0: load_y(fetch()); break;
		case 0xa4: load_y(read_zp(fetch())); break;
		case 0xb4: load_y(read_zp(adr_zpx())); break;
		case 0xac: load_y(read_byte(fetch_word())); break;
		case 0xbc: load_y(read_byte(adr_absx())); break;

		// Stores
		case 0x85: write_zp(fetch(), a); break;
		case 0x95: write_zp(adr_zpx(), a); break;
		case 0x8d: write_byte(fetch_word(), a); break;
		case 0x9d: write_byte(adr_absx(), a); break;
		case 0x99: write_byte(adr_absy(), a); break;
		case 0x81: write_byte(adr_indx(), a); break;
		case 0x91: write_byte(adr_indy(), a); break;

		case 0x86: write_zp(fetch(), x); break;
		case 0x96: write_zp(adr_zpy(), x); break;
		case 0x8e: write_byte(fetch_word(), x); break;

		case 0x84: write_zp(fetch(), y); break;
		case 0x94: write_zp(adr_zpx(), y); break;
		case 0x8c: write_byte(fetch_word(), y); break;

		// Transfers
		case 0xaa: load_x(a); break;
		case 0x8a: load_a(x); break;
		case 0xa8: load_y(a); break;
		case 0x98: load_a(y); break;
		case 0xba: load_x(sp); break;
		case 0x9a: sp = x; break;

		// Logic
		case 0x09: load_a(a | fetch()); break;
		case 0x05: load_a(a | read_zp(fetch())); break;
		case 0x15: load_a(a | read_zp(adr_zpx())); break;
		case 0x0d: load_a(a | read_byte(fetch_word())); break;
		case 0x1d: load_a(a | read_byte(adr_absx())); break;
		case 0x19: load_a(a | read_byte(adr_absy())); break;
		case 0x01: load_a(a | read_byte(adr_indx())); break;
		case 0x11: load_a(a | read_byte(adr_indy())); break;

		case 0x29: load_a(a & fetch()); break;
		case 0x25: load_a(a & read_zp(fetch())); break;
		case 0x35: load_a(a & read_zp(adr_zpx())); break;
		case 0x2d: load_a(a & read_byte(fetch_word())); break;
		case 0x3d: load_a(a & read_byte(adr_absx())); break;
		case 0x39: load_a(a & read_byte(adr_absy())); break;
		case 0x21: load_a(a & read_byte(adr_indx())); break;
		case 0x31: load_a(a & read_byte(adr_indy())); break;

		case 0x49: load_a(a ^ fetch()); break;
		case 0x45: load_a(a ^ read_zp(fetch())); break;
		case 0x55: load_a(a ^ read_zp(adr_zpx())); break;
		case 0x4d: load_a(a ^ read_byte(fetch_word())); break;
		case 0x5d: load_a(a ^ read_byte(adr_absx())); break;
		case 0x59: load_a(a ^ read_byte(adr_absy())); break;
		case 0x41: load_a(a ^ read_byte(adr_indx())); break;
		case 0x51: load_a(a ^ read_byte(adr_indy())); break;

		case 0x24: bit(read_zp(fetch())); break;
		case 0x2c: bit(read_byte(fetch_word())); break;

		// Arithmetic
		case 0x69: adc(fetch()); break;
		case 0x65: adc(read_zp(fetch())); break;
		case 0x75: adc(read_zp(adr_zpx())); break;
		case 0x6d: adc(read_byte(fetch_word())); break;
		case 0x7d: adc(read_byte(adr_absx())); break;
		case 0x79: adc(read_byte(adr_absy())); break;
		case 0x61: adc(read_byte(adr_indx())); break;
		case 0x71: adc(read_byte(adr_indy())); break;

		case 0xe9:
		case 0xeb: sbc(fetch()); break;
		case 0xe5: sbc(read_zp(fetch())); break;
		case 0xf5: sbc(read_zp(adr_zpx())); break;
		case 0xed: sbc(read_byte(fetch_word())); break;
		case 0xfd: sbc(read_byte(adr_absx())); break;
		case 0xf9: sbc(read_byte(adr_absy())); break;
		case 0xe1: sbc(read_byte(adr_indx())); break;
		case 0xf1: sbc(read_byte(adr_indy())); break;

		// Compares
		case 0xc9: compare(a, fetch()); break;
		case 0xc5: compare(a, read_zp(fetch())); break;
		case 0xd5: compare(a, read_zp(adr_zpx())); break;
		case 0xcd: compare(a, read_byte(fetch_word())); break;
		case 0xdd: compare(a, read_byte(adr_absx())); break;
		case 0xd9: compare(a, read_byte(adr_absy())); break;
		case 0xc1: compare(a, read_byte(adr_indx())); break;
		case 0xd1: compare(a, read_byte(adr_indy())); break;

		case 0xe0: compare(x, fetch()); break;
		case 0xe4: compare(x, read_zp(fetch())); break;
		case 0xec: compare(x, read_byte(fetch_word())); break;

		case 0xc0: compare(y, fetch()); break;
		case 0xc4: compare(y, read_zp(fetch())); break;
		case 0xcc: compare(y, read_byte(fetch_word())); break;

		// Increments and decrements
		case 0xe8: load_x(x + 1); break;
		case 0xc8: load_y(y + 1); break;
		case 0xca: load_x(x - 1); break;
		case 0x88: load_y(y - 1); break;

		case 0xe6: modify_zp(fetch(), inc); break;
		case 0xf6: modify_zp(adr_zpx(), inc); break;
		case 0xee: modify(fetch_word(), inc); break;
		case 0xfe: modify(adr_absx(), inc); break;

		case 0xc6: modify_zp(fetch(), dec); break;
		case 0xd6: modify_zp(adr_zpx(), dec); break;
		case 0xce: modify(fetch_word(), dec); break;
		case 0xde: modify(adr_absx(), dec); break;

		// Shifts and rotates
		case 0x0a: a = asl(a); break;
		case 0x06: modify_zp(fetch(), asl); break;
		case 0x16: modify_zp(adr_zpx(), asl); break;
		case 0x0e: modify(fetch_word(), asl); break;
		case 0x1e: modify(adr_absx(), asl); break;

		case 0x4a: a = lsr(a); break;
		case 0x46: modify_zp(fetch(), lsr); break;
		case 0x56: modify_zp(adr_zpx(), lsr); break;
		case 0x4e: modify(fetch_word(), lsr); break;
		case 0x5e: modify(adr_absx(), lsr); break;

		case 0x2a: a = rol(a); break;
		case 0x26: modify_zp(fetch(), rol); break;
		case 0x36: modify_zp(adr_zpx(), rol); break;
		case 0x2e: modify(fetch_word(), rol); break;
		case 0x3e: modify(adr_absx(), rol); break;

		case 0x6a: a = ror(a); break;
		case 0x66: modify_zp(fetch(), ror); break;
		case 0x76: modify_zp(adr_zpx(), ror); break;
		case 0x6e: modify(fetch_word(), ror); break;
		case 0x7e: modify(adr_absx(), ror); break;

		// Flags
		case 0x18: c_flag = false; break;
		case 0x38: c_flag = true; break;
		case 0xd8: d_flag = false; break;
		case 0xf8: d_flag = true; break;
		case 0xb8: v_flag = false; break;
		case 0x78: i_flag = true; break;
		case 0x58:
			i_flag = false;
			if (interrupt.intr_any)
				check_interrupts();
			break;

		// Stack
		case 0x48: push(a); break;
		case 0x08: push(status() | STATUS_B); break;
		case 0x68: load_a(pull()); break;
		case 0x28:
			set_status(pull());
			if (interrupt.intr_any && !i_flag)
				check_interrupts();
			break;

		// Jumps, subroutines and interrupts
		case 0x4c: pc = fetch_word(); break;
		case 0x6c: {
			uint16 p = fetch_word();
			uint16 lo = read_byte(p);
			pc = lo | (read_byte((p & 0xff00) | ((p + 1) & 0xff)) << 8);
			break;
		}
		case 0x20: {
			uint16 target = fetch_word();
			uint16 last_byte = pc - 1;
			push(last_byte >> 8);
			push(last_byte);
			pc = target;
			break;
		}
		case 0x60: {
			uint16 lo = pull();
			pc = (lo | (pull() << 8)) + 1;
			break;
		}
		case 0x40: {
			set_status(pull());
			uint16 lo = pull();
			pc = lo | (pull() << 8);
			if (interrupt.intr_any && !i_flag)
				check_interrupts();
			break;
		}
		case 0x00: {
			uint16 ret = pc + 1;
			push(ret >> 8);
			push(ret);
			push(status() | STATUS_B);
			i_flag = true;
			uint16 lo = read_byte(0xfffe);
			pc = lo | (read_byte(0xffff) << 8);
			break;
		}

		// Branches
		case 0x10: branch(!(n_flag & 0x80)); break;
		case 0x30: branch(n_flag & 0x80); break;
		case 0x50: branch(bvc_taken(v_flag)); break;
		case 0x70: branch(bvs_taken(v_flag)); break;
		case 0x90: branch(!c_flag); break;
		case 0xb0: branch(c_flag); break;
		case 0xd0: branch(z_flag); break;
		case 0xf0: branch(!z_flag); break;

		// NOPs; operand bytes are skipped, not read
		case 0xea:
		case 0x1a:
		case 0x3a:
		case 0x5a:
		case 0x7a:
		case 0xda:
		case 0xfa: break;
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
		case 0xf4: pc++; break;
		case 0x0c:
		case 0x1c:
		case 0x3c:
		case 0x5c:
		case 0x7c:
		case 0xdc:
		case 0xfc: pc += 2; break;

		// Undocumented read-modify-write instructions: the address by mode, then one tail for all,
		// the operation by the opcode's top three bits (the zero page needs no decode of its own:
		// its page reads the RAM, and its writes take the decode for the processor port)
		case 0x07:
		case 0x27:
		case 0x47:
		case 0x67:
		case 0xc7:
		case 0xe7:
			adr = fetch();
			goto undocumented_modify;
		case 0x17:
		case 0x37:
		case 0x57:
		case 0x77:
		case 0xd7:
		case 0xf7:
			adr = adr_zpx();
			goto undocumented_modify;
		case 0x0f:
		case 0x2f:
		case 0x4f:
		case 0x6f:
		case 0xcf:
		case 0xef:
			adr = fetch_word();
			goto undocumented_modify;
		case 0x1f:
		case 0x3f:
		case 0x5f:
		case 0x7f:
		case 0xdf:
		case 0xff:
			adr = adr_absx();
			goto undocumented_modify;
		case 0x1b:
		case 0x3b:
		case 0x5b:
		case 0x7b:
		case 0xdb:
		case 0xfb:
			adr = adr_absy();
			goto undocumented_modify;
		case 0x03:
		case 0x23:
		case 0x43:
		case 0x63:
		case 0xc3:
		case 0xe3:
			adr = adr_indx();
			goto undocumented_modify;
		case 0x13:
		case 0x33:
		case 0x53:
		case 0x73:
		case 0xd3:
		case 0xf3:
			adr = adr_indy();
			goto undocumented_modify;
		undocumented_modify:
			switch (op >> 5) {
			case 0: modify(adr, slo); break;
			case 1: modify(adr, rla); break;
			case 2: modify(adr, sre); break;
			case 3: modify(adr, rra); break;
			case 6: modify(adr, dcp); break;
			default: modify(adr, isb); break;
			}
			break;

		// Undocumented loads and stores
		case 0x87: write_zp(fetch(), a & x); break;
		case 0x97: write_zp(adr_zpy(), a & x); break;
		case 0x8f: write_byte(fetch_word(), a & x); break;
		case 0x83: write_byte(adr_indx(), a & x); break;

		case 0xa7: load_a(x = read_zp(fetch())); break;
		case 0xb7: load_a(x = read_zp(adr_zpy())); break;
		case 0xaf: load_a(x = read_byte(fetch_word())); break;
		case 0xbf: load_a(x = read_byte(adr_absy())); break;
		case 0xa3: load_a(x = read_byte(adr_indx())); break;
		case 0xb3: load_a(x = read_byte(adr_indy())); break;

		case 0xbb: {
			uint8 value = read_byte(adr_absy()) & sp;
			sp = x = value;
			load_a(value);
			break;
		}

		// Undocumented stores of a register ANDed with the base address's high byte plus one
		case 0x93: {
			uint16 base = read_zp_word(fetch());
			write_byte((base + y) & 0xffff, a & x & static_cast<uint8>((base >> 8) + 1));
			break;
		}
		case 0x9f: {
			uint16 base = fetch_word();
			write_byte((base + y) & 0xffff, a & x & static_cast<uint8>((base >> 8) + 1));
			break;
		}
		case 0x9b: {
			uint16 base = fetch_word();
			write_byte((base + y) & 0xffff, a & x & static_cast<uint8>((base >> 8) + 1));
			sp = a & x;
			break;
		}
		case 0x9e: {
			uint16 base = fetch_word();
			write_byte((base + y) & 0xffff, x & static_cast<uint8>((base >> 8) + 1));
			break;
		}
		case 0x9c: {
			uint16 base = fetch_word();
			write_byte((base + x) & 0xffff, y & static_cast<uint8>((base >> 8) + 1));
			break;
		}

		// Undocumented immediate operations
		case 0x0b:
		case 0x2b:
			load_a(a & fetch());
			c_flag = a & 0x80;
			break;
		case 0x4b: {
			uint8 t = a & fetch();
			c_flag = t & 0x01;
			load_a(t >> 1);
			break;
		}
		case 0x6b: {
			uint8 t = a & fetch();
			bool old_c = c_flag;
			a = (t >> 1) | (old_c ? 0x80 : 0);
			if (!d_flag) {
				set_nz(a);
				c_flag = a & 0x40;
				v_flag = ((a >> 6) ^ (a >> 5)) & 1;
			} else {
				n_flag = old_c ? 0x80 : 0;
				z_flag = a;
				v_flag = (t ^ a) & 0x40;
				if ((t & 0x0f) + (t & 0x01) > 5)
					a = (a & 0xf0) | ((a + 6) & 0x0f);
				c_flag = ((t + (t & 0x10)) & 0x1f0) > 0x50;
				if (c_flag)
					a += 0x60;
			}
			break;
		}
		case 0x8b: load_a((a | 0xee) & x & fetch()); break;
		case 0xab: load_a(x = (a | 0xee) & fetch()); break;
		case 0xcb: {
			uint16 t = (x & a) - fetch();
			c_flag = t < 0x100;
			load_x(t);
			break;
		}

		// Trap into the emulator
		case 0xf2: hook([&]() CORE_INLINE { trap_opcode(); }); break;

		// Halting opcodes
		case 0x02:
		case 0x12:
		case 0x22:
		case 0x32:
		case 0x42:
		case 0x52:
		case 0x62:
		case 0x72:
		case 0x92:
		case 0xb2:
		case 0xd2: hook([&]() CORE_INLINE { illegal_op(op, pc - 1); }); break;
		}
	}
