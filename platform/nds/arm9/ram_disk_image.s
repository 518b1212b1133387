@ The packed RAM disk, loaded with the program into writable main RAM.
    .section .data.ram_disk, "aw"
    .balign 4
    .global ramDiskImage
ramDiskImage:
    .incbin "rd.img"
