tevro_test(machine_tests machine_c64.cpp machine_prefs.cpp machine_startup.cpp machine_snapshot.cpp LIBS test_harness)
tevro_fuzz_target(fuzz_snapshot fuzz_snapshot.cpp LIBS test_harness)
