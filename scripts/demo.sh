#!/usr/bin/env bash
# The main job until the export lands: writes a few finger image records with the library's
# record writer, then imports each through the C interface, listing its images and writing the
# uncompressed ones as PGM files into out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
out=out/demo
rm -rf "$out"
mkdir -p "$out/records" "$out/images"
build/tools/seed_import_record "$out/records"
for record in "$out"/records/*; do
  name="$(basename "$record")"
  mkdir -p "$out/images/$name"
  build/tools/import_record "$record" "$out/images/$name" || true
done
