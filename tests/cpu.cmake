# The 6510: instruction core, memory map, public test programs and the boot with the real ROMs.
tevro_test(cpu_tests cpu_core.cpp cpu_memory.cpp cpu_boot.cpp LIBS test_harness)
