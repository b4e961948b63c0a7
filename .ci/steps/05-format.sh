#!/usr/bin/env bash
# Formatting: every C and C++ source of the repository as scripts/format.sh leaves it (Debian's
# clang-format with .clang-format); fails with the list of the files that differ.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/common.sh

kiv_install clang-format
bash scripts/format.sh --check ||
  kiv_fail "the files above are not formatted: run bash scripts/format.sh and commit the result"
kiv_log "every source formatted"
