#!/usr/bin/env bash
# The whole test suite again under ThreadSanitizer, for the tests that run the library on
# several threads at once (any folder's threaded tests are picked up: every test program runs).
set -euo pipefail
cd "$(dirname "$0")/../.."
KIV_BUILD_DIR=build-tsan bash scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIV_SANITIZE=thread -DKIV_BUILD_TOOLS=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$(nproc)"
