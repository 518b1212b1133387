# Generated data: the committed keyboard picture, console image banner, placeholder ROMs and
# built-in program are what their tools in tools/ make from source.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME generated_keyboard_matches_its_tool
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_keyboard.py --check)
add_test(NAME generated_banner_matches_its_tool
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_banner.py --check)
add_test(NAME generated_placeholder_roms_match_their_tool
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_roms.py --check)
add_test(NAME builtin_program_matches_its_source
  COMMAND ${PROJECT_SOURCE_DIR}/tools/demo/make_demo.sh --check)
