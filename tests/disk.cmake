# Disk images: block layer, image drive channels and DOS commands
tevro_test(disk_tests disk_image.cpp disk_drive.cpp disk_commands.cpp disk_util.cpp LIBS test_harness)
# The whole machine with the real ROMs loading from and saving to images
tevro_test(disk_e2e_tests disk_e2e.cpp disk_util.cpp LIBS test_harness)

# Fuzz target for the image parser and the image drive (clang only: libFuzzer with AddressSanitizer).
# The drive's sources are compiled here again, instrumented; the rest comes from the library.
# The target run_fuzz_image runs it for 60 seconds on a corpus directory in the build tree.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_image EXCLUDE_FROM_ALL fuzz_image.cpp
    ${PROJECT_SOURCE_DIR}/arm9/source/1541d64.cpp
    ${PROJECT_SOURCE_DIR}/arm9/source/IEC.cpp)
  target_compile_options(fuzz_image PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(fuzz_image PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_image PRIVATE emulator)
  target_include_directories(fuzz_image PRIVATE ${PROJECT_SOURCE_DIR}/platform)
  add_custom_target(run_fuzz_image
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fuzz_image_corpus
    COMMAND fuzz_image -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz_image_corpus
    DEPENDS fuzz_image
    USES_TERMINAL)
endif()
