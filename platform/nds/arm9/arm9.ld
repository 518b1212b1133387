/* Memory layout of the ARM9 program: the loaded image from the start of main RAM (entry first),
   code for ITCM and data for DTCM copied there at start-up, then .bss and the heap up to the
   stack. */
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY {
    main (rwx) : ORIGIN = 0x02000000, LENGTH = 0x003FE000
    itcm (rwx) : ORIGIN = 0x01FF8000, LENGTH = 32K
    dtcm (rw)  : ORIGIN = 0x0B000000, LENGTH = 16K
}

/* System-mode stack at the top of the free main RAM; IRQ and supervisor stacks in DTCM */
__stack_top = 0x023FE000;
__stack_size = 64K;
__irq_stack_top = 0x0B003F00;
__svc_stack_top = 0x0B003FC0;
__irq_stack_size = 6K;

SECTIONS {
    .start : { KEEP(*(.start)) } > main

    /* The VIC's per-line path (its line step and the pattern fetch that decides whether a line
       is drawn again) runs from ITCM: fetched without wait states and never evicted from a cache.
       So do the small functions each line or serial-port access of the drive processor's lockstep
       calls (the 6510's I/O decode, the drive's line budget and core entry): beside the two
       processor cores, which take the instruction cache between them, they would miss it at every
       call. The code slot takes the rest: what is here is what fits beside the larger core. These statements come before .text,
       which would otherwise take their sections. */
    .itcm : ALIGN(4) {
        __itcm_start = .;
        *(.itcm .itcm.*)
        *(.text._ZN7MOS656911EmulateLineEv)
        *(.text._ZN7MOS656913fetch_patternER13VICLineRecordi)
        *(.text._ZN7MOS651013read_unmappedEm)
        *(.text._ZN12MOS6502_15419StartLineEiPKi)
        *(.text._ZN12MOS6502_154110FinishLineEv)
        *(.text._ZN12MOS6502_15413runERii)
        . = ALIGN(4);
        __itcm_end = .;
    } > itcm AT > main
    __itcm_load = LOADADDR(.itcm);

    /* The code slot, the rest of ITCM: the 6510 core (copied there at start-up) or, while the
       drive processor runs for long stretches, its copy of the drive's core (codeSlotLoad). Both
       images stay in main RAM. */
    OVERLAY : NOCROSSREFS {
        .slot_c64 { *(.text._ZN7MOS651011EmulateLineEi) . = ALIGN(4); }
        .slot_drive { *(.text._ZN12MOS6502_154111run_in_slotERii) . = ALIGN(4); }
    } > itcm AT > main
    __code_slot = ADDR(.slot_c64);
    __slot_c64_load = LOADADDR(.slot_c64);
    __slot_c64_end = __slot_c64_load + SIZEOF(.slot_c64);
    __slot_drive_load = LOADADDR(.slot_drive);
    __slot_drive_end = __slot_drive_load + SIZEOF(.slot_drive);

    .text : ALIGN(4) {
        *(.text .text.* .gnu.linkonce.t.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
    } > main

    .rodata : { *(.rodata .rodata.* .gnu.linkonce.r.*) } > main
    .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > main
    .ARM.exidx : {
        __exidx_start = .;
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
        __exidx_end = .;
    } > main

    .init_array : ALIGN(4) {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    } > main

    /* The card driver area, which loaders find and patch in the image, is kept whole */
    .data : ALIGN(4) { KEEP(*(.dldi)) *(.data .data.* .gnu.linkonce.d.*) . = ALIGN(4); } > main

    .dtcm : ALIGN(4) {
        __dtcm_start = .;
        *(.dtcm .dtcm.*)
        . = ALIGN(4);
        __dtcm_end = .;
    } > dtcm AT > main
    __dtcm_load = LOADADDR(.dtcm);

    /* End of what the header loader copies */
    __image_end = __dtcm_load + SIZEOF(.dtcm);

    .bss ALIGN(__image_end, 32) (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* .gnu.linkonce.b.*)
        *(COMMON)
        . = ALIGN(32);
        __bss_end = .;
    } > main

    __heap_start = __bss_end;
    __heap_end = __stack_top - __stack_size;

    /* The fast data memory of the platform API: the rest of DTCM below the IRQ stack */
    __fast_memory_end = __irq_stack_top - __irq_stack_size;

    ASSERT(__dtcm_end <= __fast_memory_end, "DTCM data overlaps the IRQ stack")
    ASSERT(__image_end - 0x02000000 <= 0x3BFE00, "ARM9 image larger than the loader accepts")
}
