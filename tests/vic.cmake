# The video chip: registers and interrupts, constructed scenes, lines drawn again, the start screen of a booted machine.
tevro_test(vic_tests vic_chip.cpp vic_render.cpp vic_redraw.cpp LIBS test_harness)
tevro_test(vic_boot_tests vic_boot.cpp LIBS test_harness)

# Host time per frame; built but not run by CTest
add_executable(bench_vic bench_vic.cpp)
target_link_libraries(bench_vic PRIVATE test_harness)
