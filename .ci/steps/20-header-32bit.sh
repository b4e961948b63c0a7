#!/usr/bin/env bash
# The public headers and their layout checks compiled for a 32-bit target (g++-multilib), as C++
# and as C99, so that the 32-bit offsets and strides of the boundary records are proven.
set -euo pipefail
cd "$(dirname "$0")/../.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
printf '#include "KivExportRawToISO.h"\n#include "KivFingerprint.h"\nint main() { return 0; }\n' \
  > "$out/header.cpp"
g++ -m32 -std=c++17 -Wall -Wextra -Werror -Iinclude -c "$out/header.cpp" -o "$out/header_cpp.o"
gcc -m32 -std=c99 -pedantic-errors -Wall -Wextra -Werror -Iinclude -DKIV_EXPECT_32BIT \
  -DKIV_HEADER_ONLY -c tests/header_c99/header_c99.c -o "$out/header_c99.o"
gcc -m32 -std=c99 -pedantic-errors -Wall -Wextra -Werror -Iinclude -DKIV_EXPECT_32BIT \
  -DKIV_HEADER_ONLY -c tests/header_c99/fingerprint_c99.c -o "$out/fingerprint_c99.o"
# The same checks for the native target.
g++ -std=c++17 -Wall -Wextra -Werror -Iinclude -c "$out/header.cpp" -o "$out/header_native.o"
echo "public headers' layout checks hold for -m32 (C++17, C99) and the native target"
