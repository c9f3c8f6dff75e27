#!/usr/bin/env bash
# The Windows packages: the ZIP holds sumcheck.exe and the README and the
# licence as CR LF text; the installer installs silently under Wine, the
# installed program verifies a copy of the distribution, and the
# uninstaller removes it again.
#   check_windows_package.sh BUILD_DIR SOURCE_DIR WINE_RUN
set -euo pipefail
build=$1 source=$2 wine_run=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -C Release -B "$work/packages" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
zip=$(ls "$work"/packages/sumcheck-*-windows-x64.zip)
installer=$(ls "$work"/packages/sumcheck-*-windows-x64.exe)

mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$zip")
[ "$(cd "$work/unzipped" && ls | sort | tr '\n' ' ')" = "LICENSE.txt README.txt sumcheck.exe " ] ||
  fail "the ZIP holds: $(ls "$work/unzipped")"
for text in README.txt LICENSE.txt; do
  lf=$(tr -cd '\n' < "$work/unzipped/$text" | wc -c)
  crlf=$(grep -c $'\r$' "$work/unzipped/$text" || true)
  [ "$lf" -gt 0 ] && [ "$lf" = "$crlf" ] || fail "$text: $lf lines, $crlf of them ended by CR LF"
done
cmp -s <(tr -d '\r' < "$work/unzipped/LICENSE.txt") "$source/LICENSE" || fail "LICENSE.txt is not the licence"
objdump -p "$work/unzipped/sumcheck.exe" | awk '/DLL Name/ {print toupper($3)}' | sort > "$work/dlls"
[ "$(tr '\n' ' ' < "$work/dlls")" = "KERNEL32.DLL MSVCRT.DLL WINSPOOL.DRV " ] ||
  fail "sumcheck.exe needs: $(cat "$work/dlls")"

# Installed silently into a folder of its own, run from there, removed.
target='C:\sumcheck-package-test'
"$wine_run" "$installer" /S "/D=$target"
prefix_drive=$(dirname "$(readlink -f "$("$wine_run" --prefix)/dosdevices/c:")")/drive_c
installed="$prefix_drive/sumcheck-package-test"
[ -f "$installed/sumcheck.exe" ] || fail "no sumcheck.exe in $installed"
[ -f "$installed/README.txt" ] && [ -f "$installed/LICENSE.txt" ] || fail "no README or licence installed"
cp -r "$source/distribution" "$work/dist"
(cd "$work/dist" && "$wine_run" "$installed/sumcheck.exe" < /dev/null > "$work/run.txt") || fail "the installed program"
grep -q $'^All files passed \r$' "$work/run.txt" || { cat "$work/run.txt"; fail "the installed program's verdict"; }
[ -f "$installed/Uninstall.exe" ] || fail "no uninstaller"
"$wine_run" "$installed/Uninstall.exe" /S
for _ in $(seq 50); do [ -e "$installed/sumcheck.exe" ] || break; sleep 0.1; done
[ ! -e "$installed/sumcheck.exe" ] || fail "the uninstaller left sumcheck.exe"
echo "windows packages: ZIP and installer as they should be"
