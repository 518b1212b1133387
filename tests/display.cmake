# Keyboard data and placeholder ROM images, checked as linked into the program and as committed.
tevro_test(display_data_tests display_data_test.cpp display_roms_test.cpp LIBS emulator)

# Screen, touch keyboard and file browser, driven on the simulated console without threads.
tevro_test(display_tests display_keyboard_test.cpp display_screen_test.cpp display_browser_test.cpp
           display_fixture.cpp LIBS emulator platform_frontends)
target_include_directories(display_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform)

# The touch keyboard, the placeholder KERNAL and the screen copy in a whole machine with the real ROM images
tevro_test(display_machine_tests display_machine_test.cpp LIBS test_harness platform_frontends)
target_include_directories(display_machine_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform)
