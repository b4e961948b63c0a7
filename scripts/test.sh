#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the native tests through CTest, then the
# Python package's tests with Debian's python3 (and python3-numpy) over the built library.
# The corpus and golden tests read the shared folder (KIV_SHARED_DIR, else ../shared); without
# it they skip, and this says how many did. Under CI (CI=true) or with KIV_REQUIRE_SHARED=1 a
# missing shared folder is a failure instead. Arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${KIV_BUILD_DIR:-build}"
bash scripts/install-deps.sh test
bash scripts/build.sh -DKIV_BUILD_TESTS=ON "$@"

# The folder the tests read: the variable, else the one configured into the build.
shared="${KIV_SHARED_DIR:-$(sed -n 's/^KIV_SHARED_DIR:PATH=//p' "$dir/CMakeCache.txt")}"
if [ ! -d "$shared/corpus" ] || [ ! -d "$shared/golden" ]; then
  if [ "${CI:-}" = true ] || [ "${KIV_REQUIRE_SHARED:-0}" = 1 ]; then
    echo "test.sh: FAILED: no shared corpus and golden files at $shared (set KIV_SHARED_DIR);" \
         "the corpus and golden tests would only skip" >&2
    exit 1
  fi
  echo "test.sh: no shared corpus and golden files at $shared: their tests skip"
fi

ctest --test-dir "$dir" --output-on-failure -j "${KIV_JOBS:-$(nproc)}"
skipped="$(grep -cE '^\[  SKIPPED \] [^ ]+ \(' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null ||
           true)"
[ "${skipped:-0}" = 0 ] ||
  echo "test.sh: $skipped test cases skipped (see $dir/Testing/Temporary/LastTest.log)"

echo "test.sh: Python tests (/usr/bin/python3)"
library="$dir/libKivExportRawToISO.so.1"
[[ "$library" = /* ]] || library="$PWD/$library"
KIVEXPORTRAWTOISO_LIBRARY="$library" KIV_BUILD_DIR="$dir" \
  KIV_SHARED_DIR="$shared" PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m unittest discover -s python/tests
