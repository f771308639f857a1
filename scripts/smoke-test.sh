#!/usr/bin/env bash
# Starts kavrel without a project under a virtual X server (1280 x 1024) and uses it as a user
# would: one window and no message box; the example opened with Ctrl+O and the file dialog;
# a copy of it dropped on the window from another program (a real drag through the X server);
# a click on the "Size" header, which the settings file then remembers; the units report opened
# with its mnemonic. The windows must lie inside the screen. KAVREL_SKIP_SMOKE=1 skips it.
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
dragger="$build/tests/kavrel-drag-source"
[[ -x "$dragger" ]] || fail "$dragger has not been built (it is built with the tests)"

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
dragger_pid=
cleanup() {
  local status=$?
  if [[ -n "$dragger_pid" ]]; then kill "$dragger_pid" 2> /dev/null || true; wait "$dragger_pid" 2> /dev/null || true; fi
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

# A copy of the example under another name, to drop.
mkdir -p "$work/dropped"
cp "$root/examples/Blink/Blink.vpxpi" "$work/dropped/Dropped.vpxpi"
cp "$root/examples/Blink/Blink.lst" "$work/dropped/Dropped.lst"

# Started without a project. The settings file goes to the working directory: a temporary one,
# so nothing else is written.
(cd "$work" && WINEPREFIX="$root/examples/wineprefix" KAVREL_TRACE_STARTUP=1 QT_QPA_PLATFORM=xcb \
  exec "$build/kavrel") 2> "$log" &
kavrel_pid=$!

# The id of the visible window of process $2 titled exactly $3, waiting up to $1 tenths of a second.
# (xdotool's search may also give a window whose own title does not match: each is checked.)
wait_for_window_of() {
  local tenths=$1 pid=$2 title=$3 pattern id
  pattern="^$(printf '%s' "$title" | sed 's/[][().*^$\\]/\\&/g')\$"
  for ((i = 0; i < tenths; i++)); do
    for id in $(xdotool search --all --onlyvisible --pid "$pid" --name "$pattern" 2> /dev/null || true); do
      if [[ "$(xdotool getwindowname "$id" 2> /dev/null)" == "$title" ]]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}
wait_for_window() { wait_for_window_of "$1" "$kavrel_pid" "$2"; }
visible_titles() {
  xdotool search --onlyvisible --pid "$kavrel_pid" --name . getwindowname %@ 2> /dev/null || true
}
expect_window() {  # tenths, title; prints the id
  local id
  if ! id=$(wait_for_window "$1" "$2"); then
    fail "no window titled exactly '$2' within $(($1 / 10)) s; windows seen: $(visible_titles | tr '\n' '|')"
  fi
  echo "$id"
}
version=$("$build/kavrel" --version | sed 's/^kavrel //')
caption="Kavrel (v$version),   Project: "
main=$(expect_window 100 "$caption")
# The title as the window system holds it, in both properties a window manager may show.
for property in WM_NAME _NET_WM_NAME; do
  value=$(xprop -id "$main" "$property" | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')
  [[ "$value" == "$caption" ]] || fail "$property is '$value', not '$caption'"
done
# One window, no message box: a start without a project is no missing listing.
sleep 1
windows=$(visible_titles)
[[ $(printf '%s\n' "$windows" | grep -c .) == 1 ]] || fail "a start without a project shows more than its window: $(echo "$windows" | tr '\n' '|')"
echo "   started without a project: one window, '$caption'"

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

# Ctrl+O, the file dialog, the example's path and Enter.
xdotool windowfocus --sync "$main" 2> /dev/null || true
xdotool key ctrl+o
dialog=$(expect_window 50 "Open Project")
xdotool windowfocus --sync "$dialog" 2> /dev/null || true
xdotool type --delay 10 "$root/examples/Blink/Blink.vpxpi"
xdotool key Return
expect_window 100 "${caption}Blink.vpxpi" > /dev/null
wait_for 100 grep -q "tables filled" "$log" || fail "the tables were not filled within 10 s of Ctrl+O"
echo "   opened with Ctrl+O: $(grep "tables filled" "$log")"

# A drag from another program, dropped on the window through the X server.
headers_before=$(grep -c 'header "Size"' "$log" || true)
"$dragger" "$work/dropped/Dropped.vpxpi" > "$work/dragger.out" 2>&1 &
dragger_pid=$!
source=$(wait_for_window_of 50 "$dragger_pid" "drag source") || fail "the drag source did not show"
read -r sx sy sw sh <<< "$(geometry "$source")"
read -r mx my mw mh <<< "$(geometry "$main")"
xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) mousedown 1
sleep 0.3
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((sx + sw / 2 + (mx + mw / 2 - sx - sw / 2) * step / 8)) $((sy + sh / 2 + (my + mh / 2 - sy - sh / 2) * step / 8))
  sleep 0.1
done
xdotool mouseup 1
expect_window 100 "${caption}Dropped.vpxpi" > /dev/null
wait_for 100 test "$(grep -c 'header "Size"' "$log")" -gt "$headers_before" || fail "the dropped project's tables were not filled"
grep -q "^drag source: dropped" "$work/dragger.out" || fail "the drag source says: $(cat "$work/dragger.out")"
kill "$dragger_pid" 2> /dev/null || true
wait "$dragger_pid" 2> /dev/null || true
dragger_pid=
echo "   opened by a drop: ${caption}Dropped.vpxpi"

# A click on the "Size" header (where kavrel says it is, in the window's coordinates): the order
# it chooses is kept in the settings file.
read -r hx hy <<< "$(grep 'header "Size" at' "$log" | tail -1 | sed 's/.* at //')"
xdotool mousemove --window "$main" "$hx" "$hy" click 1
stored_size() { awk '/^\[VariableOrder\]/ {in_order=1; next} /^\[/ {in_order=0} in_order && /^Index=1\r?$/ {found=1} END {exit !found}' "$work/kavrel.ini"; }
wait_for 50 stored_size || fail "the click on the Size header did not store the order Size: $(cat "$work/kavrel.ini" 2> /dev/null)"
echo "   the Size header clicked: [VariableOrder] Index=1"

# The units report with its mnemonic (Alt+B), in the viewer beside the main window.
xdotool windowfocus --sync "$main" 2> /dev/null || true
xdotool key alt+b
viewer_title='Units of project "Dropped"'
viewer=$(expect_window 50 "$viewer_title")
inside_screen "viewer" "$viewer"
kill -0 "$kavrel_pid" 2> /dev/null || fail "kavrel ended"
echo "== smoke test passed"
