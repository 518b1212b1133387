#!/usr/bin/env python3
"""Builds small .crt cartridge images, one per cartridge type, whose ROM banks identify
themselves: every byte of ROML bank n is n and every byte of ROMH bank n is $80 + n, except where
bank 0 holds the start-up program. That program (started by the KERNAL through the signature at
$8000, or in Ultimax mode through the reset vector in ROMH) copies a routine to RAM at $0800 and
runs it there. The routine switches to each bank in turn through the type's own register, stores
the byte at offset $1FF0 of ROML (and of ROMH where the type has it) into screen memory ($0400 + n,
$0500 + n), switches back to bank 0, stores the type's extra results, writes $42 to $07E7 and
loops. The images are written into DIR as <name>.crt.

Usage: make_crt.py DIR
"""
import os
import struct
import sys

BANK = 0x2000
ID_OFFSET = 0x1FF0
ROUTINE = 0x0800
DONE = 0x07E7

TYPES = {'normal': 0, 'simons': 4, 'ocean': 5, 'epyx': 10, 'system3': 15, 'dinamic': 17,
         'magicdesk': 19, 'easyflash': 32}


def lda_abs(a): return bytes([0xAD, a & 0xFF, a >> 8])
def sta_abs(a): return bytes([0x8D, a & 0xFF, a >> 8])
def lda_absx(a): return bytes([0xBD, a & 0xFF, a >> 8])
def sta_absx(a): return bytes([0x9D, a & 0xFF, a >> 8])
def lda_imm(v): return bytes([0xA9, v])
def ldx_imm(v): return bytes([0xA2, v])
def cpx_imm(v): return bytes([0xE0, v])
def jmp(a): return bytes([0x4C, a & 0xFF, a >> 8])
TXA = bytes([0x8A])
INX = bytes([0xE8])
SEI_CLD_STACK = bytes([0x78, 0xD8, 0xA2, 0xFF, 0x9A])


def bank_loop(banks, select, romh, base):
    """The loop over the banks at address base: X is the bank, select the code that selects it."""
    body = ldx_imm(0)
    top = base + len(body)
    loop = TXA + select + lda_abs(0x8000 + ID_OFFSET) + sta_absx(0x0400)
    if romh:
        loop += lda_abs(0xA000 + ID_OFFSET) + sta_absx(0x0500)
    loop += INX + cpx_imm(banks)
    end = top + len(loop) + 2
    loop += bytes([0xD0, (top - end) & 0xFF])   # BNE top
    return body + loop


def routine(banks, select, romh, prologue=b'', epilogue=b''):
    code = prologue
    code += bank_loop(banks, select, romh, ROUTINE + len(code))
    code += ldx_imm(0) + TXA + select + epilogue + lda_imm(0x42) + sta_abs(DONE)
    return code + jmp(ROUTINE + len(code))


def copier(start, length, source):
    """Copies length bytes from source to ROUTINE and jumps there; code placed at start."""
    code = ldx_imm(0)
    top = start + len(code)
    loop = lda_absx(source) + sta_absx(ROUTINE) + INX + cpx_imm(length)
    end = top + len(loop) + 2
    loop += bytes([0xD0, (top - end) & 0xFF])
    return code + loop + jmp(ROUTINE)


def cbm80_bank(fill, code):
    """ROML bank 0 of a cartridge the KERNAL starts: vectors, signature, copier, routine."""
    rom = bytearray([fill]) * BANK
    head = struct.pack('<HH', 0x8009, 0x8009) + b'\xC3\xC2\xCD\x38\x30'
    copy = copier(0x8009, len(code), 0x8100)
    rom[0:len(head)] = head
    rom[9:9 + len(copy)] = copy
    rom[0x100:0x100 + len(code)] = code
    return rom


def ultimax_bank(fill, code):
    """ROMH bank 0 of a cartridge that starts in Ultimax mode: reset vector to $E000."""
    rom = bytearray([fill]) * BANK
    copy = SEI_CLD_STACK + copier(0xE000 + len(SEI_CLD_STACK), len(code), 0xE100)
    rom[0:len(copy)] = copy
    rom[0x100:0x100 + len(code)] = code
    rom[0x1FFA:0x2000] = struct.pack('<HHH', 0xE000, 0xE000, 0xE000)
    return rom


def crt(type_name, exrom, game, chips, name):
    out = bytearray(b'C64 CARTRIDGE   ')
    out += struct.pack('>IBBHBB', 0x40, 1, 0, TYPES[type_name], exrom, game)
    out += bytes(6) + name.encode().ljust(32, b'\0')
    for kind, bank, load, data in chips:
        out += b'CHIP' + struct.pack('>IHHHH', 16 + len(data), kind, bank, load, len(data)) + data
    return bytes(out)


