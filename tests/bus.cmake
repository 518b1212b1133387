# Serial bus controller and drives
tevro_test(bus_tests bus_iec.cpp bus_drive.cpp bus_arch.cpp LIBS emulator)
