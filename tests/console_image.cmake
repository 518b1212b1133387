# Tests of the console image's build tools (the packer and the header check) and of the RAM
# disk's node table, on the host.
add_executable(rdpack ${PROJECT_SOURCE_DIR}/tools/rdpack.cpp)
add_executable(ndspack ${PROJECT_SOURCE_DIR}/tools/ndspack.cpp)

tevro_test(console_image_test console_image_test.cpp ${PROJECT_SOURCE_DIR}/platform/nds/arm9/ram_disk.cpp
  LIBS platform)
target_include_directories(console_image_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/nds/arm9)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
target_compile_definitions(console_image_test PRIVATE
  RDPACK="$<TARGET_FILE:rdpack>" NDSPACK="$<TARGET_FILE:ndspack>" PYTHON="${Python3_EXECUTABLE}"
  HEADER_CHECK="${PROJECT_SOURCE_DIR}/tools/nds_header_check.py" BANNER="${PROJECT_SOURCE_DIR}/platform/nds/banner.bin")
add_dependencies(console_image_test rdpack ndspack)
