# Cross build for the console: Debian's arm-none-eabi gcc and newlib. Both processors use the
# default ARMv4T soft-float libraries; each layer target adds its processor's -mcpu.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_FLAGS_INIT "-marm -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-marm -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostartfiles -Wl,--gc-sections")
set(TEVRO_CONSOLE ON CACHE BOOL "Build the console image instead of the simulated console" FORCE)
