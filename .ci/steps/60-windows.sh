#!/usr/bin/env bash
# Windows: cross-builds KivExportRawToISO.dll and KivFingerprint.dll for 64-bit and 32-bit
# Windows with mingw-w64, checks that each export table holds exactly its entry points by their
# plain names (the five, the KivFp_ functions), runs
# the whole test suite of each target under Wine (with the floating-point host-state tests, the
# DLL's version resource, and on 32-bit a stdcall-default host), checks that the installed DLL is
# stripped with its debug symbols beside it, and builds the package consumer against each
# installed DLL with the README's command and runs it under Wine on a corpus image.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/common.sh

kiv_install g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev googletest \
  wine wine64 wine32:i386 ninja-build cmake

shared="$(kiv_shared_dir || true)"
image=""
[ -n "$shared" ] && image="$shared/corpus/sourceafis-probe.pgm"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Test programs that are not part of the Windows build: kivfir runs the kivfir tool, which needs
# libpng and libtiff (Debian has no mingw builds of them) and POSIX process calls.
windows_excluded_tests=(kivfir)

# Builds everything but the excluded tests; fails when anything else fails to build.
build_all() {
  local log="$deps/build.log" failed
  if ! cmake --build "$dir" -j "$(nproc)" -- -k 0 >"$log" 2>&1; then
    failed="$(sed -nE 's/^FAILED: (.*)$/\1/p' "$log")"
    if printf '%s\n' "$failed" | grep -vE "tests/(CMakeFiles/)?test_($(IFS='|'; echo "${windows_excluded_tests[*]}"))(\.dir/|\.exe)" |
       grep -q .; then
      tail -50 "$log"
      kiv_fail "Windows $bits-bit build (log: $log)"
    fi
  fi
  echo "############################################################################"
  echo "# NOT BUILT FOR WINDOWS: test programs ${windows_excluded_tests[*]} (see 60-windows.sh)"
  echo "############################################################################"
}

# The test suite of the current target under Wine (in its own prefix, made once); arguments are
# passed on to ctest.
run_tests() {
  # Make the Wine prefix once, before tests start in parallel, and let its server stop again
  # (services it started would otherwise hold the test programs' output open).
  if [ ! -d "$WINEPREFIX" ]; then
    wineboot -i >/dev/null 2>&1 || kiv_fail "cannot create a Wine prefix"
    wineserver -w
  fi
  WINEPATH="$(winepath -w "$PWD/$dir")" ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" \
    -E "^($(IFS='|'; echo "${windows_excluded_tests[*]}"))\$" "$@" ||
    kiv_fail "test suite for Windows $bits-bit under Wine"
  kiv_compare_skips "Windows $bits-bit" "$dir"
}

for target in x86_64 i686; do
  start=$(date +%s)
  case $target in
    x86_64) bits=64 ;;
    i686) bits=32 ;;
  esac
  triple=$target-w64-mingw32
  toolchain="$PWD/cmake/toolchain-mingw-$target.cmake"
  dir="build-win$bits"
  deps="$PWD/$dir-deps"
  export WINEPREFIX="$deps/wineprefix"
  mkdir -p "$deps"

  bash .ci/platform/build-googletest.sh "$deps/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  kiv_quiet "$deps/configure.log" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKIV_MINGW_EXTRA_ROOTS="$deps/googletest" \
    -DKIV_BUILD_TOOLS=OFF ${shared:+-DKIV_SHARED_DIR="$shared"}
  kiv_quiet "$deps/build.log" cmake --build "$dir" -j "$(nproc)" --target KivExportRawToISO_static
  archive="$dir/libKivExportRawToISO_static.a"
  build_all

  # Each DLL stands alone (system DLLs only) and exports its entry points and nothing else: the
  # five of KivExportRawToISO.dll, the KivFp_ functions of KivFingerprint.dll.
  for library in KivExportRawToISO KivFingerprint; do
    dll="$dir/$library.dll"
    [ -f "$dll" ] || kiv_fail "$dll was not built"
    deps_dlls="$($triple-objdump -p "$dll" | sed -nE 's/^[[:space:]]*DLL Name: (.*)$/\1/p' | tr 'A-Z' 'a-z')"
    for d in $deps_dlls; do
      case "$d" in
        kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll) ;;
        *) kiv_fail "$dll depends on $d" ;;
      esac
    done
    kiv_dll_exports "$dll" "$triple-objdump" > "$dir/exports-$library.txt"
    if [ $library = KivFingerprint ]; then
      kiv_check_exports "$dll" "$dir/exports-$library.txt" "$archive" "$triple-nm" \
        "${KIV_FINGERPRINT_ENTRY_POINTS[@]}"
    else
      kiv_check_exports "$dll" "$dir/exports-$library.txt" "$archive" "$triple-nm"
    fi
  done

  run_tests

  # The installed DLLs: stripped (no symbols, no debug sections), with their debug symbols
  # beside them.
  rm -rf "$dir/prefix" "$dir-consumer"
  kiv_quiet "$deps/install.log" cmake --install "$dir" --prefix "$PWD/$dir/prefix"
  for library in KivExportRawToISO KivFingerprint; do
    installed="$dir/prefix/bin/$library.dll"
    [ -z "$($triple-nm "$installed" 2>/dev/null)" ] || kiv_fail "$installed carries symbols"
    ! $triple-objdump -h "$installed" | grep '\.debug_' >/dev/null || kiv_fail "$installed carries debug data"
    $triple-objdump -h "$installed" | grep '\.gnu_debuglink' >/dev/null || kiv_fail "$installed has no debug link"
    $triple-objdump -h "$installed.debug" 2>/dev/null | grep '\.debug_info' >/dev/null ||
      kiv_fail "no debug symbols beside $installed"
    kiv_log "installed $library.dll stripped: $(stat -c %s "$installed") bytes, debug symbols $(stat -c %s "$installed.debug") bytes"
  done

  # A host program linked to the installed DLL through the CMake package, configured as the
  # Windows page (docs/platforms.md) says.
  kiv_quiet "$deps/consumer.log" cmake -S tests/package -B "$dir-consumer" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$PWD/$dir/prefix"
  kiv_quiet "$deps/consumer.log" cmake --build "$dir-consumer"
  WINEPATH="$(winepath -w "$PWD/$dir/prefix/bin")" wine "$dir-consumer/consumer.exe" $image ||
    kiv_fail "package consumer under Windows $bits-bit"
  wineserver -w
  kiv_log "Windows $bits-bit done in $(( $(date +%s) - start )) s"
done
