# Cross-building for arm-linux-gnueabihf with Debian's cross toolchain
# (crossbuild-essential-armhf) and the multiarch development packages
# of that machine (libncurses-dev:armhf, libgtest-dev:armhf), which
# scripts/release installs.
#
#   cmake -S . -B build-arm-linux-gnueabihf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-linux-gnueabihf.cmake
#
# Programs built for the machine run here under qemu-arm (Debian's
# qemu-user), which also lists the unit tests for ctest.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")  # GCC 7.1 changed how some arguments pass on arm; nothing here crosses that line
