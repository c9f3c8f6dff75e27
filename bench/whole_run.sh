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

div() { awk -v a="$1" -v b="$2" 'BEGIN {print a / b}'; }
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
  printf '%-10s %10.2f %10.3f %12s\n' "$c" "$m" "$(div "$m" "$base")" "$(peak "$work/$c.times")"
done

# The same run in a real 80x25 terminal, alternating with the pipe run there.
tmux -S "$work/tmux" -f /dev/null new-session -d -x 80 -y 25 \
  "cd $work/data && for r in \$(seq $rounds); do $timer --stdout tty -- $sumcheck 2>> $work/terminal.times; $timer -- $sumcheck 2>> $work/pipe.times; done; touch $work/terminal.done; sleep 60"
for ((i = 0; i < 600; i++)); do [ -e "$work/terminal.done" ] && break; sleep 0.1; done
t=$(median "$work/terminal.times")
p=$(median "$work/pipe.times")
printf 'terminal   %10.2f ms, pipe %.2f ms in the same session: %.3f x\n' "$t" "$p" "$(div "$t" "$p")"

# Cost per byte: one file of 16 MiB, 256 MiB and 1 GiB as entry 1 (all
# other entries missing), less the run with no file at all.
mkdir "$work/none"
sizes=(16 256 1024)
for mib in "${sizes[@]}"; do
  mkdir "$work/m$mib"
  head -c $((mib * 1048576)) /dev/urandom > "$work/m$mib/${names[0]}"
  cat "$work/m$mib/${names[0]}" > /dev/null
done
for ((r = 0; r < rounds; r++)); do
  for d in none "${sizes[@]/#/m}"; do (cd "$work/$d" && "$timer" -- "$sumcheck" 2>> "$work/$d.times" > /dev/null) || true; done
done
n0=$(median "$work/none.times")
printf 'no file: %.2f ms\n' "$n0"
for mib in "${sizes[@]}"; do
  m=$(median "$work/m$mib.times")
  awk -v mib="$mib" -v m="$m" -v n0="$n0" -v peak="$(peak "$work/m$mib.times")" \
    'BEGIN {printf "one file of %5d MiB: %8.2f ms, %.2f ms beyond no file, %.2f ms per GiB; peak %s KiB\n", mib, m, m - n0, (m - n0) * 1024 / mib, peak}'
done
