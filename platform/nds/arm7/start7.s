@ ARM7 start-up: stacks, sound bias, then the program (runtime.inc), which never returns.
    .include "runtime.inc"

    program_entry
    set_stacks

    ldr     r0, =0x04000504             @ SOUNDBIAS: the output's middle level
    mov     r1, #0x200
    strh    r1, [r0]

    start_program
4:  b       4b
    .pool
