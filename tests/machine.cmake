tevro_test(machine_tests machine_c64.cpp LIBS emulator)
