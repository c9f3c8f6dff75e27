#!/usr/bin/env bash
# The whole-run benchmark: sumcheck over 21 page-cached random files of
# 16 MiB under the manifest's names, timed in alternating rounds against
# its yardsticks over the same files: the parallel pread loop with as many
# threads as the engine reads with (the copy limit), the same loop hashing
# each block with XXH3-128 as the engine does (the copy-and-digest floor;
# at the engine's threads and, on every core, at one per core), a
# one-thread read loop, `xxh128sum`, `sum -s` and (when installed)
# multi-threaded b3sum. Once on every core, then under `taskset -c 0,1`
# and `taskset -c 0`; then from a cold cache over 21 files of 64 MiB (each
# evicted before every run) against the one-thread read loop, the pread
# loops and `xxh128sum`; then the same run in a real terminal (tmux)
# against the pipe run; then the sample distribution against
# `sha256sum -c`; then the cost of a 1 GiB file against a 16 MiB one, and
# peak memory. Each table shows the load average before and after.
#
#   bench/whole_run.sh [BUILD_DIR (build-bench)] [ROUNDS] [COLD_ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build-bench}" && pwd)
rounds=${2:-15}
cold_rounds=${3:-5}
sumcheck=$build/sumcheck
timer=$build/bench/bench_timer
read_loop=$build/bench/read_loop
pread_loop=$build/bench/pread_loop

