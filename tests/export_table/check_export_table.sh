#!/usr/bin/env bash
# A shared library exports exactly the given entry points, by their plain names, and nothing
# else:
#   check_export_table.sh LIBRARY NAME...
set -euo pipefail
library="$1"
shift
expected=("$@")
mapfile -t symbols < <(nm -D --defined-only "$library" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' | sort -u)
status=0
for s in "${symbols[@]}"; do
  if [[ ! " ${expected[*]} " =~ " $s " ]]; then
    echo "unexpected exported symbol: $s"
    status=1
  fi
done
for s in "${expected[@]}"; do
  if [[ ! " ${symbols[*]} " =~ " $s " ]]; then
    echo "missing exported symbol: $s"
    status=1
  fi
done
echo "exported: ${symbols[*]}"
exit $status
