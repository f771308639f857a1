#!/usr/bin/env bash
# The package stage: builds the Debian package with CPack in build/ (configured for /usr) and
# checks it: its files and dependencies, the desktop entry, the project file types, the manual
# pages, the programs run from the unpacked package, and lintian. Set KAVREL_SKIP_PACKAGE=1 to
# leave it out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [[ "${KAVREL_SKIP_PACKAGE:-0}" == 1 ]]; then
  echo "== package stage skipped (KAVREL_SKIP_PACKAGE=1)"
  exit 0
fi
if ! command -v dpkg >/dev/null; then
  echo "== package stage skipped: it needs a Debian machine"
  exit 0
fi

started=$SECONDS
build=$root/build
echo "== Debian package"
bash scripts/install-deps.sh dpkg-dev desktop-file-utils shared-mime-info libxml2-utils lintian man-db
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/kavrel_*.deb
cmake --build "$build" --target package
debs=("$build"/kavrel_*.deb)
deb=${debs[0]}
built=$SECONDS

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  local description=$1
  shift
  if "$@"; then
    echo "ok    $description"
  else
    echo "FAIL  $description"
    failures=$((failures + 1))
  fi
}
same() {  # same EXPECTED ACTUAL: equal, or the difference is shown
  [[ "$1" == "$2" ]] || { diff <(printf '%s\n' "$1") <(printf '%s\n' "$2") | sed 's/^/      /'; return 1; }
}

# The package's files, exactly: the programs, the desktop entry, the types, the icons, the
# manual pages and the documentation Debian asks for.
expected_files=$(sort <<'LIST'
./usr/bin/kavrel
./usr/bin/kavrel-report
./usr/share/applications/kavrel.desktop
./usr/share/doc/kavrel/changelog.Debian.gz
./usr/share/doc/kavrel/copyright
./usr/share/icons/hicolor/128x128/apps/kavrel.png
./usr/share/icons/hicolor/16x16/apps/kavrel.png
./usr/share/icons/hicolor/22x22/apps/kavrel.png
./usr/share/icons/hicolor/24x24/apps/kavrel.png
./usr/share/icons/hicolor/256x256/apps/kavrel.png
./usr/share/icons/hicolor/32x32/apps/kavrel.png
./usr/share/icons/hicolor/48x48/apps/kavrel.png
./usr/share/icons/hicolor/64x64/apps/kavrel.png
./usr/share/icons/hicolor/scalable/apps/kavrel.svg
./usr/share/man/man1/kavrel-report.1.gz
./usr/share/man/man1/kavrel.1.gz
./usr/share/mime/packages/kavrel.xml
LIST
)
contents=$(dpkg-deb --contents "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$contents" | sort)
check "the package holds exactly the expected files" same "$expected_files" "$files"
check "every file belongs to root and no file is writable by others" \
  bash -c '! awk '\''$2 != "root/root" || $1 ~ /^.{8}w/'\'' <<<"$1" | grep -q .' _ "$contents"

depends=$(dpkg-deb --field "$deb" Depends)
echo "      Depends: $depends"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
  check "it depends on $library (found by dpkg-shlibdeps)" \
    grep -qxF "$library" < <(tr ',' '\n' <<<"$depends" | awk '{print $1}')
done

dpkg -x "$deb" "$work/root"
share=$work/root/usr/share
check "desktop-file-validate accepts the desktop entry" desktop-file-validate "$share/applications/kavrel.desktop"
check "the MIME file is well-formed XML" xmllint --noout "$share/mime/packages/kavrel.xml"

# The MIME database built from our file alone: each of the nine extensions gives its own type,
# and the desktop entry opens exactly those types.
mkdir -p "$work/mime/packages"
cp "$share/mime/packages/kavrel.xml" "$work/mime/packages/"
# (With the folder in XDG_DATA_DIRS, so that its only note is not that it is outside the path.)
mime_messages=$(XDG_DATA_DIRS=$work update-mime-database "$work/mime" 2>&1) && mime_status=0 || mime_status=$?
check "update-mime-database accepts the MIME file without a message" \
  test "$mime_status" = 0 -a -z "$mime_messages"
globs=$(awk -F: '!/^#/ {print $3 " " $2}' "$work/mime/globs2" | sort)
extensions=$(for compiler in p c b; do for family in pi ds 32; do echo "*.v${compiler}x$family"; done; done | sort)
check "the nine project extensions, and nothing else, are matched" \
  same "$extensions" "$(cut -d' ' -f1 <<<"$globs")"
check "each extension has a type of its own" test "$(cut -d' ' -f2 <<<"$globs" | sort -u | wc -l)" = 9
check "the desktop entry's MimeType lists exactly these types" \
  same "$(cut -d' ' -f2 <<<"$globs" | sort)" \
       "$(sed -n 's/^MimeType=//p' "$share/applications/kavrel.desktop" | tr ';' '\n' | sed '/^$/d' | sort)"
check "every type has a comment naming its compiler and family" \
  test "$(grep -cE '<comment>Vantorix (Pascal|C|Basic) project for (PIC|dsPIC/PIC24|PIC32)</comment>' \
          "$share/mime/packages/kavrel.xml")" = 9

for page in kavrel kavrel-report; do
  page_messages=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  check "man $page formats without a warning" test -z "$page_messages"
done

# The programs from the unpacked package, with no display.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
bin=$work/root/usr/bin
check "kavrel-report --version from the package" same "kavrel-report $(sed -n 's/^project(Kavrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" "$("$bin/kavrel-report" --version)"
check "kavrel --version from the package, without a display" \
  same "kavrel $(sed -n 's/^project(Kavrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" "$("$bin/kavrel" --version)"
export WINEPREFIX=$root/examples/wineprefix
packaged_units=$("$bin/kavrel-report" --units examples/Blink/Blink.vpxpi) && units_status=0 || units_status=$?
check "the units report of the example from the package exits 0" test "$units_status" = 0
check "it equals the report of the built kavrel-report" \
  same "$("$build/kavrel-report" --units examples/Blink/Blink.vpxpi)" "$packaged_units"
check "it lists the example's units" grep -qw Leds <<<"$packaged_units"
unset WINEPREFIX

# lintian: no error. Its warnings and notes are shown.
lintian_status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1 || lintian_status=$?
sed 's/^/      /' "$work/lintian.txt"
check "lintian finds no error" test "$lintian_status" = 0

echo "== package stage: $(basename "$deb"), built in $((built - started)) s, checked in $((SECONDS - built)) s"
if ((failures > 0)); then
  echo "package stage: $failures check(s) failed"
  exit 1
fi
