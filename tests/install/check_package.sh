#!/usr/bin/env bash
# make package: a .deb named sumcheck_<version>_<arch>.deb that holds the
# program, its man page and docs, depends on the terminfo library, would
# install with apt, and runs when unpacked.
#   check_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/sumcheck_*_*.deb)
[[ $(basename "$deb") =~ ^sumcheck_[0-9]+\.[0-9]+\.[0-9]+_[a-z0-9]+\.deb$ ]] || { echo "bad name: $deb"; exit 1; }
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/sumcheck ./usr/share/man/man1/sumcheck.1 ./usr/share/doc/sumcheck/README.md ./usr/share/doc/sumcheck/LICENSE; do
  grep -q " $f\$" <<< "$contents" || { echo "not in the package: $f"; echo "$contents"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libtinfo6" <<< "$depends" || { echo "no dependency on the terminfo library: $depends"; exit 1; }
if command -v apt-get > /dev/null; then
  apt-get install --simulate --no-install-recommends "$deb" 2>&1 | grep -q "^Inst sumcheck " ||
    { apt-get install --simulate "$deb"; exit 1; }
fi
dpkg-deb -x "$deb" "$out/root"
result=$(cd "$source/distribution" && "$out/root/usr/bin/sumcheck" < /dev/null)
grep -q "^All files passed $" <<< "$result" || { echo "the packaged program did not pass the distribution"; exit 1; }
echo "$(basename "$deb"): program, man page, docs; Depends: $depends"
