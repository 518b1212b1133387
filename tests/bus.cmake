# Serial bus controller and drives
tevro_test(bus_tests bus_iec.cpp LIBS emulator)