def identifying(banks, romh, boot_l=None, boot_h=None, kind=0):
    chips = []
    for b in range(banks):
        roml = boot_l if b == 0 and boot_l is not None else bytearray([b]) * BANK
        chips.append((kind, b, 0x8000, bytes(roml)))
        if romh:
            h = boot_h if b == 0 and boot_h is not None else bytearray([0x80 + b]) * BANK
            chips.append((kind, b, 0xA000, bytes(h)))
    return chips


def flash_program(adr, value):
    """The AM29F040 byte program sequence at ROML, then the byte."""
    return (lda_imm(0xAA) + sta_abs(0x8555) + lda_imm(0x55) + sta_abs(0x82AA) +
            lda_imm(0xA0) + sta_abs(0x8555) + lda_imm(value) + sta_abs(adr))


def images():
    sel_de00 = sta_abs(0xDE00)
    yield 'normal8k', crt('normal', 0, 1, identifying(1, False, cbm80_bank(0, routine(1, b'', True))), 'NORMAL 8K')
    yield 'normal16k', crt('normal', 0, 0, identifying(1, True, cbm80_bank(0, routine(1, b'', True))), 'NORMAL 16K')
    # Ultimax: ROML and ROMH read from RAM at $0800, stored to $0400 and $0401
    ult = SEI_CLD_STACK + lda_abs(0x8000 + ID_OFFSET) + sta_abs(0x0400) + lda_abs(0xE000 + ID_OFFSET) + \
        sta_abs(0x0401) + lda_imm(0x42) + sta_abs(DONE)
    ult += jmp(0xE000 + len(ult))
    romh = bytearray([0x80]) * BANK
    romh[0:len(ult)] = ult
    romh[0x1FFA:0x2000] = struct.pack('<HHH', 0xE000, 0xE000, 0xE000)
    yield 'ultimax', crt('normal', 1, 0, [(0, 0, 0x8000, bytes([0]) * BANK), (0, 0, 0xE000, bytes(romh))], 'ULTIMAX')
    # Simons' BASIC: 16 KB at reset, a read of I/O1 gives 8 KB (BASIC at $A000: its byte to $0600)
    simons = routine(1, b'', True, epilogue=lda_abs(0xDE00) + lda_abs(0xA000 + ID_OFFSET) + sta_abs(0x0600))
    yield 'simons', crt('simons', 0, 0, identifying(1, True, cbm80_bank(0, simons)), 'SIMONS')
    yield 'ocean', crt('ocean', 0, 1, identifying(8, False, cbm80_bank(0, routine(8, sel_de00, False))), 'OCEAN')
    yield 'magicdesk', crt('magicdesk', 0, 1, identifying(16, False, cbm80_bank(0, routine(16, sel_de00, False))),
                           'MAGIC DESK')
    yield 'system3', crt('system3', 0, 1, identifying(8, False, cbm80_bank(0, routine(8, sta_absx(0xDE00), False))),
                         'SYSTEM 3')
    yield 'dinamic', crt('dinamic', 0, 1, identifying(16, False, cbm80_bank(0, routine(16, lda_absx(0xDE00), False))),
                         'DINAMIC')
    # Epyx FastLoad: the ROM's last page at I/O2 (to $0600); $A5 written to the RAM under the ROM;
    # then a wait in RAM of about 2000 cycles without touching the cartridge, after which it is off
    # ($0601 from the RAM under it)
    wait = ldx_imm(0) + bytes([0xCA, 0xEA, 0xD0, 0xFC])  # DEX, NOP, BNE back: 256 x 7 cycles
    epyx = routine(1, b'', False, epilogue=lda_abs(0xDF00 + 0xF0) + sta_abs(0x0600) + lda_imm(0xA5) +
                   sta_abs(0x8000 + ID_OFFSET) + wait + lda_abs(0x8000 + ID_OFFSET) + sta_abs(0x0601))
    yield 'epyx', crt('epyx', 0, 1, identifying(1, False, cbm80_bank(0, epyx)), 'EPYX')
    # EasyFlash: boots in Ultimax mode from ROMH bank 0; the routine reads the banks in 16 KB
    # mode, then programs $FE into ROML bank 1 at $8000 in Ultimax mode and reads it back to $0600
    ef_prologue = lda_imm(0x87) + sta_abs(0xDE02)
    ef_epilogue = (lda_imm(0x05) + sta_abs(0xDE02) + lda_imm(1) + sta_abs(0xDE00) + flash_program(0x8000, 0xFE) +
                   lda_imm(0x87) + sta_abs(0xDE02) + lda_abs(0x8000) + sta_abs(0x0600) + lda_imm(0) + sta_abs(0xDE00))
    ef = routine(8, sel_de00, True, prologue=ef_prologue, epilogue=ef_epilogue)
    yield 'easyflash', crt('easyflash', 1, 0, identifying(8, True, bytearray([0]) * BANK, ultimax_bank(0x80, ef), kind=2),
                           'EASYFLASH')


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, data in images():
        with open(os.path.join(sys.argv[1], name + '.crt'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