work=$(mktemp -d /tmp/sumcheck-bench-XXXXXX)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
# The manifest's names, from the rows the maintainer's tool computes for the
# sample distribution.
rows=$("$build/sumcheck-manifest" "$top/distribution")
mapfile -t names < <(sed -n 's/^    {"\([^"]*\)",.*/\1/p' <<< "$rows")
[ "${#names[@]}" -gt 0 ]
# make_files DIR MIB: the 21 files of MIB MiB each under the manifest's names.
make_files() {
  mkdir "$1"
  for n in "${names[@]}"; do head -c $(($2 * 1048576)) /dev/urandom > "$1/$n"; done
}
make_files "$work/data" 16
sync
cat "$work/data"/* > /dev/null  # into the page cache

div() { awk -v a="$1" -v b="$2" 'BEGIN {print a / b}'; }
# median and best of the first column of a file
median() { sort -n "$1" | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
best() { sort -n "$1" | head -1 | awk '{print $1}'; }
peak() { sort -n -k2 "$1" | tail -1 | awk '{print $2}'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
# Drops the files from the page cache (posix_fadvise POSIX_FADV_DONTNEED).
evict() { for f in "$@"; do dd if="$f" iflag=nocache count=0 status=none; done; }

# table NAME DATA COLD PIN...: alternating rounds of sumcheck and its
# yardsticks over the files in DATA, each run pinned with PIN (a taskset
# command, or nothing); COLD=1 evicts the files before every run.
table() {
  local name=$1 data=$2 cold=$3
  shift 3
  local pin=("$@") n=$rounds
  [ "$cold" = 1 ] && n=$cold_rounds
  local files=("${names[@]/#/$data/}")
  local threads cores
  threads=$("${pin[@]}" "$pread_loop" --print-threads)
  cores=$("${pin[@]}" nproc)
  local -A cmd
  cmd[sumcheck]="cd $data && ${pin[*]} $timer -- $sumcheck"
  cmd[pread_loop]="${pin[*]} $timer -- $pread_loop ${files[*]}"
  cmd[pread_digest]="${pin[*]} $timer -- $pread_loop --digest ${files[*]}"
  local order=(sumcheck pread_loop pread_digest)
  if [ "$cores" != "$threads" ]; then
    cmd[pread_digest_$cores]="${pin[*]} $timer -- $pread_loop --threads $cores --digest ${files[*]}"
    order+=("pread_digest_$cores")
  fi
  cmd[read_loop]="${pin[*]} $timer -- $read_loop ${files[*]}"
  order+=(read_loop)
  if command -v xxh128sum > /dev/null; then
    cmd[xxh128sum]="${pin[*]} $timer -- xxh128sum -q ${files[*]}"
    order+=(xxh128sum)
  fi
  if [ "$cold" != 1 ]; then
    cmd[sum_s]="${pin[*]} $timer -- sum -s ${files[*]}"
    order+=(sum_s)
    if command -v b3sum > /dev/null; then
      cmd[b3sum]="${pin[*]} $timer -- b3sum ${files[*]}"
      order+=(b3sum)
    fi
  fi
  local dir=$work/$name
  mkdir -p "$dir"
  echo
  echo "$name: ${pin[*]:-every core}; the engine and the pread loops read with $threads threads; $n alternating rounds; load $(load)"
  for ((r = 0; r < n; r++)); do
    for c in "${order[@]}"; do
      [ "$cold" = 1 ] && evict "${files[@]}"
      (eval "${cmd[$c]}") 2>> "$dir/$c.times" > /dev/null || true
    done
  done
  local m b s sb
  s=$(median "$dir/sumcheck.times")
  sb=$(best "$dir/sumcheck.times")
  printf '  %-15s %10s %10s %14s %12s %10s\n' run "median ms" "best ms" "sumcheck / it" "(of bests)" "peak KiB"
  for c in "${order[@]}"; do
    m=$(median "$dir/$c.times")
    b=$(best "$dir/$c.times")
    printf '  %-15s %10.2f %10.2f %14.3f %12.3f %10s\n' "$c" "$m" "$b" "$(div "$s" "$m")" "$(div "$sb" "$b")" \
      "$(peak "$dir/$c.times")"
  done
  echo "  load after: $(load)"
}

# TABLES (environment): which tables to run, of hot, hot-2-cores,
# hot-1-core, cold and rest (the terminal, the sample and the costs per
# byte); all by default.
only=${TABLES:-hot hot-2-cores hot-1-core cold rest}
want() { [[ " $only " == *" $1 "* ]]; }
echo "21 files of 16 MiB (336 MiB) page-cached, 21 of 64 MiB (1344 MiB) cold; $(nproc) cores"
if want hot; then table hot "$work/data" 0; fi
if want hot-2-cores && [ "$(nproc)" -ge 2 ]; then table hot-2-cores "$work/data" 0 taskset -c 0,1; fi
if want hot-1-core; then table hot-1-core "$work/data" 0 taskset -c 0; fi
if want cold; then
  make_files "$work/cold" 64
  sync
  table cold "$work/cold" 1
  rm -rf "$work/cold"
fi
want rest || exit 0

# The same run in a real 80x25 terminal, alternating with the pipe run there.
tmux -S "$work/tmux" -f /dev/null new-session -d -x 80 -y 25 \
  "cd $work/data && for r in \$(seq $rounds); do $timer --stdout tty -- $sumcheck 2>> $work/terminal.times; $timer -- $sumcheck 2>> $work/pipe.times; done; touch $work/terminal.done; sleep 60"
for ((i = 0; i < 600; i++)); do [ -e "$work/terminal.done" ] && break; sleep 0.1; done
t=$(median "$work/terminal.times")
p=$(median "$work/pipe.times")
echo
printf 'terminal   %10.2f ms, pipe %.2f ms in the same session: %.3f x\n' "$t" "$p" "$(div "$t" "$p")"

# The sample distribution itself, against sha256sum -c over its files.
cp -r "$top/distribution" "$work/sample"
(cd "$work/sample" && sha256sum -- "${names[@]}" > "$work/sample.sha256")
for ((r = 0; r < rounds; r++)); do
  (cd "$work/sample" && "$timer" -- "$sumcheck" 2>> "$work/sample.times" > /dev/null) || true
  (cd "$work/sample" && "$timer" -- sha256sum --quiet -c "$work/sample.sha256" 2>> "$work/sha256.times" > /dev/null) ||
    true
done
printf 'sample distribution: sumcheck %.2f ms (best %.2f), sha256sum -c %.2f ms (best %.2f)\n' \
  "$(median "$work/sample.times")" "$(best "$work/sample.times")" "$(median "$work/sha256.times")" \
  "$(best "$work/sha256.times")"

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
