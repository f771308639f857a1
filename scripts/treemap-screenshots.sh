#!/usr/bin/env bash
# Takes the README's pictures of the treemap of program memory, on two projects of the corpus: the
# map window's Program memory page at 1280 x 1024 (with a routine's hover text) and at 640 x 400,
# docs/treemap-thermostat.png, docs/treemap-thermostat-small.png, docs/treemap-pic24.png and
# docs/treemap-pic24-small.png; and kavrel-report's SVG of the thermostat in a browser,
# docs/treemap-svg.png.
# Needs Xvfb, xdotool, ImageMagick's import and Chromium (none of them to build or test Kavrel).
# Usage: scripts/treemap-screenshots.sh [build-folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && cd "${1:-build}" && pwd)
for tool in Xvfb xdotool xdpyinfo import chromium; do
  command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 1; }
done
corpus=$root/../shared/corpus/listings
[[ -d "$corpus" ]] || { echo "no corpus beside the repository: no pictures taken" >&2; exit 1; }
project_in() { find "$corpus/$1" -maxdepth 1 -type f ! -name '*.lst' ! -name '*.log' | head -1; }

work=$(mktemp -d)
xvfb_pid=
kavrel_pid=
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

# kavrel on a project of the corpus (no compiler installed), its Routines view chosen and the map
# window opened on it (its Program memory page), at the top left of the screen in the given size.
open_treemap() {
  local project=$1 width=$2 height=$3
  printf '[Window]\nLeft=0\nTop=0\nWidth=900\nHeight=600\nUnitListWidth=260\n' > "$work/kavrel.ini"
  : > "$work/err"
  mkdir -p "$work/no-prefix"
  (cd "$work" && WINEPREFIX="$work/no-prefix" KAVREL_TRACE_STARTUP=1 QT_QPA_PLATFORM=xcb \
    exec "$build/kavrel" "$project") 2> "$work/err" &
  kavrel_pid=$!
  for ((i = 0; i < 100; i++)); do grep -q "tables filled" "$work/err" && break; sleep 0.1; done
  main=$(xdotool search --onlyvisible --pid "$kavrel_pid" --name '^Kavrel' | head -1)
  xdotool windowfocus --sync "$main" 2> /dev/null || true
  sleep 0.3
  xdotool key ctrl+2
  sleep 0.3
  xdotool key ctrl+m
  treemap=
  for ((i = 0; i < 50; i++)); do
    [[ -n "$treemap" ]] && break
    sleep 0.1
    # xdotool's search may also give a window whose own title does not match: each is checked.
    for id in $(xdotool search --onlyvisible --pid "$kavrel_pid" --name '^Program memory of project' || true); do
      [[ "$(xdotool getwindowname "$id")" == 'Program memory of project '* ]] && treemap=$id
    done
  done
  [[ -n "$treemap" ]] || { echo "the treemap did not open" >&2; exit 1; }
  # Once the window has been placed beside the main window, it is moved and sized.
  sleep 0.5
  xdotool windowsize "$treemap" "$width" "$height"
  xdotool windowmove "$treemap" 0 0
  xdotool windowfocus --sync "$treemap" 2> /dev/null || true
  sleep 0.8
}

thermostat=$(project_in pas-pic18-thermostat)
pic24=$(project_in c-pic24-uart-modules)

start_xvfb 1280x1024
open_treemap "$thermostat" 1280 1024
# A routine's hover text: the pointer rests on the thermostat's largest routine.
xdotool mousemove 300 300
sleep 0.3
xdotool mousemove 305 305
sleep 1.5
import -window root "$root/docs/treemap-thermostat.png"
stop_kavrel
open_treemap "$pic24" 1280 1024
import -window "$treemap" "$root/docs/treemap-pic24.png"
stop_kavrel
stop_xvfb

start_xvfb 640x400
open_treemap "$thermostat" 640 400
import -window "$treemap" "$root/docs/treemap-thermostat-small.png"
stop_kavrel
open_treemap "$pic24" 640 400
import -window "$treemap" "$root/docs/treemap-pic24-small.png"
stop_kavrel
stop_xvfb

# The SVG of kavrel-report in a headless browser, at the size of its picture.
WINEPREFIX="$work/no-prefix" "$build/kavrel-report" --treemap rom --unit All__ "$thermostat" > "$work/treemap.svg"
size=$(sed -n 's/.*<svg [^>]*width="\([0-9.]*\)" height="\([0-9.]*\)".*/\1,\2/p' "$work/treemap.svg" | head -1)
mkdir -p "$work/browser"
chromium --headless --disable-gpu --no-sandbox --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/browser" --hide-scrollbars \
  --window-size="$size" --screenshot="$root/docs/treemap-svg.png" "file://$work/treemap.svg" > /dev/null 2>&1
echo "docs/treemap-thermostat.png, docs/treemap-thermostat-small.png, docs/treemap-pic24.png," \
  "docs/treemap-pic24-small.png and docs/treemap-svg.png taken"
