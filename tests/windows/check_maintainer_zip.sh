#!/usr/bin/env bash
# The maintainer's ZIP for Windows as a maintainer meets it, under Wine:
# it holds sumcheck-manifest.exe, sumcheck.exe, MAINTAIN.TXT and
# LICENSE.txt (the text as CR LF); unpacked into a folder of its own, with
# no build tree, its tool stamps its program for a release in folders with
# MAINTAIN.TXT's one command; the verifier passes the release, keeps the
# program's version resource, and differs from the program only by what
# follows it.
#   check_maintainer_zip.sh BUILD_DIR WINE_RUN VERSION_INFO
set -euo pipefail
build=$1 wine_run=$2 version_info=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wine() { "$wine_run" "$@"; }
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }

cmake --build "$build" --target maintainer_zip > "$work/build.log" 2>&1 || { cat "$work/build.log"; fail "maintainer_zip"; }
zip=$(ls "$build"/sumcheck-maintainer-*-windows-x64.zip)
mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$zip")
[ "$(cd "$work/unzipped" && ls | tr '\n' ' ')" = "LICENSE.txt MAINTAIN.TXT sumcheck-manifest.exe sumcheck.exe " ] ||
  fail "the ZIP holds: $(ls "$work/unzipped")"
for text in MAINTAIN.TXT LICENSE.txt; do
  [ "$(grep -c $'\r$' "$work/unzipped/$text")" = "$(wc -l < "$work/unzipped/$text")" ] || fail "$text is not CR LF"
done

release=$work/release
mkdir -p "$release/Docs/en" "$release/data"
printf 'read me\r\n' > "$release/Docs/en/README.TXT"
head -c 3000 /dev/urandom > "$release/data/Tides.bin"
printf 'notes\r\n' > "$release/notes.txt"
# MAINTAIN.TXT's command, in the ZIP's folder.
grep -qxF '  sumcheck-manifest --stamp sumcheck.exe C:\release -o C:\release\SUMCHECK.EXE'$'\r' \
  "$work/unzipped/MAINTAIN.TXT" || fail "MAINTAIN.TXT has no one command"
(cd "$work/unzipped" && wine sumcheck-manifest.exe --stamp sumcheck.exe "$(windows_path "$release")" \
  -o "$(windows_path "$release/SUMCHECK.EXE")") || fail "the ZIP's tool did not stamp the ZIP's program"
out=$(cd "$release" && wine SUMCHECK.EXE < /dev/null | tr -d '\r')
grep -q '^The file:  1 Docs/en/README.TXT was found $' <<< "$out" && grep -q '^All files passed $' <<< "$out" &&
  ! grep -q 'SUMCHECK.EXE' <<< "$out" || fail "the verifier: $out"
size=$(stat -c %s "$work/unzipped/sumcheck.exe")
cmp -s -n "$size" "$work/unzipped/sumcheck.exe" "$release/SUMCHECK.EXE" || fail "the verifier's program bytes differ"
wine "$version_info" "$(windows_path "$work/unzipped/sumcheck.exe")" > "$work/version-before"
wine "$version_info" "$(windows_path "$release/SUMCHECK.EXE")" > "$work/version-after"
grep -q 'FileVersion' "$work/version-before" || fail "no version resource: $(cat "$work/version-before")"
cmp -s "$work/version-before" "$work/version-after" || fail "the version resource changed: $(cat "$work/version-after")"
echo "$(basename "$zip"): tool, program, MAINTAIN.TXT, LICENSE.txt; stamped a release from the unpacked ZIP"
