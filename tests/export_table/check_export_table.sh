#!/usr/bin/env bash
# The shared library exports the five entry points by their plain names and nothing else. While
# the export functions are still missing, the three others must be there and nothing foreign;
# once VeltAPI_ExportRawToISOV1 is defined, all five must be.
set -euo pipefail
library="$1"
expected=(VeltAPI_ExportRawToISOV1 VeltAPI_ExportRawToISOV2 VeltAPI_ImportISOToRaw
          VeltAPI_FreeExportISOData VeltAPI_FreeImportRawSet)
required=(VeltAPI_ImportISOToRaw VeltAPI_FreeExportISOData VeltAPI_FreeImportRawSet)
mapfile -t symbols < <(nm -D --defined-only "$library" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' | sort -u)
status=0
for s in "${symbols[@]}"; do
  if [[ ! " ${expected[*]} " =~ " $s " ]]; then
    echo "unexpected exported symbol: $s"
    status=1
  fi
done
if [[ " ${symbols[*]} " =~ " VeltAPI_ExportRawToISOV1 " ]]; then
  required=("${expected[@]}")
fi
for s in "${required[@]}"; do
  if [[ ! " ${symbols[*]} " =~ " $s " ]]; then
    echo "missing exported symbol: $s"
    status=1
  fi
done
echo "exported: ${symbols[*]}"
exit $status
