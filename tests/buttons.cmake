# Buttons, joystick and auto-typing on the simulated console, driven step by step without threads
tevro_test(buttons_tests buttons_poll.cpp buttons_browse.cpp buttons_machine.cpp buttons_fixture.cpp LIBS test_harness platform_frontends)
target_include_directories(buttons_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform)

# The console executable, headless, with the real ROM images and scripted buttons
tevro_test(buttons_headless_tests buttons_headless.cpp buttons_screen.cpp LIBS test_harness platform_frontends)
target_include_directories(buttons_headless_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform)
target_compile_definitions(buttons_headless_tests PRIVATE TEVRO_EXE="$<TARGET_FILE:tevro>")
add_dependencies(buttons_headless_tests tevro)
