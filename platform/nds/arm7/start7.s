@ ARM7 start-up: stacks, .bss, sound bias, C++ constructors, then main.
    .section .start, "ax"
    .arm
    .global _start
_start:
    mov     r0, #0x04000000
    str     r0, [r0, #0x208]            @ IME = 0
    msr     cpsr_c, #0xD2
    ldr     sp, =__irq_stack_top
    msr     cpsr_c, #0xD3
    ldr     sp, =__svc_stack_top
    msr     cpsr_c, #0x5F               @ system mode, IRQ on (gated by IME)
    ldr     sp, =__stack_top

    ldr     r1, =__bss_start
    ldr     r2, =__bss_end
    mov     r0, #0
1:  cmp     r1, r2
    strlo   r0, [r1], #4
    blo     1b

    ldr     r0, =0x04000504             @ SOUNDBIAS: the output's middle level
    mov     r1, #0x200
    strh    r1, [r0]

    ldr     r4, =__init_array_start
    ldr     r5, =__init_array_end
2:  cmp     r4, r5
    bhs     3f
    ldr     r0, [r4], #4
    mov     lr, pc
    bx      r0
    b       2b

3:  ldr     r2, =main
    mov     lr, pc
    bx      r2
4:  b       4b
    .pool
