#!/usr/bin/env bash
# The main job, from a fresh clone: installs what is needed, builds, generates a synthetic
# fingerprint, exports it into a WSQ-compressed finger image record, imports the record back
# into an image, and prints the quality and the sizes. Everything goes to out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh >/dev/null
kivfir=build/tools/kivfir
out=out/demo
rm -rf "$out"
mkdir -p "$out"
"$kivfir" sample -o "$out/sample.pgm"
"$kivfir" quality "$out/sample.pgm"
"$kivfir" export --wsq --finger 2 "$out/sample.pgm" -o "$out/sample.fir"
"$kivfir" import "$out/sample.fir" -o "$out/imported"
"$kivfir" quality "$out"/imported/*.pgm
echo "sizes: image $(stat -c %s "$out/sample.pgm") bytes (PGM), record $(stat -c %s "$out/sample.fir") bytes"
