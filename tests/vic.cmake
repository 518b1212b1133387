# The video chip: registers and interrupts, constructed scenes, lines drawn again, the start screen of a booted machine, its DMA.
tevro_test(vic_tests vic_chip.cpp vic_render.cpp vic_redraw.cpp LIBS test_harness)
tevro_test(vic_boot_tests vic_boot.cpp LIBS test_harness)
# The 6510's cycles taken by the VIC's and the expansion unit's DMA, timed on the whole machine
tevro_test(vic_dma_tests vic_dma.cpp LIBS test_harness)
tevro_test_program(dmatest)

# Host time per frame; built but not run by CTest
add_executable(bench_vic bench_vic.cpp)
target_link_libraries(bench_vic PRIVATE test_harness)
