#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz (or $KAVREL_FUZZ_BUILD).
# Usage: scripts/fuzz-build.sh    (prints nothing but the build's own output)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KAVREL_FUZZ_BUILD:-build-fuzz}
jobs=${KAVREL_JOBS:-$(nproc)}
bash scripts/install-deps.sh clang libclang-rt-14-dev python3
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKAVREL_FUZZ=ON -DKAVREL_GUI=OFF -DKAVREL_TESTS=OFF -DKAVREL_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target kavrel_fuzz_targets
