@ ARM9 start-up: protection unit and caches, TCMs, stacks, the copies of .itcm, the code slot's
@ first set and .dtcm, then the program (runtime.inc); its return ends in _exit. Main RAM is
@ cached (write-through) only in its 02000000 view, so the 027Fxxxx mirror the ARM7 shares stays
@ uncached.
    .include "runtime.inc"

    program_entry
    msr     cpsr_c, #0xD3               @ supervisor mode, IRQ and FIQ off

    @ Protection unit, caches and TCMs off while they are set up
    mrc     p15, 0, r0, c1, c0, 0
    ldr     r1, =0x00051005             @ DTCM, ITCM, I-cache, D-cache, PU
    bic     r0, r0, r1
    mcr     p15, 0, r0, c1, c0, 0
    mov     r0, #0
    mcr     p15, 0, r0, c7, c5, 0       @ invalidate I-cache
    mcr     p15, 0, r0, c7, c6, 0       @ invalidate D-cache
    mcr     p15, 0, r0, c7, c10, 4      @ drain write buffer

    ldr     r0, =0x0B00000A             @ DTCM: 16 KB at 0B000000
    mcr     p15, 0, r0, c9, c1, 0
    mov     r0, #0x20                   @ ITCM: 32 MB virtual, seen at 01FF8000 too
    mcr     p15, 0, r0, c9, c1, 1

    ldr     r0, =0x0000003F             @ region 0: everything, uncached
    mcr     p15, 0, r0, c6, c0, 0
    ldr     r0, =0x0200002B             @ region 1: main RAM 02000000-023FFFFF
    mcr     p15, 0, r0, c6, c1, 0
    mov     r0, #0x1D                   @ region 2: 00000000-00007FFF, no access, so a null
    mcr     p15, 0, r0, c6, c2, 0       @ pointer faults instead of writing into ITCM's mirror
    mov     r0, #0
    mcr     p15, 0, r0, c6, c3, 0
    mcr     p15, 0, r0, c6, c4, 0
    mcr     p15, 0, r0, c6, c5, 0
    mcr     p15, 0, r0, c6, c6, 0
    mcr     p15, 0, r0, c6, c7, 0
    mov     r0, #0x02
    mcr     p15, 0, r0, c2, c0, 0       @ data cacheable: region 1
    mcr     p15, 0, r0, c2, c0, 1       @ instruction cacheable: region 1
    mov     r0, #0
    mcr     p15, 0, r0, c3, c0, 0       @ write-through everywhere
    mov     r0, #0x33
    mcr     p15, 0, r0, c5, c0, 2       @ data access: regions 0 and 1 read/write, 2 none
    mcr     p15, 0, r0, c5, c0, 3       @ instruction access: the same

    mrc     p15, 0, r0, c1, c0, 0
    ldr     r1, =0x00053005             @ DTCM, ITCM, BIOS vectors high, I-cache, D-cache, PU
    orr     r0, r0, r1
    mcr     p15, 0, r0, c1, c0, 0

    @ Stacks: IRQ and supervisor in DTCM, the program's in main RAM
    set_stacks

    mov     r0, #0x04000000
    mov     r1, #3
    strb    r1, [r0, #0x247]            @ WRAMCNT: shared WRAM stays with the ARM7

    ldr     r0, =__itcm_load
    ldr     r1, =__itcm_start
    ldr     r2, =__itcm_end
    bl      copy_words
    ldr     r0, =__slot_c64_load        @ the code slot starts with the 6510 core
    ldr     r1, =__code_slot
    ldr     r2, =__slot_c64_end
    sub     r2, r2, r0
    add     r2, r1, r2
    bl      copy_words
    ldr     r0, =__dtcm_load
    ldr     r1, =__dtcm_start
    ldr     r2, =__dtcm_end
    bl      copy_words

    start_program
    ldr     r2, =_exit
    bx      r2

@ Copies the words from r0 to r1 up to r2
copy_words:
    cmp     r1, r2
    ldrlo   r3, [r0], #4
    strlo   r3, [r1], #4
    blo     copy_words
    bx      lr
    .pool
