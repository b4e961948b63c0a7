#!/usr/bin/env bash
# Builds GoogleTest (and GoogleMock) from Debian's sources in /usr/src/googletest for another
# target and installs it into PREFIX; does nothing when PREFIX already holds it.
#   build-googletest.sh PREFIX CMAKE_ARGS...   (e.g. -DCMAKE_TOOLCHAIN_FILE=...)
set -euo pipefail
prefix="$1"
shift
if [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  exit 0
fi
src=/usr/src/googletest
if [ ! -f "$src/CMakeLists.txt" ]; then
  echo "build-googletest: $src is missing (Debian package googletest)" >&2
  exit 1
fi
work="$prefix.build"
rm -rf "$work"
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
cmake -S "$src" -B "$work" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_GMOCK=ON \
  -DINSTALL_GTEST=ON "$@" >/dev/null
cmake --build "$work" -j "$(nproc)" >/dev/null
cmake --install "$work" >/dev/null
rm -rf "$work"
