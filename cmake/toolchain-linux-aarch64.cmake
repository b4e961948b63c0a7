# 64-bit ARM Linux cross build on an x86-64 Debian host with clang (which, unlike Debian's
# g++-aarch64-linux-gnu, can stay installed beside g++-multilib) and Debian's arm64 cross runtime
# (libstdc++-12-dev-arm64-cross, binutils-aarch64-linux-gnu; the tests' zlib1g-dev:arm64):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-linux-aarch64.cmake
# The test programs run through qemu-aarch64 with the cross sysroot (ctest does that by itself).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/lib64 /lib64)
# The cross runtime first: the loader of the sysroot must not meet the libc of libc6:arm64 (which
# zlib1g:arm64 brings along), or thread creation hangs.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
