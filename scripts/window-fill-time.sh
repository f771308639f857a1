#!/usr/bin/env bash
# How much later the window of a million-line listing is filled than the example's: kavrel is
# started under a virtual X server on each project in turn (7 pairs by default), and the
# "tables filled ... ms after the process started (processor ... ms)" of KAVREL_TRACE_STARTUP=1
# is read. Prints the median of each and the differences, of the wall time and of the processor
# time of all of kavrel's threads (on a busy machine the second says more of kavrel itself).
# Usage: scripts/window-fill-time.sh [build-folder] [pairs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && cd "${1:-build}" && pwd)
pairs=${2:-7}
for tool in Xvfb xdpyinfo; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[[ -x "$build/kavrel" && -x "$build/bench/kavrel-generate-listing" ]] || {
  echo "build kavrel and kavrel-generate-listing in $build first" >&2
  exit 1
}

work=$(mktemp -d)
xvfb_pid=
kavrel_pid=
cleanup() {
  if [[ -n "$kavrel_pid" ]]; then kill "$kavrel_pid" 2> /dev/null || true; wait "$kavrel_pid" 2> /dev/null || true; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2> /dev/null || true; wait "$xvfb_pid" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

display=
for number in $(seq 141 190); do
  if [[ ! -e /tmp/.X$number-lock && ! -e /tmp/.X11-unix/X$number ]]; then
    display=:$number
    break
  fi
done
[[ -n "$display" ]] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset > /dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for ((i = 0; i < 50; i++)); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done

"$build/bench/kavrel-generate-listing" 1000000 "$work/Million" > /dev/null
example="$root/examples/Blink/Blink.vpxpi"

# Milliseconds from the process's start until both tables were filled, and the processor
# milliseconds until then, for one start.
fill_time() {
  local log="$work/err" ms=
  (cd "$work" && WINEPREFIX="$root/examples/wineprefix" KAVREL_TRACE_STARTUP=1 QT_QPA_PLATFORM=xcb \
    exec "$build/kavrel" "$1") 2> "$log" &
  kavrel_pid=$!
  for ((i = 0; i < 600; i++)); do
    ms=$(sed -n 's/^kavrel: tables filled \([0-9]*\) ms after the process started (processor \([0-9]*\) ms)/\1 \2/p' "$log")
    [[ -n "$ms" ]] && break
    sleep 0.05
  done
  kill "$kavrel_pid" 2> /dev/null || true
  wait "$kavrel_pid" 2> /dev/null || true
  kavrel_pid=
  [[ -n "$ms" ]] || { echo "kavrel did not fill its tables for $1: $(cat "$log")" >&2; exit 1; }
  echo "$ms"
}
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

small=() large=() small_cpu=() large_cpu=()
for ((pair = 0; pair < pairs; pair++)); do
  read -r wall cpu <<< "$(fill_time "$example")"
  small+=("$wall") small_cpu+=("$cpu")
  read -r wall cpu <<< "$(fill_time "$work/Million.vpxpi")"
  large+=("$wall") large_cpu+=("$cpu")
done
small_median=$(printf '%s\n' "${small[@]}" | median)
large_median=$(printf '%s\n' "${large[@]}" | median)
small_cpu_median=$(printf '%s\n' "${small_cpu[@]}" | median)
large_cpu_median=$(printf '%s\n' "${large_cpu[@]}" | median)
echo "example:         ${small[*]} ms (median $small_median; processor median $small_cpu_median)"
echo "million lines:   ${large[*]} ms (median $large_median; processor median $large_cpu_median)"
echo "filled later by: $((large_median - small_median)) ms ($((large_cpu_median - small_cpu_median)) ms more processor time)"
echo "load average:    $(cut -d' ' -f1-3 /proc/loadavg)"
