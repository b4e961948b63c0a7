#!/usr/bin/env bash
# The installable package: installs the native build (build/, made by scripts/test.sh) into a
# prefix, checks the versioned SONAME and the installed files, moves the prefix elsewhere (the
# package must not depend on where it was installed), and builds the host programs of
# tests/package against it four ways: CMake package and pkg-config, each with the shared and the
# static library. The five-function consumer runs on a corpus image, and so does the C example of
# the README (tests/package/readme_example.c); the KivFingerprint consumer rates every corpus image
# with golden values and checks its score and sub-scores.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/common.sh

kiv_install pkg-config ninja-build cmake gcc g++

start=$(date +%s)
[ -f build/CMakeCache.txt ] || bash scripts/build.sh
work="$PWD/build-package"
rm -rf "$work"
mkdir -p "$work"
kiv_quiet "$work/build.log" cmake --build build -j "$(nproc)"
kiv_quiet "$work/install.log" cmake --install build --prefix "$work/staged"
mv "$work/staged" "$work/prefix"
prefix="$work/prefix"
shared="$(kiv_shared_dir || true)"
image=""
[ -n "$shared" ] && image="$shared/corpus/sourceafis-probe.pgm"

libdir="$(dirname "$(find "$prefix" -name 'libKivExportRawToISO.so' | head -1)")"
[ -d "$libdir" ] || kiv_fail "no libKivExportRawToISO.so installed"
version="$(sed -nE 's/^project\(KivExportRawToISO VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)"
major="${version%%.*}"
for f in "$prefix/include/KivExportRawToISO.h" "$libdir/libKivExportRawToISO_static.a" \
         "$libdir/libKivExportRawToISO.so.$version" \
         "$prefix/include/KivFingerprint.h" "$libdir/libKivFingerprint_static.a" \
         "$libdir/libKivFingerprint.so.$version" \
         "$libdir/cmake/KivExportRawToISO/KivExportRawToISOConfig.cmake" \
         "$libdir/cmake/KivExportRawToISO/KivExportRawToISOConfigVersion.cmake" \
         "$libdir/pkgconfig/KivExportRawToISO.pc" "$libdir/pkgconfig/KivExportRawToISO_static.pc" \
         "$libdir/pkgconfig/KivFingerprint.pc" "$libdir/pkgconfig/KivFingerprint_static.pc"; do
  [ -f "$f" ] || kiv_fail "not installed: ${f#$prefix/}"
done
# kivfir and its man page, where the build made them.
[ ! -x build/tools/kivfir ] || [ -x "$prefix/bin/kivfir" ] || kiv_fail "kivfir not installed"
[ ! -f build/kivfir.1 ] || [ -f "$prefix/share/man/man1/kivfir.1" ] ||
  kiv_fail "kivfir's man page not installed"
for library in KivExportRawToISO KivFingerprint; do
  [ "$(readlink "$libdir/lib$library.so")" = "lib$library.so.$major" ] &&
    [ "$(readlink "$libdir/lib$library.so.$major")" = "lib$library.so.$version" ] ||
    kiv_fail "lib$library's version links are wrong"
  soname="$(readelf -d "$libdir/lib$library.so.$version" | sed -nE 's/.*\(SONAME\).*\[(.*)\]/\1/p')"
  [ "$soname" = "lib$library.so.$major" ] || kiv_fail "lib$library's SONAME is '$soname'"
done
if grep -rqF "$work/staged" "$prefix"; then
  kiv_fail "installed files name the folder they were installed into"
fi
kiv_log "installed: SONAME $soname, package files relocatable"

# The second library's consumer rates every corpus image that has golden values.
rated=()
if [ -n "$shared" ]; then
  for pgm in "$shared"/corpus/*.pgm; do
    golden="$shared/golden/$(basename "$pgm" .pgm).txt"
    [ -f "$golden" ] && rated+=("$pgm" "$golden")
  done
fi

# Runs a consumer and checks which library it loaded: run_consumer LABEL PROGRAM LINKAGE LIBRARY
# ARGUMENT...
run_consumer() {
  local label="$1" program="$2" linkage="$3" library="$4"
  shift 4
  if [ "$linkage" = shared ]; then
    local loaded
    loaded="$(ldd "$program")" || { echo "$loaded"; kiv_fail "$label: ldd failed"; }
    grep -F "lib$library.so.$major => $libdir/" <<<"$loaded" >/dev/null ||
      { echo "$loaded"; kiv_fail "$label does not load the installed lib$library.so.$major"; }
  else
    ! readelf -d "$program" | grep 'libKiv' >/dev/null || kiv_fail "$label needs a shared library"
  fi
  "$program" "$@" >"$program.log" 2>&1 || { cat "$program.log"; kiv_fail "$label"; }
  kiv_log "$label: $(tail -1 "$program.log")"
}

for linkage in shared static; do
  static=OFF
  [ $linkage = static ] && static=ON
  kiv_quiet "$work/consumer.log" cmake -S tests/package -B "$work/cmake-$linkage" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DKIV_CONSUMER_STATIC=$static
  kiv_quiet "$work/consumer.log" cmake --build "$work/cmake-$linkage"
  run_consumer "find_package, $linkage" "$work/cmake-$linkage/consumer" $linkage \
    KivExportRawToISO $image
  run_consumer "find_package, KivFingerprint $linkage" \
    "$work/cmake-$linkage/fingerprint_consumer" $linkage KivFingerprint "${rated[@]}"
done

export PKG_CONFIG_PATH="$libdir/pkgconfig"
pc_libdir="$(pkg-config --variable=libdir KivExportRawToISO)"
cc -std=c99 -Wall -Wextra -Werror -o "$work/pkgconfig-shared" tests/package/consumer.c \
  $(pkg-config --cflags --libs KivExportRawToISO) -Wl,-rpath,"$pc_libdir"
run_consumer "pkg-config, shared" "$work/pkgconfig-shared" shared KivExportRawToISO $image
cc -std=c99 -Wall -Wextra -Werror -o "$work/pkgconfig-static" tests/package/consumer.c \
  $(pkg-config --cflags --libs KivExportRawToISO_static)
run_consumer "pkg-config, static" "$work/pkgconfig-static" static KivExportRawToISO $image
cc -std=c99 -pedantic -Wall -Wextra -Werror -o "$work/pkgconfig-fingerprint-shared" \
  tests/package/fingerprint_consumer.c $(pkg-config --cflags --libs KivFingerprint) \
  -Wl,-rpath,"$pc_libdir"
run_consumer "pkg-config, KivFingerprint shared" "$work/pkgconfig-fingerprint-shared" shared \
  KivFingerprint "${rated[@]}"
cc -std=c99 -pedantic -Wall -Wextra -Werror -o "$work/pkgconfig-fingerprint-static" \
  tests/package/fingerprint_consumer.c $(pkg-config --cflags --libs KivFingerprint_static)
run_consumer "pkg-config, KivFingerprint static" "$work/pkgconfig-fingerprint-static" static \
  KivFingerprint "${rated[@]}"
cc -std=c99 -pedantic -Wall -Wextra -Werror -o "$work/readme-example" tests/package/readme_example.c \
  $(pkg-config --cflags --libs KivExportRawToISO) -Wl,-rpath,"$pc_libdir"
if [ -n "$image" ]; then
  "$work/readme-example" "$image" >"$work/readme-example.log" 2>&1 ||
    { cat "$work/readme-example.log"; kiv_fail "the README's C example"; }
  kiv_log "README example: $(head -1 "$work/readme-example.log")"
fi
kiv_log "package done in $(( $(date +%s) - start )) s"
