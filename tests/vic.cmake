# The video chip: registers and interrupts, constructed scenes, the start screen of a booted machine.
tevro_test(vic_tests vic_chip.cpp vic_render.cpp LIBS emulator)
