@ The card driver area of the ARM9 image, in the layout card loaders and console emulators
@ search for and patch with their own sector driver when they load the program. Until then
@ it holds a driver that reports no card, so the program runs on its RAM disk.
@
@ Layout (all fields little-endian):
@   0x00  u32     magic 0xBF8DA5ED
@   0x04  char[8] signature " Chishm" with its terminating zero (the loaders' search key)
@   0x0C  u8      layout version 1
@   0x0D  u8      log2 of the size of the driver held here
@   0x0E  u8      sections the loader relocates in the driver it puts here: bit 0 all code
@                 and data, 1 glue, 2 global offset table, 3 clears .bss
@   0x0F  u8      log2 of the space reserved for a driver (here 16 KB)
@   0x10  char[48] the driver's name
@   0x40  u32[8]  start and end addresses of the driver's data, glue, GOT and .bss; the data
@                 start is where the area sits in memory, from which the loader relocates
@   0x60  char[4] the interface's four-letter type
@   0x64  u32     features: bit 0 can read, 1 can write, 4 in the GBA slot, 5 in the card slot
@   0x68  u32[6]  entry points: start-up, is-inserted, read-sectors(sector, count, buffer),
@                 write-sectors(sector, count, buffer), clear-status, shut-down; each returns
@                 a bool in r0
@   0x80          the driver's code and data
        .section .dldi, "awx", %progbits
        .arm
        .balign 4
        .global dldiArea
dldiArea:
        .word   0xBF8DA5ED
        .asciz  " Chishm"
        .byte   1
        .byte   8               @ this driver fits in 256 bytes
        .byte   0               @ nothing in it to relocate
        .byte   14
@ The name and type that tell loaders and emulators the area holds no card's driver yet
name:   .ascii  "Default (No interface)"
        .space  48 - (. - name)
        .word   dldiArea, driver_end
        .word   driver_end, driver_end  @ no glue
        .word   driver_end, driver_end  @ no GOT
        .word   driver_end, driver_end  @ no .bss
        .ascii  "DLDI"
        .word   0
        .word   no_card, no_card, no_card, no_card, done, done

no_card:
        mov     r0, #0
        bx      lr
done:
        mov     r0, #1
        bx      lr
driver_end:
        .space  (1 << 14) - (. - dldiArea)
