#!/usr/bin/env bash
# A long fuzz run of one target, with a corpus that grows from run to run.
# Usage: scripts/fuzz-long.sh TARGET SECONDS    (TARGET: listing, definition, ini, wine_registry, baseline, build_log, calls)
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: scripts/fuzz-long.sh TARGET SECONDS}
seconds=${2:?usage: scripts/fuzz-long.sh TARGET SECONDS}
build=${KAVREL_FUZZ_BUILD:-build-fuzz}
case $target in
  listing) max_len=65536 ;;
  ini) max_len=4096 ;;
  *) max_len=16384 ;;
esac

KAVREL_FUZZ_BUILD=$build bash scripts/fuzz-build.sh
[[ -d "$build/fuzz-seeds/$target" ]] || bash scripts/fuzz-seeds.sh "$build/fuzz-seeds" >/dev/null
corpus="$build/fuzz-corpus/$target"
artifacts="$build/fuzz-artifacts/$target"
mkdir -p "$corpus" "$artifacts"

nice -n 10 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
  -dict="fuzz/$target.dict" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" "$build/fuzz-seeds/$target"
