# The CIA pair, built alone against stand-ins for the chips it talks to.
tevro_test(cia_tests
  cia_fakes.cpp cia_timers.cpp cia_cycles.cpp cia_tod.cpp cia_serial.cpp cia_ports.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/CIA.cpp ${PROJECT_SOURCE_DIR}/arm9/source/CIA_tod.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/CIA_serial.cpp)
target_include_directories(cia_tests PRIVATE ${PROJECT_SOURCE_DIR}/arm9/source)

# The CIAs in the whole machine
tevro_test(cia_machine_tests cia_machine.cpp LIBS test_harness)

# The CIAs under the real KERNAL: cursor blink and keyboard scan
tevro_test(cia_boot_tests cia_boot.cpp LIBS test_harness)

# The chip behaviour program of tools/testprograms/chiptest.a on the whole machine, and its source
tevro_test(cia_chiptest_tests cia_chiptest.cpp LIBS test_harness)
tevro_test_program(chiptest)

# The timing program of tools/testprograms/ciatiming.a on the whole machine, and its source
tevro_test(cia_timing_tests cia_timing.cpp LIBS test_harness)
tevro_test_program(ciatiming)
