# Serial bus controller and drives
tevro_test(bus_tests bus_iec.cpp bus_drive.cpp bus_arch.cpp bus_fs.cpp LIBS test_harness)
# LOAD and SAVE through the patched KERNAL with the real ROMs
tevro_test(bus_e2e_tests bus_e2e.cpp LIBS test_harness)

# Fuzz targets (clang only): the archive parsers and the DOS command interpreter, built with
# libFuzzer and AddressSanitizer from the drive sources. tools/run_bus_fuzzers.sh runs them.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(BUS_FUZZ_SOURCES
    ${PROJECT_SOURCE_DIR}/arm9/source/IEC.cpp
    ${PROJECT_SOURCE_DIR}/arm9/source/1541fs.cpp
    ${PROJECT_SOURCE_DIR}/arm9/source/1541t64.cpp)
  foreach(target fuzz_archive fuzz_execute_cmd)
    add_executable(${target} EXCLUDE_FROM_ALL ${target}.cpp ${BUS_FUZZ_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${target} PRIVATE emulator)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform)
  endforeach()
  add_executable(fuzz_seeds EXCLUDE_FROM_ALL fuzz_seeds.cpp)
  add_custom_target(bus_fuzzers DEPENDS fuzz_archive fuzz_execute_cmd fuzz_seeds)
endif()
