#!/usr/bin/env bash
# Builds and runs every test: a normal build and its Debian package, hostile files under an address-space limit, one with AddressSanitizer and UBSan, the Windows build under Wine, and a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
generator=Ninja

echo "== house rules"
# Formatting as .clang-format says, and includes that point down only; both say what to fix.
bash scripts/check-format.sh
bash scripts/check-layers.sh

echo "== normal build"
cmake -S . -B build -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVREL_WERROR=ON
cmake --build build -j "$jobs"
# clang-tidy on the build's compile commands: a few checks that find faults, and the naming
# convention (.clang-tidy).
bash scripts/check-tidy.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

# Files far beyond any real one, memory that runs out and standard output that takes no report,
# under an address-space limit; and generated listings of 64 MB, measured.
echo "== hostile files"
bash scripts/hostile-large.sh 64

# The window program under a real X server, driven by xdotool (KAVREL_SKIP_SMOKE=1 skips).
bash scripts/smoke-test.sh build

# The windows' places under a real window manager: frame inside the screen at 640 x 400 and
# 1280 x 1024, the same frame start after start (KAVREL_SKIP_PLACEMENT=1 skips).
bash scripts/window-placement-test.sh build

# The Debian package from the normal build, and its checks (KAVREL_SKIP_PACKAGE=1 skips).
bash scripts/package-check.sh

echo "== sanitizer build"
cmake -S . -B build-asan -G "$generator" -DCMAKE_BUILD_TYPE=Debug -DKAVREL_SANITIZE=ON -DKAVREL_WERROR=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The Windows executables, built with MinGW-w64 and tested under Wine (KAVREL_SKIP_WINDOWS=1 skips).
bash scripts/windows-stage.sh

# The short fuzz run of every target (clang, libFuzzer); KAVREL_SKIP_FUZZ=1 skips it.
bash scripts/fuzz-stage.sh

# Every stage above stops the script on a failure, so reaching here means all of them passed.
total=0
for dir in build build-asan build-windows; do
  [[ -f "$dir/CTestTestfile.cmake" ]] || continue
  count=$(ctest --test-dir "$dir" -N 2>/dev/null | awk '/Total Tests:/ {print $3}')
  total=$((total + ${count:-0}))
done
echo "tests: $total passed, 0 failed"
