#!/usr/bin/env bash
# make install PREFIX=...: the program and the maintainer's tool, gzipped
# man pages that man reads without a warning, README and licence; the
# installed program runs, and the installed tool stamps it for a release,
# with no build tree.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
for f in bin/sumcheck bin/sumcheck-manifest share/man/man1/sumcheck.1.gz share/man/man1/sumcheck-manifest.1.gz \
  share/doc/sumcheck/README.md share/doc/sumcheck/LICENSE; do
  [ -f "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
for page in sumcheck:SUMCHECK_PRINTER sumcheck-manifest:--access-word-file; do
  manual=$prefix/share/man/man1/${page%%:*}.1.gz
  warnings=$(man --warnings -l "$manual" 2>&1 > /dev/null)
  [ -z "$warnings" ] || { echo "man page warnings ($manual): $warnings"; exit 1; }
  MANWIDTH=80 man -l "$manual" 2> /dev/null | grep -e "${page#*:}" > /dev/null || { echo "man page unreadable: $manual"; exit 1; }
done
out=$(cd "$source/distribution" && "$prefix/bin/sumcheck" < /dev/null)
grep -q "^All files passed $" <<< "$out" || { echo "the installed program did not pass the distribution"; exit 1; }
# The README's one command, from the prefix alone, in a folder of its own.
release=$prefix/release
mkdir -p "$release/docs/en"
echo "read me" > "$release/docs/en/README.TXT"
echo "notes" > "$release/Notes.txt"
(cd "$prefix" && env -i PATH=/usr/bin:/bin "$prefix/bin/sumcheck-manifest" --stamp "$prefix/bin/sumcheck" "$release" \
  -o "$release/sumcheck") || { echo "the installed tool did not stamp the installed program"; exit 1; }
out=$(cd "$release" && ./sumcheck < /dev/null)
grep -q "^The file:  1 Notes.txt was found $" <<< "$out" && grep -q "^All files passed $" <<< "$out" ||
  { echo "the stamped program: $out"; exit 1; }
echo "installed into a temp prefix: program, tool, man pages (gzipped, no warnings), README, LICENSE; stamped a release"
