#!/usr/bin/env bash
# Installs Debian packages the project needs; skips the installation when all are there.
#   install-deps.sh build   what building the library and kivfir needs (the demo)
#   install-deps.sh test    the build set and everything the test suite and CI steps use
#                           (the default)
# Add a package to the set whose command needs it, one line per purpose.
set -euo pipefail
set_name="${1:-test}"
build=(
  cmake ninja-build g++ make pkg-config  # the build
  libpng-dev libtiff-dev libcli11-dev    # kivfir: PNG and TIFF files, its command line
  libcairo2-dev                          # kivfir: quality maps and reports
  libjpeg-dev libopenjp2-7-dev           # kivfir check: JPEG and JPEG 2000 views
)
test=(
  libgtest-dev libgmock-dev zlib1g-dev      # the test programs (the golden files are gzip)
  libbenchmark-dev                          # the benchmarks
  clang libclang-rt-14-dev                  # the fuzz targets
  g++-12-multilib                           # the 32-bit header checks (not g++-multilib,
                                            # which removes the aarch64 cross compiler)
  help2man                                  # kivfir's man page
  python3 python3-numpy python3-venv        # the Python tests (installed-prefix import)
  python3-pil python3-distributed           # the Python tests: PIL images, the Dask batch
)
case "$set_name" in
  build) packages=("${build[@]}") ;;
  test) packages=("${build[@]}" "${test[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "install-deps ($set_name): installing ${missing[*]}"
if [ -n "${KIV_DEPS_DRY_RUN:-}" ]; then
  # The packages apt would install or upgrade, without installing anything.
  apt-get install -s --no-install-recommends "${missing[@]}" | grep '^Inst '
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
