#!/usr/bin/env bash
# Vector isolation: the AVX2 kernels are compiled with AVX2 enabled in their own _avx2.cpp files,
# and the library runs them only on processors that have it. An inline function that such a file
# emits out of line (a weak symbol) and that another file emits too would let the linker keep the
# AVX2 copy for every caller, plain ones included, and a processor without AVX would stop at it.
# This fails when any weak symbol of an _avx2 object is also defined by another object of the
# library (in the test build's objects, build/ or $KIV_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/common.sh

objects="${KIV_BUILD_DIR:-build}/CMakeFiles/kiv_objects.dir"
[ -d "$objects" ] || kiv_fail "no library objects at $objects: run scripts/test.sh first"
mapfile -t vector < <(find "$objects" -name '*_avx2.cpp.o' | sort)
mapfile -t plain < <(find "$objects" -name '*.o' ! -name '*_avx2.cpp.o' | sort)
[ "${#vector[@]}" -gt 0 ] || kiv_fail "no _avx2 objects found under $objects"
weak() { nm --defined-only "$@" | awk '$2 ~ /^[WVu]$/ { print $3 }' | sort -u; }
shared="$(comm -12 <(weak "${vector[@]}") <(weak "${plain[@]}") | c++filt)"
if [ -n "$shared" ]; then
  printf '%s\n' "$shared" >&2
  kiv_fail "the inline functions above are emitted both by _avx2 objects and by others: give them internal linkage (an unnamed namespace) in the header the AVX2 files include"
fi
kiv_log "${#vector[@]} AVX2 objects share no out-of-line function with the ${#plain[@]} others"
