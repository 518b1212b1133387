# The RAM expansion unit and the machine-code monitor.
tevro_test(reumon_tests reu_transfers.cpp sam_monitor.cpp LIBS test_harness)

# tevro --monitor on the terminal, end to end
add_test(NAME sam_launcher_monitor
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sam_launcher_run.sh $<TARGET_FILE:tevro> ${TEVRO_SHARED_DIR}/roms)
add_test(NAME sam_launcher_steps
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sam_steps_run.sh $<TARGET_FILE:tevro> ${TEVRO_SHARED_DIR}/roms)
add_test(NAME sam_launcher_fill
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sam_fill_run.sh $<TARGET_FILE:tevro> ${TEVRO_SHARED_DIR}/roms)
add_test(NAME sam_launcher_edit_steps
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sam_edit_steps_run.sh $<TARGET_FILE:tevro> ${TEVRO_SHARED_DIR}/roms)

tevro_test_program(reutest)

# Fuzz target for the launcher's monitor; the monitor and the machine are compiled into it again
# so that they are instrumented
set(MONITOR_FUZZ_SOURCES SAM.cpp C64.cpp C64_NDS.cpp CPUC64.cpp CPU1541.cpp VIC.cpp SID.cpp CIA.cpp CIA_tod.cpp CIA_serial.cpp REU.cpp)
list(TRANSFORM MONITOR_FUZZ_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/arm9/source/)
tevro_fuzz_target(fuzz_monitor fuzz_monitor.cpp ${MONITOR_FUZZ_SOURCES}
  ${PROJECT_SOURCE_DIR}/platform/host/monitor_gate.cpp LIBS test_harness)
