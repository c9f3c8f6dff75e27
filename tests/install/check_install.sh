#!/usr/bin/env bash
# make install PREFIX=...: the binary, a gzipped man page that man reads
# without a warning, README and licence; the installed program runs.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
for f in bin/sumcheck share/man/man1/sumcheck.1.gz share/doc/sumcheck/README.md share/doc/sumcheck/LICENSE; do
  [ -f "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
manual=$prefix/share/man/man1/sumcheck.1.gz
warnings=$(man --warnings -l "$manual" 2>&1 > /dev/null)
[ -z "$warnings" ] || { echo "man page warnings: $warnings"; exit 1; }
MANWIDTH=80 man -l "$manual" 2> /dev/null | grep "SUMCHECK_PRINTER" > /dev/null || { echo "man page unreadable"; exit 1; }
out=$(cd "$source/distribution" && "$prefix/bin/sumcheck" < /dev/null)
grep -q "^All files passed $" <<< "$out" || { echo "the installed program did not pass the distribution"; exit 1; }
echo "installed into a temp prefix: binary, man page (gzipped, no warnings), README, LICENSE"
