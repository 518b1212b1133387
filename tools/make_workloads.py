#!/usr/bin/env python3
"""Writes the C64 test programs of the speed measurements (tools/armcount.sh, tools/console_speed.sh)
into DIR (default tools/workloads): sprites.prg, eight expanded sprites moving over a full text
screen (four of them multicolour, four behind the text, colliding with each other and the text),
sprites_mixed.prg, the same with some sprites expanded in one direction or none and other
multicolour and priority bits, and plasma.prg, a colour plasma over the whole text screen, recomputed from sine tables as fast as
the 6510 can.  Both are BASIC lines "10 SYS 2064" followed by the machine code.
Usage: make_workloads.py [DIR]"""
import math
import os
import sys

BASIC_START = 0x0801
CODE_START = 2064

# Opcodes of the instructions used, per addressing mode
OPCODES = {
    ("lda", "imm"): 0xA9, ("lda", "zp"): 0xA5, ("lda", "abs"): 0xAD, ("lda", "absx"): 0xBD,
    ("lda", "absy"): 0xB9, ("ldx", "imm"): 0xA2, ("ldy", "imm"): 0xA0, ("sta", "zp"): 0x85,
    ("sta", "abs"): 0x8D, ("sta", "absx"): 0x9D, ("sta", "indy"): 0x91, ("adc", "imm"): 0x69,
    ("adc", "zp"): 0x65, ("adc", "absx"): 0x7D, ("eor", "imm"): 0x49, ("cmp", "abs"): 0xCD,
    ("cmp", "imm"): 0xC9, ("tax", None): 0xAA, ("txa", None): 0x8A, ("and", "imm"): 0x29, ("tay", None): 0xA8, ("clc", None): 0x18,
    ("lsr", None): 0x4A, ("asl", None): 0x0A, ("inx", None): 0xE8, ("dex", None): 0xCA,
    ("dey", None): 0x88, ("inc", "zp"): 0xE6, ("inc", "abs"): 0xEE, ("dec", "abs"): 0xCE,
    ("bne", "rel"): 0xD0, ("bpl", "rel"): 0x10, ("bcc", "rel"): 0x90, ("jmp", "abs"): 0x4C,
}
SIZES = {None: 1, "imm": 2, "zp": 2, "indy": 2, "rel": 2, "abs": 3, "absx": 3, "absy": 3}


class Assembler:
    """A two-pass assembler of the few instructions above: labels are names, resolved at the end"""

    def __init__(self, origin):
        self.origin = origin
        self.items = []
        self.labels = {}
        self.pc = origin

    def label(self, name):
        self.labels[name] = self.pc

    def op(self, mnemonic, mode=None, operand=0):
        if (mnemonic, mode) not in OPCODES:
            raise ValueError("no opcode for %s %s" % (mnemonic, mode))
        self.items.append((self.pc, mnemonic, mode, operand))
        self.pc += SIZES[mode]

    def data(self, values):
        self.items.append((self.pc, "data", None, bytes(values)))
        self.pc += len(values)

    def value(self, operand):
        return self.labels[operand] if isinstance(operand, str) else operand

    def code(self):
        out = bytearray()
        for pc, mnemonic, mode, operand in self.items:
            if mnemonic == "data":
                out += operand
                continue
            out.append(OPCODES[(mnemonic, mode)])
            v = self.value(operand)
            if mode == "rel":
                d = v - (pc + 2)
                if not -128 <= d <= 127:
                    raise ValueError("branch out of range at $%04x" % pc)
                out.append(d & 0xFF)
            elif SIZES[mode] == 2:
                out.append(v & 0xFF)
            elif SIZES[mode] == 3:
                out += bytes([v & 0xFF, v >> 8])
        return bytes(out)


def basic_stub():
    """The line 10 SYS 2064, padded with zeros up to the code"""
    line = bytes([0x9E]) + str(CODE_START).encode() + b"\0"
    next_line = BASIC_START + 4 + len(line)
    stub = bytes([next_line & 0xFF, next_line >> 8, 10, 0]) + line + b"\0\0"
    return stub + bytes(CODE_START - BASIC_START - len(stub))


def program(asm):
    return bytes([BASIC_START & 0xFF, BASIC_START >> 8]) + basic_stub() + asm.code()


def wait_for_line(a, name, line):
    a.op("lda", "imm", line)
    a.label(name)
    a.op("cmp", "abs", 0xD012)
    a.op("bne", "rel", name)


def fill_screen(a, name, value_of_x):
    """Fills the 1000 screen cells (and 24 bytes past them) with what value_of_x leaves in A"""
    a.op("ldx", "imm", 0)
    a.label(name)
    value_of_x(a)
    for page in range(4):
        a.op("sta", "absx", 0x0400 + 256 * page)
    a.op("inx")
    a.op("bne", "rel", name)


SPRITE_BLOCK = 192  # the shapes at $3000


