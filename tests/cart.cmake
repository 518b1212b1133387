# Cartridges: the .crt container, the expansion port's memory map, the cartridge types, and the
# whole machine started with the images of tools/make_crt.py (made in the build directory)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(CRT_IMAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/crt)
set(CRT_IMAGES normal8k normal16k ultimax simons ocean magicdesk system3 dinamic epyx easyflash)
list(TRANSFORM CRT_IMAGES PREPEND ${CRT_IMAGE_DIR}/ OUTPUT_VARIABLE CRT_IMAGE_FILES)
list(TRANSFORM CRT_IMAGE_FILES APPEND .crt)
add_custom_command(OUTPUT ${CRT_IMAGE_FILES}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_crt.py ${CRT_IMAGE_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_crt.py
  COMMENT "Making the test cartridge images")
add_custom_target(crt_images DEPENDS ${CRT_IMAGE_FILES})

tevro_test(cart_tests cart_container.cpp cart_memory.cpp cart_types.cpp cart_images.cpp cart_snapshot.cpp LIBS test_harness)
add_dependencies(cart_tests crt_images)
target_compile_definitions(cart_tests PRIVATE TEVRO_CRT_DIR="${CRT_IMAGE_DIR}")
# The console's part: the file browser and the buttons
tevro_test(cart_button_tests cart_browse.cpp buttons_fixture.cpp LIBS test_harness platform_frontends)
target_include_directories(cart_button_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform)
# The launcher's part: a cartridge given on the command line
tevro_test(cart_launcher_tests cart_launcher.cpp LIBS test_harness platform_frontends)

# Fuzz target for the .crt parser and the cartridge registers; their sources are compiled into
# it again so that they are instrumented
tevro_fuzz_target(fuzz_crt fuzz_crt.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/Cartridge.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/CrtFile.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/Flash.cpp
  LIBS test_harness)
