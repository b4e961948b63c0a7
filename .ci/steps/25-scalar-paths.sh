#!/usr/bin/env bash
# The estimator and the codec have vector paths (SSE2, AVX2) beside plain fallbacks for other
# targets. This builds everything with the SSE2 macro removed, which turns every vector path off,
# and runs the whole suite: the fallbacks are checked against plain evaluations and the golden
# results like the vector paths are.
set -euo pipefail
cd "$(dirname "$0")/../.."
KIV_BUILD_DIR=build-scalar bash scripts/build.sh -DCMAKE_CXX_FLAGS=-U__SSE2__ -DKIV_BUILD_TOOLS=OFF
ctest --test-dir build-scalar --output-on-failure -j "$(nproc)"
