#!/usr/bin/env bash
# Starts kavrel with the example under a virtual X server with a real window manager (openbox),
# at 640 x 400 and at 1280 x 1024, without a settings file: the whole window, its frame
# included, must lie inside the screen, and quitting and starting again three times must bring
# the very same frame back. The units report's viewer and the memory map must open inside the
# screen too. Then a place kept on a larger screen (a laptop after a monitor): the window must
# move and shrink to fit. KAVREL_SKIP_PLACEMENT=1 skips it.
# Usage: scripts/window-placement-test.sh [build-folder]
set -euo pipefail
if [[ "${KAVREL_SKIP_PLACEMENT:-}" == 1 ]]; then
  echo "== window placement test skipped (KAVREL_SKIP_PLACEMENT=1)"
  exit 0
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && cd "${1:-build}" && pwd)
echo "== window placement under Xvfb with openbox"

fail() {
  echo "window placement test FAILED: $*" >&2
  if [[ -n "${log:-}" && -s "$log" ]]; then
    echo "--- kavrel's standard error:" >&2
    cat "$log" >&2
  fi
  exit 1
}

for tool in Xvfb openbox xdotool xwininfo xdpyinfo; do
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
log=
xvfb_pid=
openbox_pid=
kavrel_pid=
stop_kavrel() {
  if [[ -n "$kavrel_pid" ]]; then kill "$kavrel_pid" 2> /dev/null || true; wait "$kavrel_pid" 2> /dev/null || true; fi
  kavrel_pid=
}
stop_display() {
  stop_kavrel
  if [[ -n "$openbox_pid" ]]; then kill "$openbox_pid" 2> /dev/null || true; wait "$openbox_pid" 2> /dev/null || true; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2> /dev/null || true; wait "$xvfb_pid" 2> /dev/null || true; fi
  openbox_pid=
  xvfb_pid=
}
cleanup() {
  local status=$?
  stop_display
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

version=$("$build/kavrel" --version | sed 's/^kavrel //')
caption="Kavrel (v$version),   Project: Blink.vpxpi"
screen_width=0
screen_height=0

# A screen of the size given, with openbox managing it.
start_display() {  # width height
  local number
  display=
  for number in $(seq 141 190); do
    if [[ ! -e /tmp/.X$number-lock && ! -e /tmp/.X11-unix/X$number ]]; then
      display=:$number
      break
    fi
  done
  [[ -n "$display" ]] || fail "no free X display number"
  screen_width=$1
  screen_height=$2
  Xvfb "$display" -screen 0 "${1}x${2}x24" -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  wait_for 50 xdpyinfo || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  openbox --sm-disable > "$work/openbox.log" 2>&1 &
  openbox_pid=$!
  # The window manager has taken over once it names itself on the root window.
  wait_for 50 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" ||
    fail "openbox did not start: $(cat "$work/openbox.log")"
}

# The id of the visible window of kavrel titled exactly $2, waiting up to $1 tenths of a second.
wait_for_window() {
  local tenths=$1 title=$2 id
  for ((i = 0; i < tenths; i++)); do
    for id in $(xdotool search --all --onlyvisible --pid "$kavrel_pid" --name . 2> /dev/null || true); do
      if [[ "$(xdotool getwindowname "$id" 2> /dev/null)" == "$title" ]]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# The frame the window manager put around the client window $1: its ancestor that is a child
# of the root window. Prints left top width height.
frame_of() {
  local id=$1 parent root
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  for _ in 1 2 3 4 5 6; do
    parent=$(xwininfo -tree -id "$id" | awk '/Parent window id:/ {print $4}')
    [[ -z "$parent" || "$parent" == "$root" ]] && break
    id=$parent
  done
  xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                            /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} /Border width:/ {b=$NF}
                            END {print x, y, w + 2 * b, h + 2 * b}'
}
framed() {  # client: whether a window manager's frame surrounds it yet
  local parent root
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  parent=$(xwininfo -tree -id "$1" | awk '/Parent window id:/ {print $4}')
  [[ -n "$parent" && "$parent" != "$root" ]]
}
inside() {  # left top width height
  (($1 >= 0 && $2 >= 0 && $1 + $3 <= screen_width && $2 + $4 <= screen_height))
}
frame_inside() { inside $(frame_of "$1"); }
frame_is() { [[ "$(frame_of "$1")" == "$2" ]]; }

start_kavrel() {  # settings folder
  log="$1/kavrel.err"
  (cd "$1" && WINEPREFIX="$root/examples/wineprefix" KAVREL_TRACE_STARTUP=1 QT_QPA_PLATFORM=xcb \
    exec "$build/kavrel" "$root/examples/Blink/Blink.vpxpi") 2> "$log" &
  kavrel_pid=$!
  main=$(wait_for_window 100 "$caption") || fail "no window titled '$caption' within 10 s"
  wait_for 50 framed "$main" || fail "openbox put no frame around the window"
  wait_for 100 grep -q "tables filled" "$log" || fail "the tables were not filled within 10 s"
}

quit_kavrel() {
  xdotool windowactivate --sync "$main" 2> /dev/null || xdotool windowfocus --sync "$main" 2> /dev/null || true
  xdotool key ctrl+q
  for ((i = 0; i < 100; i++)); do
    kill -0 "$kavrel_pid" 2> /dev/null || break
    sleep 0.1
  done
  kill -0 "$kavrel_pid" 2> /dev/null && fail "kavrel did not quit on Ctrl+Q"
  wait "$kavrel_pid" 2> /dev/null || fail "kavrel did not end cleanly"
  kavrel_pid=
}

# Opens the units report (Alt+B) and the memory map (Ctrl+M); both inside the screen.
check_child_windows() {
  local viewer map
  xdotool windowactivate --sync "$main" 2> /dev/null || true
  xdotool key alt+b
  viewer=$(wait_for_window 50 'Units of project "Blink"') || fail "the units report did not open"
  wait_for 50 framed "$viewer" || fail "the viewer got no frame"
  wait_for 30 frame_inside "$viewer" || fail "the viewer at $(frame_of "$viewer") is not inside the ${screen_width} x $screen_height screen"
  echo "   viewer: frame $(frame_of "$viewer")"
  xdotool windowactivate --sync "$main" 2> /dev/null || true
  xdotool key ctrl+m
  map=$(wait_for_window 50 'Memory map of project "Blink", unit "All__"') || fail "the memory map did not open"
  wait_for 50 framed "$map" || fail "the memory map got no frame"
  wait_for 30 frame_inside "$map" || fail "the memory map at $(frame_of "$map") is not inside the ${screen_width} x $screen_height screen"
  echo "   memory map: frame $(frame_of "$map")"
}

for size in "640 400" "1280 1024"; do
  read -r width height <<< "$size"
  start_display "$width" "$height"
  settings="$work/settings-$width"
  mkdir -p "$settings"
  first=
  for start in 1 2 3 4; do
    start_kavrel "$settings"
    if [[ -z "$first" ]]; then
      wait_for 30 frame_inside "$main" || fail "a first start at $width x $height: the frame $(frame_of "$main") is not inside the screen"
      first=$(frame_of "$main")
      echo "   $width x $height, start 1 without settings: frame $first"
      check_child_windows
    else
      wait_for 30 frame_is "$main" "$first" ||
        fail "start $start at $width x $height: the frame is $(frame_of "$main"), not $first as the start before"
      echo "   $width x $height, start $start: frame $(frame_of "$main")"
    fi
    quit_kavrel
  done
  stop_display
done

# A place kept on a monitor larger than the screen now.
start_display 640 400
settings="$work/settings-laptop"
mkdir -p "$settings"
printf '[Window]\r\nLeft=300\r\nTop=200\r\nWidth=1200\r\nHeight=900\r\nMaximized=0\r\n' > "$settings/kavrel.ini"
start_kavrel "$settings"
wait_for 30 frame_inside "$main" || fail "a place kept larger than the screen: the frame $(frame_of "$main") is not inside the 640 x 400 screen"
echo "   640 x 400 with a place kept at 300,200 1200 x 900: frame $(frame_of "$main")"
quit_kavrel
stop_display
echo "== window placement test passed"
