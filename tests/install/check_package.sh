#!/usr/bin/env bash
# make package: a .deb named sumcheck_<version>_<arch>.deb that holds the
# program and the maintainer's tool, their gzipped man pages, README, Debian's copyright and changelog;
# depends on the terminfo library; that lintian passes without an error, a
# warning or an info; built hardened; one version throughout; would install
# with apt, and runs when unpacked (under EMULATOR, a command that runs a
# program of another processor, for a cross build's package).
#   check_package.sh BUILD_DIR SOURCE_DIR [EMULATOR]
set -euo pipefail
build=$1 source=$2
run=("${@:3}")
command -v lintian > /dev/null || { echo "lintian is missing (.ci/install-deps test installs it)"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/sumcheck_*_*.deb)
[[ $(basename "$deb") =~ ^sumcheck_[0-9]+\.[0-9]+\.[0-9]+_[a-z0-9]+\.deb$ ]] || { echo "bad name: $deb"; exit 1; }
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/sumcheck ./usr/bin/sumcheck-manifest ./usr/share/man/man1/sumcheck.1.gz \
  ./usr/share/man/man1/sumcheck-manifest.1.gz ./usr/share/doc/sumcheck/README.md \
  ./usr/share/doc/sumcheck/copyright ./usr/share/doc/sumcheck/changelog.gz; do
  grep -q " $f\$" <<< "$contents" || { echo "not in the package: $f"; echo "$contents"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libtinfo6" <<< "$depends" || { echo "no dependency on the terminfo library: $depends"; exit 1; }

# Every tag lintian shows by default, infos included, fails the test.
lintian --fail-on error,warning,info --display-info "$deb" > "$out/lintian.log" 2>&1 ||
  { echo "lintian:"; cat "$out/lintian.log"; exit 1; }
if grep -E '^[EWI]: ' "$out/lintian.log"; then exit 1; fi

dpkg-deb -x "$deb" "$out/root"
program=$out/root/usr/bin/sumcheck
# lintian checks PIE, RELRO, BIND_NOW and fortify; the stack protector here.
symbols=$(readelf -W --dyn-syms "$program")
grep -q ' __stack_chk_fail@' <<< "$symbols" || { echo "built without the stack protector"; exit 1; }

version=$(dpkg-deb -f "$deb" Version)
gzip -dc "$out/root/usr/share/doc/sumcheck/changelog.gz" > "$out/changelog"
changelog=$(dpkg-parsechangelog -l "$out/changelog" -S Version)
manual=$(gzip -dc "$out/root/usr/share/man/man1/sumcheck.1.gz" | sed -n 's/^\.TH .*"sumcheck \([^"]*\)".*/\1/p')
said=$("${run[@]}" "$program" --version)
[ "$changelog" = "$version" ] && [ "$manual" = "$version" ] && [ "$said" = "sumcheck $version" ] ||
  { echo "versions differ: package $version, changelog $changelog, man page $manual, program: $said"; exit 1; }

if command -v apt-get > /dev/null; then
  apt-get -o DPkg::Lock::Timeout=600 install --simulate --no-install-recommends "$deb" 2>&1 |
    grep -Eq "^Inst sumcheck(:[a-z0-9]+)? " || { apt-get -o DPkg::Lock::Timeout=600 install --simulate "$deb"; exit 1; }
fi
result=$(cd "$source/distribution" && "${run[@]}" "$program" < /dev/null)
grep -q "^All files passed $" <<< "$result" || { echo "the packaged program did not pass the distribution"; exit 1; }
# The packaged, stripped program stamped by the packaged tool.
mkdir -p "$out/release/Docs"
echo "guide" > "$out/release/Docs/Guide.txt"
"${run[@]}" "$out/root/usr/bin/sumcheck-manifest" --stamp "$program" "$out/release" -o "$out/release/verifier" ||
  { echo "the packaged tool did not stamp the packaged program"; exit 1; }
result=$(cd "$out/release" && "${run[@]}" ./verifier < /dev/null)
grep -q "^All files passed $" <<< "$result" || { echo "the stamped packaged program: $result"; exit 1; }
echo "$(basename "$deb"): program, man page, docs, copyright, changelog; lintian clean; hardened; Depends: $depends"
