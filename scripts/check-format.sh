#!/usr/bin/env bash
# Fails when .clang-format would change a source file, and says the command that fixes it.
# Usage: scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find app cli core gui tests fuzz bench -name '*.cpp' -o -name '*.h')
unformatted=()
for file in "${files[@]}"; do
  [[ -f $file ]] || continue
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done
if ((${#unformatted[@]} > 0)); then
  echo "check-format: ${#unformatted[@]} file(s) not formatted as .clang-format says:"
  printf '  %s\n' "${unformatted[@]}"
  echo "Fix them with: clang-format -i ${unformatted[*]}"
  exit 1
fi
echo "check-format: all ${#files[@]} source files are formatted as .clang-format says"
