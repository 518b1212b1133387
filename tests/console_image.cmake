# Tests of the console image's build tools and of the RAM disk's node table, on the host.
add_executable(rdpack ${PROJECT_SOURCE_DIR}/tools/rdpack.cpp)
add_executable(ndspack ${PROJECT_SOURCE_DIR}/tools/ndspack.cpp)

tevro_test(console_image_test console_image_test.cpp ${PROJECT_SOURCE_DIR}/platform/nds/arm9/ram_disk.cpp
  LIBS platform)
target_include_directories(console_image_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/nds/arm9)
target_compile_definitions(console_image_test PRIVATE
  RDPACK="$<TARGET_FILE:rdpack>" NDSPACK="$<TARGET_FILE:ndspack>")
add_dependencies(console_image_test rdpack ndspack)
