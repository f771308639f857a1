#!/usr/bin/env bash
# The Windows stage: builds the core, kavrel-report and the core tests with MinGW-w64, runs the
# tests under Wine, and checks kavrel-report against Windows' registry and file sharing in a
# fresh Wine prefix. Set KAVREL_SKIP_WINDOWS=1 to leave it out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [[ "${KAVREL_SKIP_WINDOWS:-0}" == 1 ]]; then
  echo "== Windows stage skipped (KAVREL_SKIP_WINDOWS=1)"
  exit 0
fi
if ! command -v dpkg >/dev/null || [[ $(dpkg --print-architecture) != amd64 ]]; then
  echo "== Windows stage skipped: it needs a Debian amd64 machine for MinGW-w64 and Wine"
  exit 0
fi

started=$SECONDS
jobs=$(nproc)
build=$root/build-windows

echo "== Windows build (MinGW-w64, tests under Wine)"
bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine wine64

# No optimisation and no debug information: the stage only needs to compile and run quickly.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE= -DKAVREL_GUI=OFF -DKAVREL_TESTS=ON -DKAVREL_WERROR=ON
cmake --build "$build" -j "$jobs"
built=$SECONDS

# A fresh prefix of our own; never the user's ~/.wine.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
winelog=$build/wine.log
rm -rf "$WINEPREFIX"
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
# Wine's server and services stay running after the first program; they must not hold the pipes
# of ctest or of whoever runs this script, so they start here, writing to a log, and stop at the
# end.
mkdir -p "$WINEPREFIX"
wineserver -p >"$winelog" 2>&1
wineboot -i >>"$winelog" 2>&1
wine cmd /c exit >>"$winelog" 2>&1

prefixed=$SECONDS

echo "== Windows tests under Wine"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300

tested=$SECONDS

echo "== kavrel-report under Wine: registry, definition files, messages, file sharing"
failures=0
check() {  # check DESCRIPTION CONDITION...
  local description=$1
  shift
  if "$@"; then
    echo "ok    $description"
  else
    echo "FAIL  $description"
    echo "      (last report: exit code ${code:-}; stderr: ${err:-}; stdout:)"
    head -n 20 <<<"${out:-}" | sed 's/^/      /'
    failures=$((failures + 1))
  fi
}
contains() { grep -qxF -- "$2" <<<"$1"; }
lacks() { ! grep -qF -- "$2" <<<"$1"; }

# Runs kavrel-report.exe; sets out, err (CR LF turned into LF) and code.
report() {
  code=0
  wine "$build/kavrel-report.exe" "$@" >"$build/report.out" 2>"$build/report.err" || code=$?
  out=$(tr -d '\r' <"$build/report.out")
  err=$(tr -d '\r' <"$build/report.err")
}
registry_add() {  # registry_add SUBKEY FOLDER [/reg:32]
  wine reg add "HKLM\\Software\\Vantorix\\$1" /ve /d "$2" /f ${3:+"$3"} >>"$winelog" 2>&1
}
# Writes a file below drive_c with CR LF line ends, as a Windows editor or compiler does.
write_c() {  # write_c PATH_BELOW_DRIVE_C < text
  local path="$WINEPREFIX/drive_c/$1"
  mkdir -p "$(dirname "$path")"
  sed 's/\r$//; s/$/\r/' >"$path"
}
definition() {  # definition NAME... : a Pascal definition file declaring these registers
  echo "// P16F84 definitions"
  echo "const STATUS_ADDRESS : word = 0x0003;"
  echo "// Working space registers"
  for name in "$@"; do echo "var $name : byte; absolute 0x0000; register;"; done
  echo "// start of the rest"
  echo "var Motor_Start_i : byte;"
}

# The project: two units, Motor and Blink, and two of the device's registers among the variables.
write_c "projects/Blink/Blink.lst" <"$root/tests/fixtures/two-units.lst"
printf '[DEVICE]\nName=P16F84\nClock=8000000\n' | write_c "projects/Blink/Blink.vpxpi"
# The Pascal compiler for PIC (32-bit view), a Pascal compiler for PIC32 listed before it, and
# one in the native view: each names other variables as registers, so the report shows which
# folder was taken.
definition STATUS R0 | write_c "Program Files (x86)/Vantorix/vantoPascal PRO for PIC/Defs/P16F84.vpas"
definition Motor_speed | write_c "Program Files (x86)/Vantorix/vantoPascal PRO for PIC32/Defs/P16F84.vpas"
definition STATUS _counter | write_c "Program Files/Vantorix/vantoPascal PRO for PIC/Defs/P16F84.vpas"
folder32='C:\Program Files (x86)\Vantorix\vantoPascal PRO for PIC'
folder32_pic32='C:\Program Files (x86)\Vantorix\vantoPascal PRO for PIC32'
folder64='C:\Program Files\Vantorix\vantoPascal PRO for PIC'
registry_add "A vantoPascal PRO for PIC32" "$folder32_pic32" /reg:32
registry_add "B vantoPascal PRO for PIC" "$folder32" /reg:32
registry_add "vantoPascal PRO for PIC" "$folder64"
project='C:\projects\Blink\Blink.vpxpi'
listing='C:\projects\Blink\Blink.lst'

