#!/usr/bin/env bash
# A stamped verifier over a release of 10,000 small files in nested
# folders (0 to 4 KiB each, page-cached), timed in alternating rounds
# against `xxh128sum -c` and `b3sum --check` (when installed) over the same
# files with their own check files. The verifier reads each file twice
# over (its presence test, then its read), sums and hashes every byte and
# writes its lines to /dev/null; the others hash and compare.
#
#   bench/stamped_release.sh [BUILD_DIR (build)] [ROUNDS (11)] [FILES (10000)]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-11}
count=${3:-10000}
work=$(mktemp -d /tmp/sumcheck-stamped-XXXXXX)
trap 'rm -rf "$work"' EXIT
release=$work/release

# The release: folders two deep, names of both cases, sizes from 0 to 4 KiB.
awk -v n="$count" -v root="$release" 'BEGIN {
  srand(7)
  for (i = 0; i < n; i++) {
    dir = sprintf("%s/%s%02d/%s%d", root, (i % 2 ? "Part" : "part"), i % 40, (i % 3 ? "Sub" : "sub"), i % 9)
    printf "%s %s/%s%05d.%s %d\n", dir, dir, (i % 2 ? "File" : "file"), i, (i % 5 ? "dat" : "TXT"), int(rand() * 4097)
  }
}' > "$work/plan"
cut -d' ' -f1 "$work/plan" | sort -u | xargs mkdir -p
head -c 50000000 /dev/urandom > "$work/random"
while read -r _ file size; do
  head -c "$size" "$work/random" > "$file"
done < "$work/plan"
rm "$work/random"

"$build/sumcheck-manifest" --stamp "$build/sumcheck" "$release" -o "$work/verifier"
(cd "$release" && find . -type f -printf '%P\n' | LC_ALL=C sort > "$work/names")
(cd "$release" && xargs -d '\n' xxh128sum < "$work/names" > "$work/sums.xxh" 2> "$work/xxh.err")
have_b3=0
if command -v b3sum > /dev/null; then
  (cd "$release" && xargs -d '\n' b3sum < "$work/names" > "$work/sums.b3")
  have_b3=1
fi
cat $(cut -d' ' -f2 "$work/plan") > /dev/null  # into the page cache

declare -A cmd
cmd[sumcheck]="$work/verifier < /dev/null > /dev/null"
order=(sumcheck)
if command -v xxh128sum > /dev/null; then
  cmd[xxh128sum]="xxh128sum -c --quiet $work/sums.xxh > /dev/null 2> $work/xxh.err"  # its progress goes to stderr
  order+=(xxh128sum)
fi
if [ "$have_b3" = 1 ]; then
  cmd[b3sum]="b3sum --check --quiet $work/sums.b3 > /dev/null"
  order+=(b3sum)
fi
# The verifier passes (its last lines), or the figures mean nothing.
(cd "$release" && "$work/verifier" < /dev/null | grep -q '^All files passed $')

for ((r = 0; r < rounds; r++)); do
  for name in "${order[@]}"; do
    start=$(date +%s%N)
    (cd "$release" && eval "${cmd[$name]}")
    end=$(date +%s%N)
    echo $(((end - start) / 1000)) >> "$work/$name.times"
  done
done

median() { sort -n "$1" | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
best() { sort -n "$1" | head -1; }
bytes=$(awk '{s += $3} END {print s}' "$work/plan")
printf '%d files, %d bytes in all, page-cached; %d rounds; load %s\n' "$count" "$bytes" "$rounds" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s %12s %12s\n' command "median ms" "best ms"
for name in "${order[@]}"; do
  printf '%-12s %12.1f %12.1f\n' "$name" "$(awk -v t="$(median "$work/$name.times")" 'BEGIN {print t / 1000}')" \
    "$(awk -v t="$(best "$work/$name.times")" 'BEGIN {print t / 1000}')"
done
