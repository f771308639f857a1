#!/usr/bin/env bash
# Writes the golden reports of kavrel-report (tests/golden/, listed in tests/golden/cases.txt) anew,
# so that a deliberate change of a report byte is one command and a diff to review.
# Usage: scripts/update-golden.sh [KAVREL_REPORT_EXE]   (default: build/kavrel-report)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
report=${1:-$source_dir/build/kavrel-report}
[[ -x $report ]] || { echo "update-golden: no kavrel-report at $report (build it first)" >&2; exit 2; }
report=$(cd "$(dirname "$report")" && pwd)/$(basename "$report")

cd "$source_dir"
written=0
while read -r file options; do
    [[ -z $file || $file == \#* ]] && continue
    # shellcheck disable=SC2086 # the options are words
    if ! WINEPREFIX="$source_dir/examples/wineprefix" "$report" $options examples/Blink/Blink.vpxpi \
            > "tests/golden/$file" < /dev/null; then
        echo "update-golden: kavrel-report failed for $file ($options)" >&2
        exit 1
    fi
    written=$((written + 1))
done < tests/golden/cases.txt
echo "update-golden: $written files written in tests/golden/; review them with git diff tests/golden"