report --format json "$project"
check "the 32-bit view's report exits 0" test "$code" = 0
check "the PIC compiler of the 32-bit view is found, not the PIC32 one nor the native view's" \
  grep -qiF "\"compilerFolder\": \"c:\\\\program files (x86)\\\\vantorix\\\\vantopascal pro for pic\"," <<<"$out"
check "both units are listed with the four pseudo-units" \
  bash -c 'units=$(grep "\"units\": " <<<"$1"); for unit in All__ All__without_Unknown _Unknown__ _Global__ Blink Motor; do
             grep -qF "\"$unit\"" <<<"$units" || exit 1; done' _ "$out"

report --format json --unit All__ "$project"
check "register STATUS is left out" lacks "$out" '"name": "STATUS"'
check "register R0 is left out" lacks "$out" '"name": "R0"'
check "Motor_speed, a register only of the PIC32 compiler, is shown" grep -qF '"name": "speed", "size": 2, "address": 32, "unit": "Motor"' <<<"$out"
check "_counter, a register only of the native view's compiler, is shown" grep -qF '"name": "counter", "size": 4' <<<"$out"
check "no message on stderr" test -z "$err"

report --units "$project"
check "the units report names Motor and Blink" \
  bash -c 'grep -qw Motor <<<"$1" && grep -qw Blink <<<"$1"' _ "$out"

# Without the maker's key in the 32-bit view, the native view is read.
wine reg delete 'HKLM\Software\Vantorix' /f /reg:32 >>"$winelog" 2>&1
report --format json --unit All__ "$project"
check "the native view's compiler is found when the 32-bit view has no maker's key" \
  grep -qiF "\"compilerFolder\": \"c:\\\\program files\\\\vantorix\\\\vantopascal pro for pic\"," <<<"$out"
check "its registers STATUS and _counter are left out, R0 is shown" \
  bash -c '! grep -qF "\"name\": \"STATUS\"" <<<"$1" && ! grep -qF "\"name\": \"counter\"" <<<"$1" &&
           grep -qF "\"name\": \"R0\"" <<<"$1"' _ "$out"

# Without any compiler the registers are variables like any other.
wine reg delete 'HKLM\Software\Vantorix' /f >>"$winelog" 2>&1
report --format json --unit All__ "$project"
check "without a compiler the report still works and shows STATUS" \
  bash -c '[[ $2 == 0 ]] && grep -qF "\"compilerFolder\": null" <<<"$1" && grep -qF "\"name\": \"STATUS\"" <<<"$1"' \
  _ "$out" "$code"

# The messages: a missing listing, with "\" as the path delimiter (the dot of the folder name
# is not the project's extension).
report 'C:\projects\v1.2\Missing'
check "a missing listing exits 1" test "$code" = 1
check "a missing listing says so, with its full path" \
  contains "$err" 'Listfile "C:\projects\v1.2\Missing.lst" does not exist.'

# A listing that another program holds open for writing cannot be read.
rm -f "$WINEPREFIX/drive_c/ready" "$WINEPREFIX/drive_c/release"
wine "$build/tests/HoldOpen.exe" "$listing" 'C:\ready' 'C:\release' >>"$winelog" 2>&1 &
holder=$!
for _ in $(seq 1 300); do
  [[ -e "$WINEPREFIX/drive_c/ready" ]] && break
  kill -0 "$holder" 2>/dev/null || break
  sleep 0.1
done
check "the helper holds the listing open" test -e "$WINEPREFIX/drive_c/ready"
report "$project"
check "a listing held open for writing exits 1" test "$code" = 1
check "a listing held open for writing cannot be opened" \
  contains "$err" "Listfile \"$listing\" could not be opened."
touch "$WINEPREFIX/drive_c/release"
wait "$holder"
report "$project"
check "once released, the listing loads again" test "$code" = 0

stop_wine
trap - EXIT
echo "== Windows stage: $((SECONDS - started)) s (packages and build $((built - started)) s," \
  "Wine prefix $((prefixed - built)) s, tests $((tested - prefixed)) s, kavrel-report checks $((SECONDS - tested)) s)"
if ((failures)); then
  echo "$failures check(s) of kavrel-report under Wine failed"
  exit 1
fi
