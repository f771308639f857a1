#!/usr/bin/env bash
# Starts kavrel on the example under a virtual X server (1280 x 1024) and checks, as a user
# would see it: the main window's title, the viewer opened by a click on the units' To ClipBoard
# button, and that both windows lie inside the screen. KAVREL_SKIP_SMOKE=1 skips it.
# Usage: scripts/smoke-test.sh [build-folder]
set -euo pipefail
if [[ "${KAVREL_SKIP_SMOKE:-}" == 1 ]]; then
  echo "== smoke test skipped (KAVREL_SKIP_SMOKE=1)"
  exit 0
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && cd "${1:-build}" && pwd)
echo "== smoke test of the window program under Xvfb"

fail() {
  echo "smoke test FAILED: $*" >&2
  if [[ -n "${log:-}" && -s "$log" ]]; then
    echo "--- kavrel's standard error:" >&2
    cat "$log" >&2
  fi
  exit 1
}

for tool in Xvfb xdotool xwininfo xprop xdpyinfo; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[[ -x "$build/kavrel" ]] || fail "$build/kavrel has not been built"

# Polls a command for up to $1 tenths of a second; true as soon as it succeeds.
wait_for() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    if "$@" > /dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

work=$(mktemp -d)
log="$work/kavrel.err"
xvfb_pid=
kavrel_pid=
cleanup() {
  local status=$?
  if [[ -n "$kavrel_pid" ]]; then kill "$kavrel_pid" 2> /dev/null || true; wait "$kavrel_pid" 2> /dev/null || true; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2> /dev/null || true; wait "$xvfb_pid" 2> /dev/null || true; fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# A display number nobody uses.
display=
for number in $(seq 91 140); do
  if [[ ! -e /tmp/.X$number-lock && ! -e /tmp/.X11-unix/X$number ]]; then
    display=:$number
    break
  fi
done
[[ -n "$display" ]] || fail "no free X display number"
# -noreset: the server would otherwise reset when the probe below disconnects, and a
# connection made during that reset fails.
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
wait_for 50 xdpyinfo || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

# The settings file goes to the working directory: a temporary one, so nothing else is written.
(cd "$work" && WINEPREFIX="$root/examples/wineprefix" KAVREL_TRACE_STARTUP=1 QT_QPA_PLATFORM=xcb \
  exec "$build/kavrel" "$root/examples/Blink/Blink.vpxpi") 2> "$log" &
kavrel_pid=$!

# The id of the visible window of kavrel titled exactly $2, waiting up to $1 tenths of a second.
wait_for_window() {
  local tenths=$1 title=$2 pattern id
  pattern="^$(printf '%s' "$title" | sed 's/[][().*^$\\]/\\&/g')\$"
  for ((i = 0; i < tenths; i++)); do
    id=$(xdotool search --all --onlyvisible --pid "$kavrel_pid" --name "$pattern" 2> /dev/null | head -1 || true)
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
version=$("$build/kavrel" --version | sed 's/^kavrel //')
caption="Kavrel (v$version),   Project: Blink.vpxpi"
if ! main=$(wait_for_window 100 "$caption"); then
  titles=$(xdotool search --onlyvisible --pid "$kavrel_pid" --name . getwindowname %@ 2> /dev/null || true)
  fail "no window titled exactly '$caption' within 10 s; windows seen: ${titles:-none}"
fi
# The title as the window system holds it, in both properties a window manager may show.
for property in WM_NAME _NET_WM_NAME; do
  value=$(xprop -id "$main" "$property" | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')
  [[ "$value" == "$caption" ]] || fail "$property is '$value', not '$caption'"
done

# Both tables are filled once kavrel says so on standard error.
wait_for 100 grep -q "tables filled" "$log" || fail "the tables were not filled within 10 s"

# Where a window lies on the screen: left top width height.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                           /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}
inside_screen() {  # name, window
  read -r x y w h <<< "$(geometry "$2")"
  if ((x < 0 || y < 0 || x + w > 1280 || y + h > 1024)); then
    fail "$1 at $x,$y size ${w}x$h is not inside the 1280 x 1024 screen"
  fi
  echo "   $1: $x,$y ${w}x$h"
}
inside_screen "main window" "$main"

# The units' To ClipBoard button stands right-aligned under the unit list: at the design size
# its client rectangle is 182,384 91 x 17.
xdotool mousemove --window "$main" 227 392 click 1
viewer_title='Units of project "Blink"'
viewer=$(wait_for_window 50 "$viewer_title") || fail "no viewer titled '$viewer_title' within 5 s of the click"
inside_screen "viewer" "$viewer"
kill -0 "$kavrel_pid" 2> /dev/null || fail "kavrel ended"
echo "   $(grep "tables filled" "$log")"
echo "== smoke test passed"
