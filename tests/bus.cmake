# Serial bus controller and drives
tevro_test(bus_tests bus_iec.cpp bus_drive.cpp bus_arch.cpp bus_fs.cpp LIBS test_harness)
# LOAD and SAVE through the patched KERNAL with the real ROMs
tevro_test(bus_e2e_tests bus_e2e.cpp LIBS test_harness)

# Fuzz targets: the archive parsers and the DOS command interpreter, with the drive sources
# compiled into each target so that the fuzzer sees their coverage
set(BUS_FUZZ_SOURCES
  ${PROJECT_SOURCE_DIR}/arm9/source/IEC.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541drive.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541cmd.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541names.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541hostfiles.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541fs.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541t64.cpp)
tevro_fuzz_target(fuzz_archive fuzz_archive.cpp ${BUS_FUZZ_SOURCES} LIBS emulator)
tevro_fuzz_target(fuzz_execute_cmd fuzz_execute_cmd.cpp ${BUS_FUZZ_SOURCES} LIBS emulator)
foreach(target fuzz_archive fuzz_execute_cmd)
  if(TARGET ${target})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform)
  endif()
endforeach()
