#!/usr/bin/env bash
# The Python module's tests with Debian's python3 over the native shared library (build/, made
# by scripts/test.sh): once with python3-numpy, once with numpy hidden, since it is optional.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/common.sh

kiv_install python3 python3-numpy

start=$(date +%s)
python=/usr/bin/python3
export PYTHONDONTWRITEBYTECODE=1
[ -f build/CMakeCache.txt ] || bash scripts/build.sh
kiv_quiet build/python-build.log cmake --build build -j "$(nproc)"
export KIVEXPORTRAWTOISO_LIBRARY="$PWD/build/libKivExportRawToISO.so"
shared="$(kiv_shared_dir || true)"
[ -n "$shared" ] && export KIV_SHARED_DIR="$shared"

if ! kiv_library_complete build/libKivExportRawToISO_static.a nm; then
  echo "############################################################################"
  echo "# INCOMPLETE: the Python tests did not run: the library does not define all"
  echo "# five entry points yet."
  echo "############################################################################"
  exit 0
fi

# Runs the tests; fails on a failure, and on a skip that the run does not expect.
run_tests() {
  local label="$1" allowed="$2" hide="$3" log
  log="build/python-tests-$label.log"
  "$python" -c "
import sys, unittest
if $hide:
    sys.modules['numpy'] = None  # as if python3-numpy were not installed
tests = unittest.defaultTestLoader.discover('python/tests')
result = unittest.TextTestRunner(verbosity=2).run(tests)
sys.exit(0 if result.wasSuccessful() else 1)
" >"$log" 2>&1 || { cat "$log"; kiv_fail "Python tests ($label)"; }
  local skipped
  skipped="$(grep -cE ' \.\.\. skipped ' "$log" || true)"
  grep -E ' \.\.\. skipped ' "$log" | sed 's/^/    /' || true
  if [ -z "$shared" ]; then
    kiv_log "Python tests ($label): $(grep -E '^Ran ' "$log"), $skipped skipped (no shared corpus)"
  elif ! grep -E ' \.\.\. skipped ' "$log" | grep -qvE "$allowed" ; then
    kiv_log "Python tests ($label): $(grep -E '^Ran ' "$log"), $skipped skipped"
  else
    kiv_fail "Python tests ($label) skipped tests that should run"
  fi
}
run_tests numpy '^$' False
run_tests no-numpy "skipped 'numpy is not installed'" True
kiv_log "Python done in $(( $(date +%s) - start )) s"
