#!/usr/bin/env bash
# Hostile files far beyond any real one, run through kavrel-report under an address-space limit,
# each of which must end as its kind says, within little memory and time; then very large
# generated listings, measured (time, peak memory) and checked likewise. A stage of make test.
#
# 1. Every kind of file beyond its bound (sparse files: they take no disk), each refused unread:
#    a definition file of 3 GiB and a system.reg of 4 GiB (a warning, the report without them), a
#    JSON baseline of 1 GiB and a listing of 2 GiB (the message, exit 1).
# 2. Memory that runs out within the bounds, under a tighter limit: a message and exit 1, never
#    an abort. A system.reg of a great many keys within its bound, which costs its bytes only.
# 3. Standard output on a full disk or closed (exit 1, the reason), or read by one that stops
#    early (exit 0, no word; with the generated listing, whose report fills more than a pipe).
# 4. Generated listings of SIZE_MB: one shaped like a real one, one single line, random bytes.
#
# Usage: scripts/hostile-large.sh [SIZE_MB]    (default 200; make test runs it with 64; writes
# about 2 x SIZE_MB of scratch files). KAVREL_REPORT=path/to/kavrel-report (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."

size_mb=${1:-200}
report=${KAVREL_REPORT:-build/kavrel-report}
if [[ ! -x "$report" ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target kavrel-report
fi
report=$(realpath "$report")
[[ -x /usr/bin/time ]] || bash scripts/install-deps.sh time
command -v prlimit >/dev/null || bash scripts/install-deps.sh util-linux

# The issue's limit for every run, and a tighter one where memory is to run out.
address_space=4000000000
tight=600000000

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-large-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
printf '%-44s %5s %9s %8s  %s\n' case exit "peak MB" seconds "standard error (first line)"

# run NAME LIMIT EXPECTED_EXIT EXPECTED_ERR_PART MOST_PEAK_MB [ENV=VALUE...] -- ARGS...: runs the
# tool under the limit, prints its line of the table, and counts a failure where the exit status,
# standard error or peak memory is not as expected.
run() {
  local name=$1 limit=$2 expected=$3 message=$4 most=$5
  shift 5
  local environment=()
  while [[ $1 != -- ]]; do environment+=("$1"); shift; done
  shift
  set +e
  env "${environment[@]}" /usr/bin/time -q -f '%e %M' -o "$scratch/time" prlimit --as="$limit" "$report" "$@" \
    >"$scratch/out" 2>"$scratch/err"
  local code=$?
  set -e
  local seconds peak
  read -r seconds peak <"$scratch/time"
  printf '%-44s %5d %9.1f %8.2f  %s\n' "$name" "$code" "$(awk -v p="$peak" 'BEGIN { print p / 1024 }')" \
    "$seconds" "$(head -n 1 "$scratch/err" | cut -c 1-150)"
  if [[ $code -ne $expected ]]; then
    echo "  FAILED: exit $code, expected $expected"; failures=$((failures + 1))
  fi
  if [[ -n $message ]] && ! grep -qF -- "$message" "$scratch/err"; then
    echo "  FAILED: standard error lacks: $message"; failures=$((failures + 1))
  fi
  if grep -q "terminate called\|std::bad_alloc\|AddressSanitizer" "$scratch/err"; then
    echo "  FAILED: an abort"; failures=$((failures + 1))
  fi
  if (( peak > most * 1024 )); then
    echo "  FAILED: peak $((peak / 1024)) MB, more than $most MB"; failures=$((failures + 1))
  fi
}

# A project of P16F887 with a small listing, and a Wine prefix where the Pascal compiler's
# definition file names its working register R0.
make_project() {
  local folder=$1
  rm -rf "$folder"
  mkdir -p "$folder/proj" "$folder/prefix/dosdevices" "$folder/prefix/drive_c/vantoPascal PRO for PIC/Defs"
  ln -s ../drive_c "$folder/prefix/dosdevices/c:"
  printf '[DEVICE]\r\nName=P16F887\r\n' >"$folder/proj/P.vpxpi"
  printf ';\r\n//** Routines locations **\r\n\r\n\r\n0x10 [4] _main\r\n//** Variables locations **\r\n\r\n\r\n0x20 [1] _v\r\n0x70 [1] R0\r\n' \
    >"$folder/proj/P.lst"
  printf 'WINE REGISTRY Version 2\n\n[Software\\\\Vantorix\\\\vantoPascal PRO for PIC] 1\n@="C:\\\\vantoPascal PRO for PIC"\n' \
    >"$folder/prefix/system.reg"
  printf '// Working space registers\nvar R0 : byte; absolute 0x70;\n' \
    >"$folder/prefix/drive_c/vantoPascal PRO for PIC/Defs/P16F887.vpas"
}

echo "== files beyond their bounds, under --as=$address_space"
p=$scratch/p
make_project "$p"
run "the small project itself" $address_space 0 "" 60 WINEPREFIX="$p/prefix" -- "$p/proj/P.vpxpi"
grep -q '^R0 ' "$scratch/out" && { echo "  FAILED: R0 is shown"; failures=$((failures + 1)); }
truncate -s 3G "$p/prefix/drive_c/vantoPascal PRO for PIC/Defs/P16F887.vpas"
run "a definition file of 3 GiB" $address_space 0 \
  "P16F887.vpas\" is too large (3221225472 bytes, more than 16 MiB): it is not read." 60 \
  WINEPREFIX="$p/prefix" -- "$p/proj/P.vpxpi"
grep -q '^R0 ' "$scratch/out" || { echo "  FAILED: R0 is not shown"; failures=$((failures + 1)); }
make_project "$p"
truncate -s 4G "$p/prefix/system.reg"
run "a system.reg of 4 GiB" $address_space 0 \
  "Wine's registry \"$p/prefix/system.reg\" is too large (4294967296 bytes, more than 128 MiB): it is not read." 60 \
  WINEPREFIX="$p/prefix" -- "$p/proj/P.vpxpi"
make_project "$p"
truncate -s 1G "$p/proj/baseline.json"
run "a JSON baseline of 1 GiB" $address_space 1 \
  "Baseline \"$p/proj/baseline.json\" is too large (1073741824 bytes, more than 64 MiB): it is not read." 60 \
  WINEPREFIX="$p/prefix" -- --compare "$p/proj/baseline.json" "$p/proj/P.vpxpi"
truncate -s 2G "$p/proj/P.lst"
run "a listing of 2 GiB" $address_space 1 \
  "Listfile \"$p/proj/P.lst\" is too large (2147483648 bytes, more than 1 GiB): it is not read." 60 \
  WINEPREFIX="$p/prefix" -- "$p/proj/P.vpxpi"

echo "== memory that runs out within the bounds, under --as=$tight"
make_project "$p"
truncate -s 900M "$p/proj/P.lst"
run "a listing of 900 MB in one line" $tight 1 \
  "Out of memory: the project \"$p/proj/P.vpxpi\" needs more memory than the system gives." \
  600 WINEPREFIX="$p/prefix" -- "$p/proj/P.vpxpi"
make_project "$p"
python3 - "$p/proj/wide.json" <<'EOF'
import sys
# 60 MiB of one list of zeros: within the bound, and some twenty times its bytes as parsed.
size = 60 << 20
with open(sys.argv[1], 'w') as f:
    f.write('{"variables": [' + '0,' * ((size - 20) // 2) + '0]}')
EOF
run "a JSON baseline of 60 MiB of zeros" $tight 1 "kavrel-report: Out of memory: the report on project" 600 \
  WINEPREFIX="$p/prefix" -- --compare "$p/proj/wide.json" "$p/proj/P.vpxpi"
python3 - "$p/prefix/system.reg" <<'EOF'
import sys
# 100 MiB of keys that no one asks for, then the compiler's: read, and kept only where asked.
with open(sys.argv[1], 'w') as f:
    f.write('WINE REGISTRY Version 2\n\n')
    lines, size = [], 0
    i = 0
    while size < 100 << 20:
        line = '[Software\\\\Other\\\\k%x] 1\n@="v"\n' % i
        lines.append(line)
        size += len(line)
        i += 1
    f.write(''.join(lines))
    f.write('[Software\\\\Vantorix\\\\vantoPascal PRO for PIC] 1\n@="C:\\\\vantoPascal PRO for PIC"\n')
EOF
run "a system.reg of 100 MiB of other keys" $address_space 0 "" 300 WINEPREFIX="$p/prefix" -- "$p/proj/P.vpxpi"
grep -q '^R0 ' "$scratch/out" && { echo "  FAILED: R0 is shown"; failures=$((failures + 1)); }

echo "== standard output"
make_project "$p"
set +e
"$report" "$p/proj/P.vpxpi" >/dev/full 2>"$scratch/err"; code=$?
set -e
printf '%-44s %5d  %s\n' "to a full disk" $code "$(head -n 1 "$scratch/err")"
if [[ $code -ne 1 ]] || ! grep -qF "could not be written to standard output: No space left on device" "$scratch/err"; then
  echo "  FAILED"; failures=$((failures + 1))
fi
set +e
"$report" "$p/proj/P.vpxpi" >&- 2>"$scratch/err"; code=$?
set -e
printf '%-44s %5d  %s\n' "to a closed output" $code "$(head -n 1 "$scratch/err")"
if [[ $code -ne 1 ]] || ! grep -qF "could not be written to standard output: Bad file descriptor" "$scratch/err"; then
  echo "  FAILED"; failures=$((failures + 1))
fi

# 4. The generated listings.
python3 - "$scratch" "$size_mb" <<'EOF'
import os, random, sys

folder, size_mb = sys.argv[1], int(sys.argv[2])
target = size_mb * 1024 * 1024
rng = random.Random(1)

def project(name):
    with open(os.path.join(folder, name + '.vpxpi'), 'w') as f:
        f.write('[DEVICE]\r\nName=P18F4550\r\n')

# A listing shaped like a real one: a long code part of labels, source lines and instructions,
# 20,000 routines in 2,000 units, and 65,000 variables (the most a listing may hold is 65,536).
units = ['Unit%d' % u for u in range(2000)]
routines = ['%s_Routine%d' % (units[r % 2000], r) for r in range(20000)]
project('Big')
with open(os.path.join(folder, 'Big.lst'), 'w', newline='') as f:
    f.write(';  LST file generated by vantoListExporter - v.2.0 \r\n;Address Opcode \tASM\r\n')
    written, address, r = 0, 0, 0
    tail = 20000 * 40 + 65000 * 50
    while written < target - tail:
        block = [routines[r % 20000] + ':\r\n', ';%s.vpas,%d :: \t\tbegin\r\n' % (units[r % 2000], r)]
        for _ in range(50):
            block.append('0x%06X\t0x%04X      \tMOVWF      R%d\r\n' % (address, rng.randrange(65536), rng.randrange(16)))
            address += 2
        text = ''.join(block)
        f.write(text)
        written += len(text)
        r += 1
    f.write('//** Routines locations **\r\n//ADDRESS    SIZE    PROCEDURE\r\n//------\r\n')
    for i, name in enumerate(routines):
        f.write('0x%06X      [%d]    %s\r\n' % (i * 64, 64, name))
    f.write('//** Variables locations **\r\n//ADDRESS    SIZE    VARIABLE\r\n//------\r\n')
    for i in range(65000):
        f.write('0x%04X      [%d]    %s_v%d\r\n' % ((i * 3) % 0x10000, 1 + i % 4, routines[i % 20000], i))

# The same size in a single line, and in bytes of every value.
project('OneLine')
with open(os.path.join(folder, 'OneLine.lst'), 'wb') as f:
    chunk = b'x' * (1024 * 1024)
    for _ in range(size_mb):
        f.write(chunk)
project('Binary')
with open(os.path.join(folder, 'Binary.lst'), 'wb') as f:
    for _ in range(size_mb):
        f.write(rng.randbytes(1024 * 1024))
EOF

echo "== generated listings of $size_mb MB, under --as=$address_space"
printf '%-10s %10s %6s %10s %12s %8s\n' listing "size MB" exit "seconds" "peak MB" "peak/size"
for name in Big OneLine Binary; do
  listing="$scratch/$name.lst"
  bytes=$(stat -c %s "$listing")
  set +e
  /usr/bin/time -q -f '%e %M' -o "$scratch/time" prlimit --as=$address_space "$report" "$scratch/$name.vpxpi" \
    >"$scratch/out" 2>"$scratch/err"
  code=$?
  set -e
  read -r seconds peak_kb <"$scratch/time"
  awk -v n="$name" -v b="$bytes" -v c="$code" -v s="$seconds" -v p="$peak_kb" \
    'BEGIN { printf "%-10s %10.1f %6d %10.2f %12.1f %8.2f\n", n, b/1048576, c, s, p/1024, p*1024/b }'
  if [[ $code -ne 0 ]]; then echo "  message: $(head -c 300 "$scratch/err")"; fi
  expected=1
  [[ $name == Big ]] && expected=0
  if [[ $code -ne $expected ]]; then echo "  FAILED: exit $code, expected $expected"; failures=$((failures + 1)); fi
  if [[ $name != Big ]] && ! grep -qF "is not a compiler listing" "$scratch/err"; then
    echo "  FAILED: no message that it is no listing"; failures=$((failures + 1))
  fi
  if [[ $name == Big ]]; then
    # A reader that stops early: some 7 MB of report into a pipe that head closes after 100 bytes.
    set +e
    (set -o pipefail; "$report" --unit All__ "$scratch/$name.vpxpi" 2>"$scratch/err" | head -c 100 >/dev/null)
    code=$?
    set -e
    printf '%-10s %10s %6d  %s\n' "| head" "" $code "$(head -n 1 "$scratch/err")"
    if [[ $code -ne 0 || -s $scratch/err ]]; then echo "  FAILED: a reader that stops early is no error"; failures=$((failures + 1)); fi
  fi
  rm -f "$listing"
done

if [[ $failures -ne 0 ]]; then
  echo "hostile-large: $failures failures"
  exit 1
fi
echo "hostile-large: every hostile file ended as it should"
