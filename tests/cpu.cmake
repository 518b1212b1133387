# The 6510: instruction core, memory map, public test programs and the boot with the real ROMs.
tevro_test(cpu_tests cpu_core.cpp cpu_memory.cpp cpu_boot.cpp LIBS test_harness)

# Speed of the instruction core (run by hand, not a test)
add_executable(bench_cpu bench_cpu.cpp)
target_link_libraries(bench_cpu PRIVATE emulator)

# Interrupt boundaries: the program of tools/testprograms/irqboundary.a on the whole machine, and
# its source
tevro_test(cpu_interrupt_tests cpu_interrupts.cpp LIBS test_harness)
tevro_test_program(irqboundary)
