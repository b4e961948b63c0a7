# Common part of the mingw-w64 cross toolchains (Debian's gcc-mingw-w64 packages). The including
# file sets KIV_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR.
#
# The posix thread model of the compilers is preferred so that std::thread and std::mutex work in
# tests; the C and C++ runtimes (libgcc, libstdc++, winpthread) are linked statically, so that
# KivExportRawToISO.dll and the test programs depend on Windows system DLLs only.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${KIV_MINGW_TRIPLE}-gcc-posix ${KIV_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KIV_MINGW_TRIPLE}-g++-posix ${KIV_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KIV_MINGW_TRIPLE}-windres)

# Libraries, headers and packages for the target come from the mingw sysroot and from the folders
# of CMAKE_PREFIX_PATH and KIV_MINGW_EXTRA_ROOTS (an installed KivExportRawToISO, a GoogleTest
# built for the target); programs from the host. A host program thus finds the installed package
# as on Linux:
#   cmake -S app -B build -DCMAKE_TOOLCHAIN_FILE=.../toolchain-mingw-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=PREFIX
set(CMAKE_FIND_ROOT_PATH /usr/${KIV_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH} ${KIV_MINGW_EXTRA_ROOTS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

# Test programs built for Windows run under Wine when it is installed (ctest prepends it).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(KIV_WINE_PROGRAM NAMES wine)
  if(KIV_WINE_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${KIV_WINE_PROGRAM}")
  endif()
endif()
