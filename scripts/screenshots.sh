#!/usr/bin/env bash
# Takes the README's pictures of the window on the example under a virtual X server:
# docs/screenshot.png (1280 x 1024, the File menu open), docs/screenshot-small.png and
# docs/memory-map-small.png (640 x 400 under openbox, a first start; KAVREL_SHOTS=small takes only these),
# docs/report.png (the variables report in the viewer, with the find bar), the views of program
# memory at 1024 x 640: docs/routines.png (the example's routines, the View menu open) and
# docs/constants.png (the example's constants); and, where the corpus lies beside the repository,
# docs/routines-thermostat.png (the PIC18 thermostat's routines by size) and the chip's fill on
# two real builds: docs/fill-thermostat.png (the capacity line's tooltip showing) and
# docs/fill-failed-build.png (the strip of a failed build); and the stack: docs/stack-thermostat.png
# (the capacity line with its stack, the tooltip showing), docs/calls-thermostat.png and
# docs/calls-ignition.png (the Routines view by stack, a routine selected, the pane of its calls).
# Needs Xvfb, openbox, xdotool and ImageMagick's import. Usage: scripts/screenshots.sh [build-folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && cd "${1:-build}" && pwd)
for tool in Xvfb xdotool xdpyinfo import; do
  command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
