# Helpers of the platform CI steps (50-linux-32bit, 60-windows, 70-package, 80-python); sourced.
# The steps run under pipefail, so a pipe into grep lets grep read to the end (`grep X >/dev/null`,
# never `grep -q X`): grep -q stops at the first match, and the writer's SIGPIPE would then fail
# the pipeline (ldd | grep -q failed a 2-core run that way).

KIV_ENTRY_POINTS=(VeltAPI_ExportRawToISOV1 VeltAPI_ExportRawToISOV2 VeltAPI_ImportISOToRaw
                  VeltAPI_FreeExportISOData VeltAPI_FreeImportRawSet)
# The second library's (KivFingerprint) entry points.
KIV_FINGERPRINT_ENTRY_POINTS=(KivFp_Version KivFp_StatusName KivFp_RateImage KivFp_ExportRecord
                              KivFp_FreeRecord KivFp_ImportRecord KivFp_FreeViews
                              KivFp_RecordFormat KivFp_ReadRecordViews KivFp_FreeRecordViews
                              KivFp_ConvertRecord)

kiv_log() { echo "[$(basename "$0" .sh)] $*"; }
kiv_fail() { echo "[$(basename "$0" .sh)] FAILED: $*" >&2; exit 1; }

# Installs the Debian packages that are missing; names with :ARCH (:i386, :arm64) enable that architecture.
kiv_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  local arch
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
    dpkg --print-foreign-architectures | grep -x "$arch" >/dev/null || $sudo dpkg --add-architecture "$arch"
  done
  kiv_log "installing ${missing[*]}"
  $sudo apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# The folder with corpus/ and golden/ beside the checkout (empty when absent).
kiv_shared_dir() {
  local dir="${KIV_SHARED_DIR:-$PWD/../shared}"
  [ -d "$dir/corpus" ] && (cd "$dir" && pwd)
}

# Entry points defined in a static archive (one name a line), given the archive and an nm.
kiv_defined_entry_points() {
  "$2" --defined-only "$1" 2>/dev/null | awk '$2 == "T" { print $3 }' | sed 's/^_//' |
    { grep -E '^(VeltAPI_|KivFp_)' || true; } | sort -u
}

# Checks that a shared library exports exactly its entry points (the five of KivExportRawToISO
# unless others are given): fails on any other exported name, on a missing entry point, and on
# one that its static twin does not define.
#   kiv_check_exports LABEL EXPORTED_NAMES_FILE STATIC_ARCHIVE NM [ENTRY_POINT...]
kiv_check_exports() {
  local label="$1" exported="$2" archive="$3" nm="$4" name extra defined
  shift 4
  local names=("$@")
  [ ${#names[@]} -gt 0 ] || names=("${KIV_ENTRY_POINTS[@]}")
  defined="$(kiv_defined_entry_points "$archive" "$nm")"
  extra="$(grep -vxF -f <(printf '%s\n' "${names[@]}") "$exported" || true)"
  [ -z "$extra" ] || kiv_fail "$label exports names besides its ${#names[@]} entry points: $(echo $extra)"
  for name in "${names[@]}"; do
    grep -qxF "$name" "$exported" || kiv_fail "$label does not export $name"
    grep -qxF "$name" <<<"$defined" || kiv_fail "$label: the static library does not define $name"
  done
  kiv_log "$label exports exactly its ${#names[@]} entry points"
}

# GoogleTest cases skipped in a CTest log, one "Suite.Name" a line.
kiv_skipped_tests() {
  [ -f "$1" ] || return 0
  { grep -oE '^\[  SKIPPED \] [A-Za-z0-9_/.]+ \(' "$1" || true; } | sed -E 's/^\[  SKIPPED \] //; s/ \($//' |
    sort -u
}

# Fails when a platform's test run skipped a test that the native run (build/) did not skip,
# such as a test that cannot find the shared corpus on that platform.
#   kiv_compare_skips LABEL PLATFORM_BUILD_DIR
kiv_compare_skips() {
  local label="$1" log="$2/Testing/Temporary/LastTest.log"
  local native="build/Testing/Temporary/LastTest.log" skipped new
  skipped="$(kiv_skipped_tests "$log")"
  if [ ! -f "$native" ]; then
    kiv_log "no native test log to compare with; $label skipped: $(echo ${skipped:-none})"
    return 0
  fi
  new="$(comm -23 <(printf '%s\n' $skipped) <(kiv_skipped_tests "$native") | sed '/^$/d')"
  [ -z "$new" ] || kiv_fail "$label skipped tests that run natively: $(echo $new)"
  kiv_log "$label skipped $(printf '%s\n' $skipped | sed '/^$/d' | wc -l) tests, as natively"
}

# Names in the export table of a DLL, one a line.
kiv_dll_exports() {
  "$2" -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -nE 's/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+([^[:space:]]+).*/\1/p'
}

# Runs a command with its output in a log file, shown only when it fails.
#   kiv_quiet LOG COMMAND...
kiv_quiet() {
  local log="$1"
  shift
  "$@" >"$log" 2>&1 || { tail -50 "$log"; kiv_fail "$* (log: $log)"; }
}

