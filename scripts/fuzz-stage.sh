#!/usr/bin/env bash
# The short fuzz run of the test command: every target replays its regression inputs, then
# fuzzes for a fixed number of runs from a fixed seed, so that a run is repeatable.
# Set KAVREL_SKIP_FUZZ=1 to skip it on a local machine.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${KAVREL_SKIP_FUZZ:-0}" == 1 ]]; then
  echo "== fuzz stage skipped (KAVREL_SKIP_FUZZ=1)"
  exit 0
fi

echo "== fuzz build"
build=${KAVREL_FUZZ_BUILD:-build-fuzz}
KAVREL_FUZZ_BUILD=$build bash scripts/fuzz-build.sh
bash scripts/fuzz-seeds.sh "$build/fuzz-seeds" >/dev/null

# target  runs  max_len  dictionary
targets=(
  "listing       12000  32768 fuzz/listing.dict"
  "definition    16000   8192 fuzz/definition.dict"
  "ini            6000   4096 fuzz/ini.dict"
  "wine_registry 40000   8192 fuzz/wine_registry.dict"
  "baseline      10000  16384 fuzz/baseline.dict"
  "build_log      4000  16384 fuzz/build_log.dict"
  "calls          6000  16384 fuzz/calls.dict"
)

status=0
for entry in "${targets[@]}"; do
  read -r target runs max_len dict <<<"$entry"
  binary="$build/fuzz/fuzz_$target"
  artifacts="$build/fuzz-artifacts/$target"
  work="$build/fuzz-work/$target"
  rm -rf "$work" && mkdir -p "$work" "$artifacts"

  regressions=(tests/fixtures/fuzz/$target/*)
  if [[ -e "${regressions[0]}" ]]; then
    echo "== fuzz $target: ${#regressions[@]} regression inputs"
    "$binary" -runs=1 "${regressions[@]}" >"$work.log" 2>&1 || { cat "$work.log"; status=1; continue; }
  fi

  echo "== fuzz $target: $runs runs from seed 1"
  if "$binary" -seed=1 -runs="$runs" -max_len="$max_len" -dict="$dict" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$build/fuzz-seeds/$target" \
      >"$work.log" 2>&1; then
    echo "   $(grep -E '^#[0-9]+[[:space:]]+DONE' "$work.log" | tail -1 | tr -s '[:space:]' ' ') \
$(grep -E '^Done [0-9]+ runs' "$work.log" || true)"
  else
    tail -n 60 "$work.log"
    echo "fuzz $target found a fault; the input is in $artifacts/"
    status=1
  fi
done
exit $status