kavrel_pid=
openbox_pid=
stop_kavrel() {
  if [[ -n "$kavrel_pid" ]]; then kill "$kavrel_pid" 2> /dev/null || true; wait "$kavrel_pid" 2> /dev/null || true; fi
  kavrel_pid=
}
stop_xvfb() {
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2> /dev/null || true; wait "$xvfb_pid" 2> /dev/null || true; fi
  xvfb_pid=
}
cleanup() {
  stop_kavrel
  if [[ -n "$openbox_pid" ]]; then kill "$openbox_pid" 2> /dev/null || true; fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

# A virtual screen of the given size, on a display number nobody uses.
start_xvfb() {
  local number
  for number in $(seq 191 240); do
    if [[ ! -e /tmp/.X$number-lock && ! -e /tmp/.X11-unix/X$number ]]; then
      export DISPLAY=:$number
      break
    fi
  done
  Xvfb "$DISPLAY" -screen 0 "$1x24" -nolisten tcp -noreset > /dev/null 2>&1 &
  xvfb_pid=$!
  for ((i = 0; i < 50; i++)); do xdpyinfo > /dev/null 2>&1 && return 0; sleep 0.1; done
  echo "Xvfb did not start" >&2
  exit 1
}

# kavrel on a project (the example's unless given, with its Wine prefix), its window filling a
# width x height place at the screen's top left.
start_kavrel() {
  local project=${4:-$root/examples/Blink/Blink.vpxpi} prefix=${5:-$root/examples/wineprefix}
  printf '[Window]\nLeft=0\nTop=0\nWidth=%s\nHeight=%s\nUnitListWidth=%s\n' "$1" "$2" "$3" > "$work/kavrel.ini"
  : > "$work/err"
  (cd "$work" && WINEPREFIX="$prefix" KAVREL_TRACE_STARTUP=1 QT_QPA_PLATFORM=xcb \
    exec "$build/kavrel" "$project") 2> "$work/err" &
  kavrel_pid=$!
  for ((i = 0; i < 100; i++)); do grep -q "tables filled" "$work/err" && break; sleep 0.1; done
  main=$(xdotool search --onlyvisible --pid "$kavrel_pid" --name '^Kavrel' | head -1)
  xdotool windowfocus --sync "$main" 2> /dev/null || true
  sleep 0.5
}

start_xvfb 1280x1024
start_kavrel 1280 1024 300
xdotool key alt+f
sleep 0.5
import -window root "$root/docs/screenshot.png"
xdotool key Escape
sleep 0.5
# The variables report, searched for "Leds".
xdotool windowfocus --sync "$main" 2> /dev/null || true
xdotool key alt+t
viewer=
for ((i = 0; i < 50; i++)); do
  [[ -n "$viewer" ]] && break
  sleep 0.1
  # xdotool's search may also give a window whose own title does not match: each is checked.
  for id in $(xdotool search --onlyvisible --pid "$kavrel_pid" --name '^Variables of project' || true); do
    [[ "$(xdotool getwindowname "$id")" == 'Variables of project "Blink", unit "All__"' ]] && viewer=$id
  done
done
[[ -n "$viewer" ]] || { echo "the viewer did not open" >&2; exit 1; }
xdotool windowfocus --sync "$viewer" 2> /dev/null || true
xdotool key ctrl+f
xdotool type --delay 20 "Leds"
xdotool key Return
sleep 0.5
import -window "$viewer" "$root/docs/report.png"
stop_kavrel
stop_xvfb

# At 640 x 400 under a window manager (openbox), on a first start without a settings file: the
# whole window with its frame, the status bar and the capacity line; then the memory map.
small() {
  start_xvfb 640x400
  openbox --sm-disable > /dev/null 2>&1 &
  openbox_pid=$!
  for ((i = 0; i < 50; i++)); do xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break; sleep 0.1; done
  rm -f "$work/kavrel.ini"
  : > "$work/err"
  (cd "$work" && WINEPREFIX="$root/examples/wineprefix" KAVREL_TRACE_STARTUP=1 QT_QPA_PLATFORM=xcb \
    exec "$build/kavrel" "$root/examples/Blink/Blink.vpxpi") 2> "$work/err" &
  kavrel_pid=$!
  for ((i = 0; i < 100; i++)); do grep -q "tables filled" "$work/err" && break; sleep 0.1; done
  main=$(xdotool search --onlyvisible --pid "$kavrel_pid" --name '^Kavrel' | head -1)
  xdotool windowactivate --sync "$main" 2> /dev/null || true
  sleep 0.5
  import -window root "$root/docs/screenshot-small.png"
  xdotool key ctrl+m
  sleep 1
  import -window root "$root/docs/memory-map-small.png"
  stop_kavrel
  kill "$openbox_pid" 2> /dev/null || true
  wait "$openbox_pid" 2> /dev/null || true
  openbox_pid=
  stop_xvfb
}
if [[ "${KAVREL_SHOTS:-}" == small ]]; then
  small
  echo "docs/screenshot-small.png and docs/memory-map-small.png taken"
  exit 0
fi
small

# The views of program memory, at the window's first size.
start_xvfb 1280x1024
start_kavrel 1024 640 280
xdotool key ctrl+2
sleep 0.3
xdotool key alt+v
sleep 0.5
# The menu is a window of its own: the screen is taken, cut to the main window.
import -window root -crop 1024x640+0+0 +repage "$root/docs/routines.png"
xdotool key Escape
sleep 0.3
xdotool key ctrl+3
sleep 0.5
import -window "$main" "$root/docs/constants.png"
stop_kavrel
stop_xvfb
echo "docs/screenshot.png, docs/screenshot-small.png, docs/memory-map-small.png, docs/report.png, docs/routines.png and docs/constants.png taken"

# The chip's fill on real builds, without a compiler installed (the corpus is read without one).
corpus=$root/../shared/corpus/listings
if [[ ! -d "$corpus" ]]; then
  echo "no corpus beside the repository: docs/fill-*.png not taken" >&2
  exit 0
fi
project_in() { find "$corpus/$1" -maxdepth 1 -type f ! -name '*.lst' ! -name '*.log' | head -1; }
mkdir -p "$work/no-prefix"
start_xvfb 1280x1024
# No compiler installation for the thermostat's device here: its registers show under _Unknown__.
start_kavrel 1024 640 280 "$(project_in pas-pic18-thermostat)" "$work/no-prefix"
xdotool key ctrl+2
sleep 0.3
xdotool key alt+s
sleep 0.5
import -window root -crop 1024x640+0+0 +repage "$root/docs/routines-thermostat.png"
stop_kavrel
start_kavrel 1100 700 300 "$(project_in pas-pic18-thermostat)" "$work/no-prefix"
# The capacity line sits at the status bar's right end; resting the pointer on it shows its tooltip.
xdotool mousemove 900 688
sleep 0.3
xdotool mousemove 905 689
sleep 1.5
import -window root -crop 1100x790+0+0 "$root/docs/fill-thermostat.png"
stop_kavrel
start_kavrel 1100 700 300 "$(project_in pas-pic12-voltmeter)" "$work/no-prefix"
xdotool mousemove 1200 1000
import -window "$main" "$root/docs/fill-failed-build.png"
stop_kavrel
echo "docs/routines-thermostat.png, docs/fill-thermostat.png and docs/fill-failed-build.png taken"

# The stack: the whole capacity line and its tooltip, from its right end, in a window as tall as the
# screen, so that the tooltip opens above the status bar, over the window; the window's lower part.
start_kavrel 1280 990 300 "$(project_in pas-pic18-thermostat)" "$work/no-prefix"
xdotool mousemove 1150 975
sleep 0.3
xdotool mousemove 1155 976
sleep 1.5
import -window root -crop 1280x330+0+660 +repage "$root/docs/stack-thermostat.png"
stop_kavrel
# The Routines view by stack, a routine selected (its row's place: the table's rows are 18 pixels
# under a header at 66), the pane of its calls under the table.
routines_by_stack() {
  start_kavrel 1024 640 280 "$(project_in "$1")" "$work/no-prefix"
  xdotool key ctrl+2
  sleep 0.3
  xdotool key alt+k
  sleep 0.3
  xdotool mousemove 420 "$2" click 1
  sleep 0.5
  import -window "$main" "$root/docs/$3"
  stop_kavrel
}
routines_by_stack pas-pic18-thermostat 120 calls-thermostat.png
routines_by_stack pas-pic24-ignition 102 calls-ignition.png
echo "docs/stack-thermostat.png, docs/calls-thermostat.png and docs/calls-ignition.png taken"
