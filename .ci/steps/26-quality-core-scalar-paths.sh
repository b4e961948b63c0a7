#!/usr/bin/env bash
# The foundation stages of the quality estimator have vector paths (SSE2) and plain fallbacks for
# other targets; this builds the fallbacks (with the SSE2 macro removed) and runs their tests, which
# check them against plain evaluations and the golden stage results.
set -euo pipefail
cd "$(dirname "$0")/../.."
KIV_BUILD_DIR=build-scalar bash scripts/build.sh -DCMAKE_CXX_FLAGS=-U__SSE2__ -DKIV_BUILD_TOOLS=OFF
./build-scalar/tests/test_quality_core
