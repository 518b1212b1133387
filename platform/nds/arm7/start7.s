@ ARM7 start-up: stacks, sound bias, then the program (runtime.inc), which never returns.
    .include "runtime.inc"

    .section .start, "ax"
    .arm
    .global _start
_start:
    mov     r0, #0x04000000
    str     r0, [r0, #0x208]            @ IME = 0
    set_stacks

    ldr     r0, =0x04000504             @ SOUNDBIAS: the output's middle level
    mov     r1, #0x200
    strh    r1, [r0]

    start_program
4:  b       4b
    .pool
