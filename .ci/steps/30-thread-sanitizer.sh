#!/usr/bin/env bash
# Estimates and exports from several threads at once under ThreadSanitizer: the estimator and the
# export keep no process-wide working state, so concurrent calls must not race.
set -euo pipefail
cd "$(dirname "$0")/../.."
KIV_BUILD_DIR=build-tsan bash scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIV_SANITIZE=thread -DKIV_BUILD_TOOLS=OFF
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/test_estimator --gtest_filter='*Concurrency*'
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/test_export --gtest_filter='*Concurrent*'
