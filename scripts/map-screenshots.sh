#!/usr/bin/env bash
# Takes the README's pictures of the memory map on real builds of the corpus, under a virtual X
# server, without a compiler installed (the registers show under _Unknown__):
# docs/memory-map.png (the PIC18 thermostat, scrolled to the end of its RAM: the free RAM, the
# addresses the device lacks, its registers), docs/memory-map-dspic33.png (c-dspic33-adc-uart:
# the registers below the RAM, the free RAM after the variables) and docs/memory-map-pic16.png
# (c-pic16-ultrasonic: the four banks with their free RAM).
# Needs Xvfb, xdotool and ImageMagick's import, and the corpus beside the repository.
# Usage: scripts/map-screenshots.sh [build-folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && cd "${1:-build}" && pwd)
corpus=$root/../shared/corpus/listings
for tool in Xvfb xdotool xdpyinfo import; do
  command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 1; }
done
[[ -d "$corpus" ]] || { echo "no corpus beside the repository" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
kavrel_pid=
stop_kavrel() {
  if [[ -n "$kavrel_pid" ]]; then kill "$kavrel_pid" 2> /dev/null || true; wait "$kavrel_pid" 2> /dev/null || true; fi
  kavrel_pid=
}
cleanup() {
  stop_kavrel
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2> /dev/null || true; wait "$xvfb_pid" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

for number in $(seq 191 240); do
  if [[ ! -e /tmp/.X$number-lock && ! -e /tmp/.X11-unix/X$number ]]; then
    export DISPLAY=:$number
    break
  fi
done
Xvfb "$DISPLAY" -screen 0 1920x1200x24 -nolisten tcp -noreset > /dev/null 2>&1 &
xvfb_pid=$!
for ((i = 0; i < 50; i++)); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
mkdir -p "$work/no-prefix"

project_in() { find "$corpus/$1" -maxdepth 1 -type f ! -name '*.lst' ! -name '*.log' | head -1; }

# The map of a corpus project's All__, its window width x height, scrolled down `pages` pages,
# written to docs/<picture>.
take_map() {
  local folder=$1 width=$2 height=$3 pages=$4 picture=$5
  printf '[Window]\nLeft=0\nTop=0\nWidth=700\nHeight=600\nUnitListWidth=250\n' > "$work/kavrel.ini"
  : > "$work/err"
  (cd "$work" && WINEPREFIX="$work/no-prefix" KAVREL_TRACE_STARTUP=1 QT_QPA_PLATFORM=xcb \
    exec "$build/kavrel" "$(project_in "$folder")") 2> "$work/err" &
  kavrel_pid=$!
  for ((i = 0; i < 100; i++)); do grep -q "tables filled" "$work/err" && break; sleep 0.1; done
  local main map=
  main=$(xdotool search --onlyvisible --pid "$kavrel_pid" --name '^Kavrel' | head -1)
  xdotool windowfocus --sync "$main" 2> /dev/null || true
  sleep 0.3
  xdotool key ctrl+m
  for ((i = 0; i < 50; i++)); do
    [[ -n "$map" ]] && break
    sleep 0.1
    # xdotool's search may also give a window whose own title does not match: each is checked.
    for id in $(xdotool search --onlyvisible --pid "$kavrel_pid" --name '^Memory map of project' || true); do
      [[ "$(xdotool getwindowname "$id")" == 'Memory map of project "Project", unit "All__"' ]] && map=$id
    done
  done
  [[ -n "$map" ]] || { echo "the map did not open for $folder" >&2; exit 1; }
  xdotool windowsize --sync "$map" "$width" "$height" 2> /dev/null || true
  xdotool windowfocus --sync "$map" 2> /dev/null || true
  sleep 0.5
  # The rows take the keyboard's focus: Page Down scrolls them.
  for ((page = 0; page < pages; page++)); do xdotool key Page_Down; sleep 0.1; done
  xdotool mousemove 1900 1190
  sleep 0.5
  import -window "$map" "$root/docs/$picture"
  stop_kavrel
}

take_map pas-pic18-thermostat 1100 760 5 memory-map.png
take_map c-dspic33-adc-uart 1100 760 1 memory-map-dspic33.png
take_map c-pic16-ultrasonic 1100 760 0 memory-map-pic16.png
echo "docs/memory-map.png, docs/memory-map-dspic33.png and docs/memory-map-pic16.png taken"
