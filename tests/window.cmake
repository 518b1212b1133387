# The window front end under a virtual X server (Xvfb and xdotool, installed by tools/setup.sh)
tevro_test(window_xvfb_tests window_xvfb.cpp LIBS platform_frontends)
target_compile_definitions(window_xvfb_tests PRIVATE TEVRO="$<TARGET_FILE:tevro>")
add_dependencies(window_xvfb_tests tevro)

# The desktop's parts without a window
tevro_test(window_desktop_tests window_desktop_test.cpp LIBS platform_frontends)
