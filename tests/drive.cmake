# The processor-level 1541: drive processor and VIAs, GCR disk layer, and the whole machine
# loading, saving and formatting through it.
tevro_test(drive_tests drive_cpu.cpp drive_via_cycles.cpp drive_job.cpp drive_e2e.cpp drive_switch.cpp drive_disk.cpp LIBS test_harness)

# Cost of the processor-level drive (run by hand, not a test)
add_executable(bench_drive bench_drive.cpp drive_disk.cpp)
target_link_libraries(bench_drive PRIVATE test_harness)
