# Buttons, joystick and auto-typing on the simulated console, driven step by step without threads
tevro_test(buttons_tests buttons_poll.cpp buttons_browse.cpp buttons_fixture.cpp LIBS test_harness platform_frontends)
target_include_directories(buttons_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform)
