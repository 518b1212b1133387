# Disk images: block layer, image drive channels and DOS commands
tevro_test(disk_tests disk_image.cpp disk_drive.cpp disk_commands.cpp disk_util.cpp LIBS emulator)
