# Cross-building for aarch64-linux-gnu with Debian's cross toolchain
# (crossbuild-essential-arm64) and the multiarch development packages
# of that machine (libncurses-dev:arm64, libgtest-dev:arm64), which
# scripts/release installs.
#
#   cmake -S . -B build-aarch64-linux-gnu -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
#
# Programs built for the machine run here under qemu-aarch64 (Debian's
# qemu-user), which also lists the unit tests for ctest.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
