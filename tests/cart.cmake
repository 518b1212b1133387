# Cartridges: the .crt container, the expansion port's memory map, the cartridge types
tevro_test(cart_tests cart_container.cpp cart_memory.cpp cart_types.cpp LIBS test_harness)

# Fuzz target for the .crt parser and the cartridge registers; their sources are compiled into
# it again so that they are instrumented
tevro_fuzz_target(fuzz_crt fuzz_crt.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/Cartridge.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/CrtFile.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/Flash.cpp
  LIBS test_harness)
