#!/usr/bin/env bash
# Configures and builds the library, tools and tests into build/ (or $KIV_BUILD_DIR).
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
cmake --build "$dir" -j "$(nproc)"
