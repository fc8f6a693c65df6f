# Cross-building for the register's board: 32-bit ARM, hard-float, Linux
# (Debian's g++-arm-linux-gnueabihf). Test programs run under qemu-user
# (Debian's qemu-user), which finds the target's C and C++ libraries below
# /usr/arm-linux-gnueabihf, so that ctest and GoogleTest's test discovery
# work in the build tree as on the host.
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(FR_ARM_TRIPLE arm-linux-gnueabihf)
set(FR_ARM_SYSROOT /usr/${FR_ARM_TRIPLE} CACHE PATH "The target's libraries and headers")

set(CMAKE_C_COMPILER ${FR_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${FR_ARM_TRIPLE}-g++)

# Only the target's own files are searched for libraries and headers; the
# host's programs stay usable.
set(CMAKE_FIND_ROOT_PATH ${FR_ARM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(FR_QEMU_ARM qemu-arm)
if(FR_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FR_QEMU_ARM} -L ${FR_ARM_SYSROOT})
endif()

# GCC notes every std::vector of a small struct passed by value that a
# compiler before GCC 7.1 would have passed otherwise; everything here is
# built by one compiler, so the note says nothing.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
