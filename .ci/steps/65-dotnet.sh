#!/usr/bin/env bash
# The .NET binding (bindings/dotnet/): the class library and its test runner compiled with
# Debian's Mono C# compiler and run against the native shared libraries (build/, made by
# scripts/test.sh): layouts, export, import, round trips, a finger set, the rating with what the
# estimator found, and the errors with their statuses.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/common.sh

kiv_install mono-mcs mono-runtime cmake

start=$(date +%s)
[ -f build/CMakeCache.txt ] || bash scripts/build.sh
out="$PWD/build-dotnet"
mkdir -p "$out"
kiv_quiet "$out/native.log" cmake --build build -j "$(nproc)" --target KivExportRawToISO KivFingerprint
kiv_quiet "$out/mcs.log" mcs -warnaserror -target:library -out:"$out/KivExportRawToISO.Net.dll" \
  bindings/dotnet/src/*.cs
kiv_quiet "$out/mcs.log" mcs -warnaserror -target:exe -out:"$out/KivExportRawToISO.Tests.exe" \
  -r:"$out/KivExportRawToISO.Net.dll" bindings/dotnet/tests/*.cs
shared="$(kiv_shared_dir || true)"
[ -n "$shared" ] || kiv_fail "the .NET tests need the shared corpus (../shared or KIV_SHARED_DIR)"
LD_LIBRARY_PATH="$PWD/build" mono "$out/KivExportRawToISO.Tests.exe" "$shared" ||
  kiv_fail ".NET binding tests"
kiv_log ".NET binding done in $(( $(date +%s) - start )) s"
