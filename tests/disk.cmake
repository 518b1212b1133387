# Disk images: block layer, image drive channels and DOS commands
tevro_test(disk_tests disk_image.cpp disk_drive.cpp disk_commands.cpp disk_util.cpp LIBS test_harness)
# The whole machine with the real ROMs loading from and saving to images
tevro_test(disk_e2e_tests disk_e2e.cpp disk_util.cpp LIBS test_harness)

# Fuzz target for the image parser and the image drive's channels and commands; the drive's
# sources are compiled into it again so that they are instrumented
tevro_fuzz_target(fuzz_image fuzz_image.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541image.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541hostfiles.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541bam.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541dir.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541d64.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541d64dir.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541d64chan.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541d64cmd.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/IEC.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541drive.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541cmd.cpp
  ${PROJECT_SOURCE_DIR}/arm9/source/1541names.cpp
  LIBS test_harness)
# Saves interrupted at every write on the image drive and the host directory drive
tevro_test(disk_interrupted_tests disk_interrupted.cpp disk_util.cpp LIBS test_harness)
target_link_libraries(disk_interrupted_tests PRIVATE ${CMAKE_DL_LIBS})
