#!/usr/bin/env bash
# The whole-run benchmark: sumcheck over 21 page-cached random files of
# 16 MiB under the manifest's names, timed in alternating rounds against a
# bare read loop, `sum -s`, `cksum` and (when installed) b3sum over the same
# files; then the same run in a real terminal (tmux) against the pipe run;
# then the cost of a 1 GiB file against a 16 MiB one, and peak memory.
#
#   bench/whole_run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-15}
sumcheck=$build/sumcheck
timer=$build/bench/bench_timer
read_loop=$build/bench/read_loop

work=$(mktemp -d /tmp/sumcheck-bench-XXXXXX)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/data"
mapfile -t names < <(grep -o '{"[^"]*",' "$top/src/manifest/manifest.cpp" | sed 's/{"\(.*\)",/\1/')
for n in "${names[@]}"; do head -c 16777216 /dev/urandom > "$work/data/$n"; done
cat "$work/data"/* > /dev/null  # into the page cache
files=("${names[@]/#/$work/data/}")

# median of the first column of a file
median() { sort -n "$1" | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
peak() { sort -n -k2 "$1" | tail -1 | awk '{print $2}'; }

declare -A cmd
cmd[sumcheck]="cd $work/data && $timer -- $sumcheck"
cmd[read_loop]="$timer -- $read_loop ${files[*]}"
cmd[sum_s]="$timer -- sum -s ${files[*]}"
cmd[cksum]="$timer -- cksum ${files[*]}"
order=(sumcheck read_loop sum_s cksum)
if command -v b3sum > /dev/null; then
  cmd[b3sum]="$timer -- b3sum ${files[*]}"
  order+=(b3sum)
fi

echo "21 files of 16 MiB (336 MiB), page-cached; $rounds alternating rounds; $(nproc) cores"
for ((r = 0; r < rounds; r++)); do
  for c in "${order[@]}"; do
    (eval "${cmd[$c]}") 2>> "$work/$c.times" > /dev/null || true
  done
done
base=$(median "$work/read_loop.times")
printf '%-10s %10s %10s %12s\n' run "median ms" "x read" "peak KiB"
for c in "${order[@]}"; do
  m=$(median "$work/$c.times")
  printf '%-10s %10.2f %10.3f %12s\n' "$c" "$m" "$(echo "$m / $base" | bc -l)" "$(peak "$work/$c.times")"
done

# The same run in a real 80x25 terminal, alternating with the pipe run there.
tmux -S "$work/tmux" -f /dev/null new-session -d -x 80 -y 25 \
  "cd $work/data && for r in \$(seq $rounds); do $timer --stdout tty -- $sumcheck 2>> $work/terminal.times; $timer -- $sumcheck 2>> $work/pipe.times; done; touch $work/terminal.done; sleep 60"
for ((i = 0; i < 600; i++)); do [ -e "$work/terminal.done" ] && break; sleep 0.1; done
t=$(median "$work/terminal.times")
p=$(median "$work/pipe.times")
printf 'terminal   %10.2f ms, pipe %.2f ms in the same session: %.3f x\n' "$t" "$p" "$(echo "$t / $p" | bc -l)"

# Cost per byte: one 1 GiB file against one of 16 MiB (all other entries
# missing), less the run with no file at all.
mkdir "$work/one" "$work/big" "$work/none"
head -c 16777216 /dev/urandom > "$work/one/${names[0]}"
head -c 1073741824 /dev/urandom > "$work/big/${names[0]}"
cat "$work/big/${names[0]}" > /dev/null
for ((r = 0; r < rounds; r++)); do
  for d in none one big; do (cd "$work/$d" && "$timer" -- "$sumcheck" 2>> "$work/$d.times" > /dev/null) || true; done
done
n0=$(median "$work/none.times"); n1=$(median "$work/one.times"); nb=$(median "$work/big.times")
printf '1 GiB file %.2f ms, 16 MiB %.2f ms, none %.2f ms: the 1 GiB file costs %.1f x the 16 MiB one; peak %s KiB\n' \
  "$nb" "$n1" "$n0" "$(echo "($nb - $n0) / ($n1 - $n0)" | bc -l)" "$(peak "$work/big.times")"
