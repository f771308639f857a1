#!/usr/bin/env bash
# Measures kavrel-report against `wc -l` on a generated listing of about a million lines: both
# medians of five alternating runs, their ratio, and kavrel-report's peak memory against the
# file's size. A measurement, not a test. Usage: scripts/perf-vs-wc.sh [LINES] (default 1000000).
set -euo pipefail
cd "$(dirname "$0")/.."

lines=${1:-1000000}
build=${KAVREL_BUILD:-build}
if [[ ! -x $build/kavrel-report || ! -x $build/bench/kavrel-generate-listing ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kavrel-report kavrel-generate-listing
fi
[[ -x /usr/bin/time ]] || bash scripts/install-deps.sh time

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-perf-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$build/bench/kavrel-generate-listing" "$lines" "$scratch/Big"
listing=$scratch/Big.lst
project=$scratch/Big.vpxpi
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

cat "$listing" >/dev/null  # both start from the page cache
report_times=() wc_times=()
for _ in 1 2 3 4 5; do
  report_times+=("$(seconds "$build/kavrel-report" --unit All__ --order size "$project")")
  wc_times+=("$(seconds wc -l "$listing")")
done
report_median=$(printf '%s\n' "${report_times[@]}" | median)
wc_median=$(printf '%s\n' "${wc_times[@]}" | median)
peak_kb=$(/usr/bin/time -f '%M' "$build/kavrel-report" --unit All__ --order size "$project" 2>&1 >/dev/null | tail -1)
file_bytes=$(stat -c %s "$listing")

printf 'listing: %s lines, %.1f MB\n' "$(wc -l <"$listing")" "$(echo "$file_bytes / 1000000" | bc -l)"
printf 'kavrel-report --unit All__ --order size: median %.1f ms\n' "$(echo "$report_median * 1000" | bc -l)"
printf 'wc -l: median %.1f ms\n' "$(echo "$wc_median * 1000" | bc -l)"
printf 'ratio: %.1f (target at most 5)\n' "$(echo "$report_median / $wc_median" | bc -l)"
printf 'peak memory: %.1f MB, %.2f times the file (target at most 1.5)\n' \
  "$(echo "$peak_kb * 1024 / 1000000" | bc -l)" "$(echo "$peak_kb * 1024 / $file_bytes" | bc -l)"
