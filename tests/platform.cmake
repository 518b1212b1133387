# Tests of the console layer.
find_package(GTest REQUIRED)

set(PLATFORM_TESTS
  platform_fifo_test
  platform_timers_test
  platform_interrupts_test
  platform_video_test
  platform_memory_card_test
  platform_text_console_test
  platform_sound_test
  platform_input_test
  platform_autostart_test
)
foreach(test ${PLATFORM_TESTS})
  add_executable(${test} ${test}.cpp)
  target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${test} PRIVATE platform GTest::gtest_main)
  add_test(NAME ${test} COMMAND ${test})
endforeach()
target_link_libraries(platform_input_test PRIVATE platform_frontends)
target_link_libraries(platform_autostart_test PRIVATE platform_frontends)
add_executable(platform_echo_test platform_echo_test.cpp)
target_link_libraries(platform_echo_test PRIVATE platform_frontends GTest::gtest_main)
add_test(NAME platform_echo_test COMMAND platform_echo_test)
target_sources(platform_memory_card_test PRIVATE platform_fat_order.cpp)

add_executable(platform_fat_test platform_fat_test.cpp)
target_link_libraries(platform_fat_test PRIVATE card_fat GTest::gtest_main)
gtest_discover_tests(platform_fat_test DISCOVERY_TIMEOUT 60)
# Fuzz target of the FAT code on an in-memory volume, with the code compiled into it so that
# the fuzzer sees its coverage
tevro_fuzz_target(fuzz_fat fuzz_fat.cpp
  ${PROJECT_SOURCE_DIR}/platform/common/fat_clock.cpp
  ${PROJECT_SOURCE_DIR}/platform/common/fat_names.cpp
  ${PROJECT_SOURCE_DIR}/platform/common/fat_volume.cpp
  ${PROJECT_SOURCE_DIR}/platform/common/sector_cache.cpp)
if(TARGET fuzz_fat)
  target_include_directories(fuzz_fat PRIVATE ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/platform/include)
endif()

add_executable(platform_png_test platform_png_test.cpp)
target_link_libraries(platform_png_test PRIVATE platform_frontends GTest::gtest_main)
add_test(NAME platform_png_test COMMAND platform_png_test)

# The launcher with stand-in programs, run as a separate process.
add_executable(platform_standin_tevro platform_standin_programs.cpp)
target_link_libraries(platform_standin_tevro PRIVATE platform_frontends)
add_executable(platform_launcher_test platform_launcher_test.cpp)
target_compile_definitions(platform_launcher_test PRIVATE STANDIN_TEVRO="$<TARGET_FILE:platform_standin_tevro>")
target_link_libraries(platform_launcher_test PRIVATE GTest::gtest_main)
add_dependencies(platform_launcher_test platform_standin_tevro)
add_test(NAME platform_launcher_test COMMAND platform_launcher_test)
