#!/usr/bin/env bash
# The Dask batch entry point (python3 -m kivexportrawtoiso.batch) with Debian's python3 and
# python3-distributed over the native build (build/, made by scripts/test.sh): its tests run
# local clusters of two worker processes that call the libraries in their own processes, with no
# kivfir on their PATH, and compare the rating lines with kivfir quality --csv (which only the
# tests run). A skipped test is a failure here.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/common.sh

kiv_install python3 python3-distributed python3-pil cmake

start=$(date +%s)
[ -f build/CMakeCache.txt ] || bash scripts/build.sh
kiv_quiet build/batch-build.log cmake --build build -j "$(nproc)" --target kivfir KivExportRawToISO \
  KivFingerprint
export KIV_BUILD_DIR="$PWD/build" PYTHONDONTWRITEBYTECODE=1
shared="$(kiv_shared_dir || true)"
[ -n "$shared" ] && export KIV_SHARED_DIR="$shared"
log=build/batch-tests.log
/usr/bin/python3 -m unittest discover -v -s python/batch_tests >"$log" 2>&1 ||
  { cat "$log"; kiv_fail "batch tests"; }
if grep -E ' \.\.\. skipped ' "$log"; then kiv_fail "batch tests skipped"; fi
kiv_log "batch: $(grep -E '^Ran ' "$log") in $(( $(date +%s) - start )) s"