def sprite_shapes():
    solid = [0xFF] * 63
    checker = [0xAA if (i // 3) % 2 == 0 else 0x55 for i in range(63)]
    ring = []
    for y in range(21):
        bits = 0
        for x in range(24):
            r = math.hypot(x - 11.5, y - 10)
            bits = bits << 1 | (1 if 6 <= r <= 11 else 0)
        ring += [bits >> 16, bits >> 8 & 0xFF, bits & 0xFF]
    stripes = [0x1B] * 63
    return b"".join(bytes(s + [0]) for s in (solid, checker, ring, stripes))


def sprites(expand_x=0xFF, expand_y=0xFF, multicolour=0x0F, behind=0xAA):
    a = Assembler(CODE_START)
    # The registers $D000-$D02E: positions, all on, expansion, multicolour and priority as given
    regs = [0] * 47
    for n in range(8):
        regs[2 * n] = 24 + 30 * n
        regs[2 * n + 1] = 50 + 20 * n
    regs[0x10] = 0x00
    regs[0x11] = 0x1B
    regs[0x15] = 0xFF
    regs[0x16] = 0xC8
    regs[0x17] = expand_y
    regs[0x18] = 0x15
    regs[0x19] = 0xFF
    regs[0x1A] = 0x00
    regs[0x1B] = behind
    regs[0x1C] = multicolour
    regs[0x1D] = expand_x
    regs[0x20] = 14
    regs[0x21] = 6
    regs[0x25] = 1
    regs[0x26] = 0
    for n in range(8):
        regs[0x27 + n] = 2 + n
    a.op("ldx", "imm", 46)
    a.label("regs")
    a.op("lda", "absx", "reg_table")
    a.op("sta", "absx", 0xD000)
    a.op("dex")
    a.op("bpl", "rel", "regs")
    a.op("ldx", "imm", 0)
    a.label("shapes")
    a.op("lda", "absx", "shape_table")
    a.op("sta", "absx", SPRITE_BLOCK * 64)
    a.op("inx")
    a.op("bne", "rel", "shapes")
    # Characters 0-63 over and over: the text the sprites collide with and pass behind
    fill_screen(a, "text", lambda a: (a.op("txa"), a.op("and", "imm", 0x3F)))
    for n in range(8):
        a.op("lda", "imm", SPRITE_BLOCK + n % 4)
        a.op("sta", "abs", 0x07F8 + n)
    # Every frame: each sprite moves by its own step, the X counter's carry into bit n of $D010
    a.label("frame")
    wait_for_line(a, "wait", 0xFA)
    for n in range(8):
        a.op("lda", "abs", 0xD000 + 2 * n)
        a.op("clc")
        a.op("adc", "imm", 1 + n % 3)
        a.op("sta", "abs", 0xD000 + 2 * n)
        a.op("bcc", "rel", "no_carry%d" % n)
        a.op("lda", "abs", 0xD010)
        a.op("eor", "imm", 1 << n)
        a.op("sta", "abs", 0xD010)
        a.label("no_carry%d" % n)
        a.op("inc" if n % 2 == 0 else "dec", "abs", 0xD001 + 2 * n)
    # Reading the collision registers clears them for the next frame
    a.op("lda", "abs", 0xD01E)
    a.op("sta", "zp", 0xFB)
    a.op("lda", "abs", 0xD01F)
    a.op("sta", "zp", 0xFC)
    a.op("jmp", "abs", "frame")
    a.label("reg_table")
    a.data(regs)
    a.label("shape_table")
    a.data(sprite_shapes())
    return program(a)


def plasma():
    a = Assembler(CODE_START)
    ZP_T1, ZP_T2, ZP_ROW, ZP_ROWVAL, ZP_PTR = 0xFB, 0xFC, 0xFD, 0xFE, 0x02
    # Reverse spaces, so the colour RAM is the picture
    fill_screen(a, "cells", lambda a: a.op("lda", "imm", 0xA0))
    a.label("frame")
    a.op("inc", "zp", ZP_T1)
    a.op("inc", "zp", ZP_T2)
    a.op("inc", "zp", ZP_T2)
    a.op("lda", "imm", 0x00)
    a.op("sta", "zp", ZP_PTR)
    a.op("lda", "imm", 0xD8)
    a.op("sta", "zp", ZP_PTR + 1)
    a.op("lda", "imm", 0)
    a.op("sta", "zp", ZP_ROW)
    a.label("row")
    a.op("lda", "zp", ZP_ROW)
    a.op("asl")
    a.op("asl")
    a.op("clc")
    a.op("adc", "zp", ZP_T2)
    a.op("tax")
    a.op("lda", "absx", "sine")
    a.op("sta", "zp", ZP_ROWVAL)
    a.op("ldy", "imm", 39)
    a.label("column")
    a.op("lda", "absy", "column_step")
    a.op("clc")
    a.op("adc", "zp", ZP_T1)
    a.op("tax")
    a.op("lda", "absx", "sine")
    a.op("clc")
    a.op("adc", "zp", ZP_ROWVAL)
    a.op("lsr")
    a.op("lsr")
    a.op("lsr")
    a.op("lsr")
    a.op("tax")
    a.op("lda", "absx", "colours")
    a.op("sta", "indy", ZP_PTR)
    a.op("dey")
    a.op("bpl", "rel", "column")
    a.op("lda", "zp", ZP_PTR)
    a.op("clc")
    a.op("adc", "imm", 40)
    a.op("sta", "zp", ZP_PTR)
    a.op("bcc", "rel", "same_page")
    a.op("inc", "zp", ZP_PTR + 1)
    a.label("same_page")
    a.op("inc", "zp", ZP_ROW)
    a.op("lda", "zp", ZP_ROW)
    a.op("cmp", "imm", 25)
    a.op("bne", "rel", "row")
    a.op("jmp", "abs", "frame")
    a.label("column_step")
    a.data([(3 * x) & 0xFF for x in range(40)])
    a.label("sine")
    a.data([int(64 + 63 * math.sin(2 * math.pi * i / 256)) for i in range(256)])
    a.label("colours")
    a.data([0, 11, 12, 15, 1, 15, 12, 11, 6, 14, 3, 1, 3, 14, 6, 0])
    return program(a)


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    out = sys.argv[1] if len(sys.argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "workloads")
    os.makedirs(out, exist_ok=True)
    programs = (
        ("sprites.prg", sprites()),
        ("sprites_mixed.prg", sprites(expand_x=0x33, expand_y=0x0F, multicolour=0x55, behind=0x0F)),
        ("plasma.prg", plasma()),
    )
    for name, data in programs:
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
