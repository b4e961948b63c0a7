#!/usr/bin/env bash
# Formats the C and C++ sources with clang-format and the repository's .clang-format:
#   bash scripts/format.sh           rewrites the files in place
#   bash scripts/format.sh --check   lists the files that would change (exit status 1 if any)
set -euo pipefail
cd "$(dirname "$0")/.."
format="${CLANG_FORMAT:-clang-format}"
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'include/*.h' 'tests/*.cpp' 'tests/*.h' \
  'tests/*.c' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'tools/*.cpp' 'tools/*.h')
if [ "${1:-}" = --check ]; then
  changed=0
  for f in "${files[@]}"; do
    if ! "$format" --style=file "$f" | cmp -s - "$f"; then
      echo "$f"
      changed=1
    fi
  done
  exit "$changed"
fi
"$format" --style=file -i "${files[@]}"
