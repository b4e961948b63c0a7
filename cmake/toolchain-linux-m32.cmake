# 32-bit Linux build on a 64-bit Debian host. The library needs g++-multilib only; the tests and
# the kivfir tool need Debian's i386 packages of their libraries:
#   sudo dpkg --add-architecture i386 && sudo apt-get update
#   sudo apt-get install g++-multilib libgtest-dev:i386 zlib1g-dev:i386 libpng-dev:i386 \
#     libtiff-dev:i386 libjpeg-dev:i386 libopenjp2-7-dev:i386 libcli11-dev
#   cmake -S . -B build-m32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-linux-m32.cmake
# (add -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_TOOLS=OFF for the library alone).
# The programs run natively; libraries are looked up in the 32-bit folders only.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# 64-bit file offsets and inode numbers: without them stat() fails with EOVERFLOW on large file
# systems, and the tests and tools would not find their files.
set(CMAKE_C_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/lib64 /lib64)
# Test programs are run directly (ctest), as on any Linux host.
set(CMAKE_CROSSCOMPILING_EMULATOR "")
