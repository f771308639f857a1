#!/usr/bin/env bash
# clang-tidy over the project's own sources as .clang-tidy says (checks that find faults, and the
# naming convention), on the compile commands of a build folder, several files at once. Each
# finding is an error; the message names the file, the line and the check.
# Usage: scripts/check-tidy.sh [build-folder]    (the folder of a configured build: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
jobs=${KAVREL_JOBS:-$(nproc)}

command -v clang-tidy > /dev/null || bash scripts/install-deps.sh
[[ -f "$build/compile_commands.json" ]] || {
  echo "check-tidy: configure a build in $build first (cmake -S . -B $build)" >&2
  exit 2
}

# The translation units of the project itself: none of the build folder (moc's files), none of a
# library built from its sources.
files=$(python3 - "$build/compile_commands.json" "$root" << 'EOF'
import json, os, sys
root = sys.argv[2]
own = ("app", "bench", "cli", "core", "fuzz", "gui", "tests")
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, root)
    if relative.split(os.sep)[0] in own and path not in seen:
        seen.add(path)
        print(path)
EOF
)
count=$(wc -l <<< "$files")
echo "== clang-tidy: $count files, $jobs at a time"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The moc files the sources include are made by the build; a file that fails prints its findings.
if ! xargs -P "$jobs" -n 1 clang-tidy -p "$build" --quiet <<< "$files" > "$log" 2>&1; then
  grep -E "(warning|error):" "$log" | sort -u
  echo "check-tidy: the findings above break the rules of .clang-tidy (docs/ARCHITECTURE.md, \"Names\")" >&2
  exit 1
fi
