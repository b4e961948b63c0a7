#!/usr/bin/env bash
# Configures and builds the library, tools and tests into build/ (or $KIV_BUILD_DIR), showing
# the build's progress. Arguments go to CMake (they reconfigure an existing build). KIV_JOBS
# sets the number of parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${KIV_BUILD_DIR:-build}"
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
elif [ $# -gt 0 ]; then
  cmake -S . -B "$dir" "$@"
fi
cmake --build "$dir" -j "${KIV_JOBS:-$(nproc)}"
