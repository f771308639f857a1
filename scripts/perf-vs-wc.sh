#!/usr/bin/env bash
# Measures kavrel-report --unit All__ --order 1 against `wc -l` on generated listings: the median
# of the two's ratio over alternating pairs of runs (wall time), and kavrel-report's peak memory
# (max RSS) against the file's size. A measurement, not a test.
#
# Usage: scripts/perf-vs-wc.sh [--shape default|pic32|both] [--pairs N] [LINES]
#   --shape  default: the generator's default (PIC18-like code, CR LF, a million lines about 51 MB);
#            pic32: PIC32-like code, LF (a million lines: 900,000 code lines, 20,000 routines,
#            65,000 variables, about 35 MB); both (the default) measures the two in turn
#   --pairs  alternating pairs of runs per shape (default 7)
#   LINES    lines of each listing (default 1000000)
# Targets: a ratio of at most 5 and a peak of at most 1.5 times the file.
set -euo pipefail
cd "$(dirname "$0")/.."

shapes=(default pic32)
pairs=7
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --shape)
      case ${2:-} in
        default | pic32) shapes=("$2") ;;
        both) shapes=(default pic32) ;;
        *) echo "perf-vs-wc: --shape takes default, pic32 or both" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --pairs) pairs=${2:?--pairs needs a number}; shift 2 ;;
    *) echo "perf-vs-wc: unknown option $1" >&2; exit 2 ;;
  esac
done
lines=${1:-1000000}

build=${KAVREL_BUILD:-build}
if [[ ! -x $build/kavrel-report || ! -x $build/bench/kavrel-generate-listing ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kavrel-report kavrel-generate-listing
fi
[[ -x /usr/bin/time ]] || bash scripts/install-deps.sh time

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-perf-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# No compiler installation: the same work on every machine.
export WINEPREFIX=$scratch/no-prefix

# Seconds of one run, from a clock read just before and after it.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for shape in "${shapes[@]}"; do
  "$build/bench/kavrel-generate-listing" --shape "$shape" "$lines" "$scratch/$shape"
  listing=$scratch/$shape.lst
  project=$scratch/$shape.vpxpi
  report=("$build/kavrel-report" --unit All__ --order 1 "$project")
  cat "$listing" >/dev/null  # both start from the page cache
  "${report[@]}" >/dev/null  # and from a warm start
  ratios=() report_times=() wc_times=()
  for ((i = 0; i < pairs; i++)); do
    r=$(seconds "${report[@]}")
    w=$(seconds wc -l "$listing")
    report_times+=("$r")
    wc_times+=("$w")
    ratios+=("$(echo "$r / $w" | bc -l)")
  done
  peak_kb=$(/usr/bin/time -f '%M' "${report[@]}" 2>&1 >/dev/null | tail -1)
  file_bytes=$(stat -c %s "$listing")

  printf '%s: %s lines, %.1f MB\n' "$shape" "$(wc -l <"$listing")" "$(echo "$file_bytes / 1000000" | bc -l)"
  printf '  kavrel-report --unit All__ --order 1: median %.1f ms\n' \
    "$(echo "$(printf '%s\n' "${report_times[@]}" | median) * 1000" | bc -l)"
  printf '  wc -l: median %.1f ms\n' "$(echo "$(printf '%s\n' "${wc_times[@]}" | median) * 1000" | bc -l)"
  printf '  ratio: %.1f, the median of %d alternating pairs (target at most 5)\n' \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$pairs"
  printf '  peak memory: %.1f MB, %.2f times the file (target at most 1.5)\n' \
    "$(echo "$peak_kb * 1024 / 1000000" | bc -l)" "$(echo "$peak_kb * 1024 / $file_bytes" | bc -l)"
done
