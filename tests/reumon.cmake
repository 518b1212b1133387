# The RAM expansion unit and the machine-code monitor.
tevro_test(reumon_tests reu_transfers.cpp LIBS test_harness)
