/* Memory layout of the ARM7 program: everything in the 96 KB of shared and ARM7 WRAM. */
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY {
    wram (rwx) : ORIGIN = 0x037F8000, LENGTH = 0x17B00
}

__stack_top = 0x0380FB00;
__irq_stack_top = 0x0380FF80;
__svc_stack_top = 0x0380FFC0;
__stack_size = 4K;

SECTIONS {
    .text : {
        KEEP(*(.start))
        *(.text .text.* .gnu.linkonce.t.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
    } > wram
    .rodata : { *(.rodata .rodata.* .gnu.linkonce.r.*) } > wram
    .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > wram
    .ARM.exidx : {
        __exidx_start = .;
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
        __exidx_end = .;
    } > wram
    .init_array : ALIGN(4) {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    } > wram
    .data : ALIGN(4) { *(.data .data.* .gnu.linkonce.d.*) . = ALIGN(4); } > wram
    __image_end = .;
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* .gnu.linkonce.b.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > wram
    __heap_start = __bss_end;
    __heap_end = __stack_top - __stack_size;

    ASSERT(__image_end - 0x037F8000 <= 0xFE00, "ARM7 image larger than the loader accepts")
    ASSERT(__bss_end <= __heap_end, "ARM7 data overlaps its stack")
}
