#!/usr/bin/env bash
# The Python package with Debian's python3 over the native build (build/, made by
# scripts/test.sh): its tests once with python3-numpy and once with numpy hidden, since it is
# optional (both include the import from a `cmake --install` prefix without PYTHONPATH), and the
# module's tests over the library built with ASan and UBSan; then
# `pip install ./python` offline (no index, no build isolation: Debian's setuptools) into a
# temporary virtual environment, imported there without PYTHONPATH.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/common.sh

kiv_install python3 python3-numpy python3-pil python3-venv python3-pip python3-setuptools cmake

start=$(date +%s)
python=/usr/bin/python3
export PYTHONDONTWRITEBYTECODE=1
[ -f build/CMakeCache.txt ] || bash scripts/build.sh
kiv_quiet build/python-build.log cmake --build build -j "$(nproc)"
library="$PWD/build/libKivExportRawToISO.so.1"
export KIVEXPORTRAWTOISO_LIBRARY="$library" KIV_BUILD_DIR=build
shared="$(kiv_shared_dir || true)"
if [ -n "$shared" ]; then
  export KIV_SHARED_DIR="$shared"
elif [ "${CI:-}" = true ] || [ "${KIV_REQUIRE_SHARED:-0}" = 1 ]; then
  kiv_fail "no shared corpus beside the checkout (set KIV_SHARED_DIR): the tests would skip"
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
  elif ! grep -E ' \.\.\. skipped ' "$log" | grep -vE "$allowed" >/dev/null ; then
    kiv_log "Python tests ($label): $(grep -E '^Ran ' "$log"), $skipped skipped"
  else
    kiv_fail "Python tests ($label) skipped tests that should run"
  fi
}
run_tests numpy '^$' False
run_tests no-numpy "skipped 'numpy is not installed'" True

# The module's tests once more over the library built with ASan and UBSan (the sanitizer
# step's build folder and settings; configured here when that step has not run), with libasan
# loaded first as a sanitized library in an unsanitized interpreter needs: a read past a
# buffer that the library hands over fails the run. (The interpreter's own allocations are not
# leak-checked.)
asan=build-asan
if [ ! -f "$asan/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  kiv_quiet build/python-asan-configure.log cmake -S . -B "$asan" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_SANITIZE=address,undefined -DKIV_BUILD_TOOLS=OFF
fi
kiv_quiet build/python-asan-build.log cmake --build "$asan" -j "$(nproc)" --target KivExportRawToISO \
  KivFingerprint
log=build/python-tests-asan.log
LD_PRELOAD="$(gcc -print-file-name=libasan.so)" ASAN_OPTIONS=detect_leaks=0 \
  UBSAN_OPTIONS=print_stacktrace=1 KIVEXPORTRAWTOISO_LIBRARY="$PWD/$asan/libKivExportRawToISO.so.1" \
  "$python" -m unittest -v python/tests/test_kivexportrawtoiso.py python/tests/test_images.py \
  >"$log" 2>&1 ||
  { cat "$log"; kiv_fail "Python tests under ASan and UBSan"; }
kiv_log "Python tests under ASan and UBSan: $(grep -E '^Ran ' "$log")"

# pip, offline, from a copy (pip builds in the source folder) into a new virtual environment.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r python "$work/source"
rm -rf "$work/source/build" "$work/source/"*.egg-info
"$python" -m venv --without-pip --system-site-packages "$work/venv"
kiv_quiet build/python-pip.log "$python" -m pip --python "$work/venv/bin/python" install \
  --no-index --no-build-isolation "$work/source"
found="$(cd "$work" && env -u PYTHONPATH "$work/venv/bin/python" -c "
import kivexportrawtoiso as kiv
assert kiv.import_record(b'FIR\\x00010\\x00' + (32).to_bytes(6, 'big') + bytes(18), lenient=True) == []
print(kiv.__file__)")" || kiv_fail "the pip-installed package does not import"
case "$found" in
  "$work/venv/"*) kiv_log "pip install ./python (offline): imported from ${found#$work/}" ;;
  *) kiv_fail "the pip-installed package was not the one imported: $found" ;;
esac
kiv_log "Python done in $(( $(date +%s) - start )) s"
