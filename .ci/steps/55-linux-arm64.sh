#!/usr/bin/env bash
# 64-bit ARM Linux: the library and the whole test suite cross-built with clang for aarch64 and
# Debian's arm64 cross runtime (GoogleTest built for it from Debian's sources) and run under
# qemu-user. (Debian's g++-aarch64-linux-gnu conflicts with the g++-multilib of the 32-bit step.) The build has
# the plain kernels only, so every golden test checks the plain paths on a second architecture.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/common.sh

kiv_install clang libstdc++-12-dev-arm64-cross binutils-aarch64-linux-gnu qemu-user zlib1g-dev:arm64 \
  googletest ninja-build cmake

start=$(date +%s)
toolchain="$PWD/cmake/toolchain-linux-aarch64.cmake"
dir=build-arm64
deps="$PWD/build-arm64-deps"
shared="$(kiv_shared_dir || true)"

bash .ci/platform/build-googletest.sh "$deps/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
mkdir -p "$deps"
kiv_quiet "$deps/configure.log" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$deps/googletest" \
  -DKIV_BUILD_TOOLS=OFF ${shared:+-DKIV_SHARED_DIR="$shared"}
kiv_quiet "$deps/build.log" cmake --build "$dir" -j "$(nproc)"

so="$dir/libKivExportRawToISO.so"
readelf -h "$so" | grep 'Machine:[[:space:]]*AArch64' >/dev/null || kiv_fail "$so is not an AArch64 library"
# The plain test runs equal the default ones here (no vector kernels): only the default runs.
# The tool is not built (its libraries are host packages): its tests are left out.
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" -E '_plain$|^kivfir' ||
  kiv_fail "ARM64 test suite"
kiv_compare_skips "Linux ARM64" "$dir"
kiv_log "Linux ARM64 done in $(( $(date +%s) - start )) s"
