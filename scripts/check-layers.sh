#!/usr/bin/env bash
# Checks that dependencies point down only: what each folder of the code may include from the
# project. Prints every include that breaks the rule and fails; prints one line when all hold.
# Usage: scripts/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the project folders its files may include from (besides its own)
declare -A allowed=(
  [core/text]=""
  [core/platform]="core/text"
  [core/listing]="core/text core/platform"
  [core/calls]="core/text core/platform core/listing"
  [core/reports]="core/text core/platform core/listing core/calls"
  [core/map]="core/text core/platform core/listing core/calls core/reports"
  [core/compare]="core/text core/platform core/listing core/calls core/reports"
  [core/project]="core/text core/platform core/listing core/calls core/reports core/map core/compare"
  [cli]="core"
  [app]="core gui cli app"
  [gui/models]="core"
  [gui/session]="core gui/models"
  [gui/widgets]="core gui/models"
  [gui/map]="core gui/models gui/widgets"
  [gui/viewer]="core gui/models gui/widgets"
  [gui/window]="core gui/models gui/session gui/widgets gui/map gui/viewer"
)

status=0
for folder in "${!allowed[@]}"; do
  [[ -d $folder ]] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    included=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
    [[ $included == */* ]] || continue
    # The file's own folder is always allowed.
    [[ $included == "$(dirname "$file")"/* ]] && continue
    ok=0
    for permitted in ${allowed[$folder]}; do
      [[ $included == "$permitted"/* ]] && ok=1
    done
    if ((ok == 0)); then
      echo "check-layers: $file includes \"$included\", which $folder/ may not use"
      status=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' "$folder" | sed -E 's/^([^:]+):[0-9]+:/\1:/' \
           | awk -F: -v f="$folder" '{ d=$1; sub(/\/[^\/]*$/, "", d); if (d == f) print }')
done
if ((status == 0)); then
  echo "check-layers: every include points down (core/ uses no cli/, gui/ or app/; each folder of core/ and gui/ only those below it)"
fi
exit $status
