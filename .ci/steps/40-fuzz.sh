#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/ with clang (build-fuzz/) and runs each for about a
# minute on its seed corpus, under the memory limits a host would set (2560 MB resident, no
# single allocation above 2560 MB). Seeds for fuzz_NAME come from fuzz/corpus/NAME/, the inputs
# that once failed from fuzz/crashes/NAME/, and from the tool seed_NAME (tools/seed_NAME/, run
# with the corpus folder as argument) when there is one. A crash, leak, out-of-memory or
# sanitizer report fails CI. (The ordinary test suite replays the same files without libFuzzer.)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${KIV_FUZZ_SECONDS:-60}"

names=()
for source in fuzz/*.cpp; do
  [ -f "$source" ] || continue
  names+=("$(basename "$source" .cpp)")
done
if [ ${#names[@]} -eq 0 ]; then
  echo "[40-fuzz] FAILED: no fuzz targets in fuzz/" >&2
  exit 1
fi

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIV_BUILD_FUZZ=ON -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_TOOLS=OFF -DKIV_BUILD_BENCH=OFF
# Only the fuzz targets: the sanitized shared library is not needed here.
targets=()
for name in "${names[@]}"; do targets+=(--target "fuzz_$name"); done
cmake --build build-fuzz -j "$(nproc)" "${targets[@]}"

# The seed tools come from the ordinary build.
seed_tools=()
for name in "${names[@]}"; do
  [ -d "tools/seed_$name" ] && seed_tools+=(--target "seed_$name")
done
if [ ${#seed_tools[@]} -gt 0 ]; then
  KIV_BUILD_DIR=build bash scripts/build.sh >/dev/null
fi

mkdir -p build-fuzz/artifacts
for name in "${names[@]}"; do
  corpus="build-fuzz/corpus/$name"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$corpus/"; fi
  if [ -d "fuzz/crashes/$name" ]; then cp -r "fuzz/crashes/$name/." "$corpus/"; fi
  seed_tool="$(find build -type f -name "seed_$name" -perm -u+x 2>/dev/null | head -n 1)"
  if [ -n "$seed_tool" ]; then "$seed_tool" "$corpus"; fi
  echo "--- fuzz_$name: $(find "$corpus" -type f | wc -l) seeds, ${seconds} s"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
    -malloc_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/fuzz_$name-" "$corpus"
done
