#!/usr/bin/env bash
# The main job, from a fresh clone: installs what building the library and kivfir needs (not
# the test tools), builds them (the build's progress shows), generates a synthetic fingerprint,
# exports it into a WSQ-compressed finger image record, imports the record back into an image,
# and prints the quality and the sizes. Everything goes to out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
dir="${KIV_BUILD_DIR:-build}"
configure=()
# A new build leaves the tests out (their packages come with scripts/test.sh); an existing one
# keeps its settings.
[ -f "$dir/CMakeCache.txt" ] || configure=(-DKIV_BUILD_TESTS=OFF)
echo "demo: building the library and kivfir into $dir/"
bash scripts/build.sh "${configure[@]}"
kivfir="$dir/tools/kivfir"
out=out/demo
rm -rf "$out"
mkdir -p "$out"
echo "demo: running $kivfir"
"$kivfir" sample -o "$out/sample.pgm"
"$kivfir" quality "$out/sample.pgm"
"$kivfir" export --wsq --finger 2 "$out/sample.pgm" -o "$out/sample.fir"
"$kivfir" import "$out/sample.fir" -o "$out/imported"
"$kivfir" quality "$out"/imported/*.pgm
echo "sizes: image $(stat -c %s "$out/sample.pgm") bytes (PGM)," \
     "record $(stat -c %s "$out/sample.fir") bytes"
