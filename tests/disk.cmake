# Disk images: block layer, image drive channels and DOS commands
tevro_test(disk_tests disk_image.cpp disk_drive.cpp disk_commands.cpp disk_util.cpp LIBS test_harness)

# Fuzz target for the image parser and the image drive (clang only: libFuzzer with AddressSanitizer).
# The drive's sources are compiled here again, instrumented; the rest comes from the library.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_image fuzz_image.cpp
    ${PROJECT_SOURCE_DIR}/arm9/source/1541d64.cpp
    ${PROJECT_SOURCE_DIR}/arm9/source/IEC.cpp)
  target_compile_options(fuzz_image PRIVATE -fsanitize=fuzzer,address -fno-omit-frame-pointer)
  target_link_options(fuzz_image PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(fuzz_image PRIVATE emulator)
  # Runs the fuzzer for 60 seconds on its corpus directory in the build tree
  add_custom_target(run_fuzz_image
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fuzz_image_corpus
    COMMAND fuzz_image -max_total_time=60 -timeout=10 ${CMAKE_CURRENT_BINARY_DIR}/fuzz_image_corpus
    DEPENDS fuzz_image
    USES_TERMINAL)
endif()
