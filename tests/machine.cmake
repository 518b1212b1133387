tevro_test(machine_tests machine_c64.cpp machine_prefs.cpp machine_startup.cpp machine_snapshot.cpp machine_time.cpp machine_pace.cpp
  LIBS test_harness)
# Fuzz target for snapshot loading; the machine and the chips whose state it restores are
# compiled into it again so that they are instrumented
set(SNAPSHOT_FUZZ_SOURCES C64.cpp C64_NDS.cpp C64_cartridge.cpp CPUC64.cpp CPU1541.cpp VIC.cpp SID.cpp CIA.cpp CIA_tod.cpp
  CIA_serial.cpp 1541job.cpp Cartridge.cpp CrtFile.cpp Flash.cpp)
list(TRANSFORM SNAPSHOT_FUZZ_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/arm9/source/)
tevro_fuzz_target(fuzz_snapshot fuzz_snapshot.cpp ${SNAPSHOT_FUZZ_SOURCES} LIBS test_harness)
