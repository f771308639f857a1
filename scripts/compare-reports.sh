#!/usr/bin/env bash
# Compares two kavrel-report binaries run for run on projects: the units report (text, csv) and
# the variables report of the units All__, _Unknown__, _Global__, All__without_Unknown and the
# default one, in each of the six orders and each format (text, csv, json). Standard output,
# standard error and the exit status must be the same.
#
# Usage: scripts/compare-reports.sh [--allow-address-order] [--keep DIR] OLD_REPORT_EXE NEW_REPORT_EXE PROJECT...
#   --allow-address-order  differences in "--order address" runs are accepted, as long as both
#                          give the same lines in another order and the new output holds an
#                          address of more than four hexadecimal digits (only there can the order
#                          by value differ from the order by text)
#   --keep DIR             keeps the outputs of each differing run below DIR
# Runs in the current folder with the environment as it is (set WINEPREFIX for the registry).
# Exit status: 0 when no difference is left unaccepted, 1 otherwise, 2 for a usage error.
set -uo pipefail

allow_address=0
keep=""
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
        --allow-address-order) allow_address=1; shift ;;
        --keep) keep=${2:?--keep needs a folder}; shift 2 ;;
        --) shift; break ;;
        *) echo "compare-reports: unknown option $1" >&2; exit 2 ;;
    esac
done
if [[ $# -lt 3 ]]; then
    sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
old=$1
new=$2
shift 2
for exe in "$old" "$new"; do
    [[ -x $exe ]] || { echo "compare-reports: $exe is not an executable" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

units=(All__ _Unknown__ _Global__ All__without_Unknown "")
orders=(name size address unit procedure overlaid)
formats=(text csv json)

cases=0
same=0
accepted=0
declare -a differing=()
declare -A accepted_projects=()

# Whether a report holds an address of more than four hexadecimal digits.
has_wide_address() {  # FILE FORMAT
    if [[ $2 == json ]]; then
        grep -oE '"address": [0-9]+' "$1" | awk '$2 > 65535 { found = 1 } END { exit !found }'
    else
        grep -qE '\$[0-9A-F]{5,}' "$1"
    fi
}

# The lines of a report in a fixed order, without the comma that ends every JSON row but the last.
same_lines() {  # FILE
    sed 's/},$/}/' "$1" | LC_ALL=C sort
}

# Runs both binaries with the arguments; counts and records the outcome.
compare() {  # PROJECT ORDER FORMAT ARGUMENTS...
    local project=$1 order=$2 format=$3
    shift 3
    "$old" "$@" > "$work/old.out" 2> "$work/old.err" < /dev/null
    local old_status=$?
    "$new" "$@" > "$work/new.out" 2> "$work/new.err" < /dev/null
    local new_status=$?
    cases=$((cases + 1))
    if [[ $old_status == "$new_status" ]] && cmp -s "$work/old.out" "$work/new.out" &&
            cmp -s "$work/old.err" "$work/new.err"; then
        same=$((same + 1))
        return
    fi
    if [[ $allow_address == 1 && $order == address && $old_status == "$new_status" ]] &&
            cmp -s "$work/old.err" "$work/new.err" && has_wide_address "$work/new.out" "$format" &&
            cmp -s <(same_lines "$work/old.out") <(same_lines "$work/new.out"); then
        accepted=$((accepted + 1))
        accepted_projects[$project]=1
        return
    fi
    local what=""
    [[ $old_status != "$new_status" ]] && what+=" exit $old_status->$new_status"
    cmp -s "$work/old.out" "$work/new.out" || what+=" stdout"
    cmp -s "$work/old.err" "$work/new.err" || what+=" stderr"
    differing+=("$*:$what")
    echo "DIFFERS: $* ($what )"
    if [[ -n $keep ]]; then
        local dir
        dir="$keep/$(printf '%04d' "${#differing[@]}")"
        mkdir -p "$dir"
        cp "$work"/old.* "$work"/new.* "$dir"/
        printf '%s\n' "$*" > "$dir/arguments"
    fi
}

for project in "$@"; do
    for format in text csv; do
        compare "$project" "" "$format" --units --format "$format" "$project"
    done
    for unit in "${units[@]}"; do
        unit_arguments=()
        [[ -n $unit ]] && unit_arguments=(--unit "$unit")
        for order in "${orders[@]}"; do
            for format in "${formats[@]}"; do
                compare "$project" "$order" "$format" "${unit_arguments[@]}" --order "$order" --format "$format" \
                    "$project"
            done
        done
    done
done

echo "compare-reports: $# projects, $cases cases: $same the same, ${#differing[@]} differing," \
     "$accepted accepted address-order differences (in ${#accepted_projects[@]} projects)"
[[ ${#differing[@]} -eq 0 ]]
