#!/usr/bin/env bash
# 32-bit Linux: the library and its test suite built with -m32 (with Debian's i386 packages of
# GoogleTest and zlib) and run, the floating-point host-state tests among them; the 32-bit shared
# library's dynamic symbols checked; the package installed and a host program built against it
# with find_package and run on a corpus image, so the boundary records cross a real 32-bit
# library in their 32-bit layout. The kivfir tool and its record check are left out here (as on
# Windows): on two cores they are more than half of this step's build, and their tests run
# natively and under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/common.sh

kiv_install g++-multilib libgtest-dev:i386 zlib1g-dev:i386 ninja-build cmake

start=$(date +%s)
toolchain="$PWD/cmake/toolchain-linux-m32.cmake"
dir=build-m32
deps="$PWD/build-m32-deps"
shared="$(kiv_shared_dir || true)"
image=""
[ -n "$shared" ] && image="$shared/corpus/sourceafis-probe.pgm"

mkdir -p "$deps"
kiv_quiet "$deps/configure.log" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKIV_BUILD_TOOLS=OFF ${shared:+-DKIV_SHARED_DIR="$shared"} \
  -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON  # no record check either, even where libpng-dev:i386 is

kiv_quiet "$deps/build.log" cmake --build "$dir" -j "$(nproc)"

so="$dir/libKivExportRawToISO.so"
readelf -h "$so" | grep 'Class:[[:space:]]*ELF32' >/dev/null || kiv_fail "$so is not a 32-bit library"
nm -D --defined-only "$so" | awk '{ print $NF }' | sed 's/@.*//' | sort -u > "$dir/exports.txt"
kiv_check_exports "$so" "$dir/exports.txt" "$dir/libKivExportRawToISO_static.a" nm

# (kivfir's tests run the tool, which is not built here.)
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" -E '^kivfir$' ||
  kiv_fail "32-bit test suite"
kiv_compare_skips "Linux 32-bit" "$dir"

rm -rf "$dir/prefix" "$dir-consumer"
kiv_quiet "$deps/install.log" cmake --install "$dir" --prefix "$PWD/$dir/prefix"
kiv_quiet "$deps/consumer.log" cmake -S tests/package -B "$dir-consumer" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$PWD/$dir/prefix"
kiv_quiet "$deps/consumer.log" cmake --build "$dir-consumer"
"$dir-consumer/consumer" $image || kiv_fail "32-bit package consumer"
kiv_log "Linux 32-bit done in $(( $(date +%s) - start )) s"
