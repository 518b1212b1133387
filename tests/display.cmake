# Keyboard data and placeholder ROM images, checked as linked into the program and as committed.
tevro_test(display_data_tests display_data_test.cpp display_roms_test.cpp LIBS emulator)
