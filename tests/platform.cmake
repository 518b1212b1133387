# Tests of the console layer.
find_package(GTest REQUIRED)

set(PLATFORM_TESTS
  platform_fifo_test
  platform_timers_test
  platform_interrupts_test
)
foreach(test ${PLATFORM_TESTS})
  add_executable(${test} ${test}.cpp)
  target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${test} PRIVATE platform GTest::gtest_main)
  add_test(NAME ${test} COMMAND ${test})
endforeach()
