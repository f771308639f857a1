#!/usr/bin/env bash
# Measures kavrel-report --unit All__ --order 1 against `wc -l` on generated listings: the median
# of the two's ratio over alternating pairs of runs (wall time), unpinned and with both commands
# pinned to two cores, and kavrel-report's peak memory (max RSS) against the file's size. With
# --old, an older kavrel-report runs in the same turns (old, new, wc), so that the two are
# measured at the same moments; with --callgrind, the instructions of one run of each under
# valgrind's callgrind, which repeat exactly where times do not. A measurement, not a test.
#
# Usage: scripts/perf-vs-wc.sh [--shape default|pic32|both] [--pairs N] [--pin none|two|both]
#                              [--old REPORT_EXE] [--callgrind] [LINES]
#   --shape      default: the generator's default (PIC18-like code, CR LF, a million lines about
#                51 MB); pic32: PIC32-like code, LF (a million lines: 900,000 code lines, 20,000
#                routines, 65,000 variables, about 35 MB); both (the default) measures the two
#   --pairs      alternating pairs of runs per shape and pinning (default 9)
#   --pin        none: unpinned; two: both commands on cores 0 and 1 (taskset -c 0,1); both (the
#                default) measures the two
#   --old        an older kavrel-report, measured in the same turns
#   --callgrind  the instructions of one run of each kavrel-report (valgrind must be installed)
#   LINES        lines of each listing (default 1000000)
# Targets: a ratio of at most 5 and a peak of at most 1.2 times the file. The build measured is
# $KAVREL_BUILD (default build), made as RelWithDebInfo when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

shapes=(default pic32)
pins=(none two)
pairs=9
old=""
callgrind=0
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --shape)
      case ${2:-} in
        default | pic32) shapes=("$2") ;;
        both) shapes=(default pic32) ;;
        *) echo "perf-vs-wc: --shape takes default, pic32 or both" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --pin)
      case ${2:-} in
        none | two) pins=("$2") ;;
        both) pins=(none two) ;;
        *) echo "perf-vs-wc: --pin takes none, two or both" >&2; exit 2 ;;
      esac
      shift 2 ;;
    --pairs) pairs=${2:?--pairs needs a number}; shift 2 ;;
    --old) old=${2:?--old needs a kavrel-report}; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    *) echo "perf-vs-wc: unknown option $1" >&2; exit 2 ;;
  esac
done
lines=${1:-1000000}
if [[ -n $old && ! -x $old ]]; then
  echo "perf-vs-wc: $old is not an executable" >&2
  exit 2
fi

build=${KAVREL_BUILD:-build}
if [[ ! -x $build/kavrel-report || ! -x $build/bench/kavrel-generate-listing ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kavrel-report kavrel-generate-listing
fi
[[ -x /usr/bin/time ]] || bash scripts/install-deps.sh time
if [[ $callgrind == 1 ]] && ! command -v valgrind >/dev/null; then
  echo "perf-vs-wc: --callgrind needs valgrind (apt-get install valgrind)" >&2
  exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-perf-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# No compiler installation: the same work on every machine.
export WINEPREFIX=$scratch/no-prefix

# Microseconds of one run, from bash's own clock (no process started to read it).
micros() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null
  end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { echo "$1 / 1000" | bc -l; }

echo "machine: $(nproc) cores ($(nproc --all) in all), load average $(cut -d' ' -f1-3 /proc/loadavg)"
for shape in "${shapes[@]}"; do
  "$build/bench/kavrel-generate-listing" --shape "$shape" "$lines" "$scratch/$shape"
  listing=$scratch/$shape.lst
  project=$scratch/$shape.vpxpi
  file_bytes=$(stat -c %s "$listing")
  printf '%s: %s lines, %.1f MB\n' "$shape" "$(wc -l <"$listing")" "$(echo "$file_bytes / 1000000" | bc -l)"
  new=("$build/kavrel-report" --unit All__ --order 1 "$project")
  older=()
  [[ -n $old ]] && older=("$old" --unit All__ --order 1 "$project")
  cat "$listing" >/dev/null  # all start from the page cache
  "${new[@]}" >/dev/null     # and from a warm start
  for pin in "${pins[@]}"; do
    pinned=()
    [[ $pin == two ]] && pinned=(taskset -c 0,1)
    ratios=() report_times=() wc_times=() old_ratios=() old_times=()
    for ((i = 0; i < pairs; i++)); do
      if [[ -n $old ]]; then
        o=$(micros "${pinned[@]}" "${older[@]}")
        old_times+=("$o")
      fi
      r=$(micros "${pinned[@]}" "${new[@]}")
      w=$(micros "${pinned[@]}" wc -l "$listing")
      report_times+=("$r")
      wc_times+=("$w")
      ratios+=("$(echo "$r / $w" | bc -l)")
      [[ -n $old ]] && old_ratios+=("$(echo "$o / $w" | bc -l)")
    done
    label="unpinned"
    [[ $pin == two ]] && label="pinned to cores 0,1"
    printf '  %s, %d alternating pairs, load average %s:\n' "$label" "$pairs" "$(cut -d' ' -f1-3 /proc/loadavg)"
    printf '    kavrel-report: median %.1f ms; wc -l: median %.1f ms; ratio %.1f (target at most 5)\n' \
      "$(ms "$(printf '%s\n' "${report_times[@]}" | median)")" \
      "$(ms "$(printf '%s\n' "${wc_times[@]}" | median)")" "$(printf '%s\n' "${ratios[@]}" | median)"
    if [[ -n $old ]]; then
      printf '    old kavrel-report: median %.1f ms; ratio %.1f\n' \
        "$(ms "$(printf '%s\n' "${old_times[@]}" | median)")" "$(printf '%s\n' "${old_ratios[@]}" | median)"
    fi
  done
  peak_kb=$(/usr/bin/time -f '%M' "${new[@]}" 2>&1 >/dev/null | tail -1)
  printf '  peak memory: %.1f MB, %.2f times the file (target at most 1.2)\n' \
    "$(echo "$peak_kb * 1024 / 1000000" | bc -l)" "$(echo "$peak_kb * 1024 / $file_bytes" | bc -l)"
  if [[ -n $old ]]; then
    old_kb=$(/usr/bin/time -f '%M' "${older[@]}" 2>&1 >/dev/null | tail -1)
    printf '  old peak memory: %.1f MB, %.2f times the file\n' \
      "$(echo "$old_kb * 1024 / 1000000" | bc -l)" "$(echo "$old_kb * 1024 / $file_bytes" | bc -l)"
  fi
  if [[ $callgrind == 1 ]]; then
    instructions() {
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*refs: *//p' | tr -d ,
    }
    printf '  callgrind instructions: %s' "$(instructions "${new[@]}")"
    [[ -n $old ]] && printf ', old %s' "$(instructions "${older[@]}")"
    printf '\n'
  fi
done
