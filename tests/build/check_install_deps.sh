#!/usr/bin/env bash
# .ci/install-deps against stub commands, never the machine's packages: with
# dpkg-query and apt-get (stubs that answer from a list and log their
# calls), and on a machine without them, where it looks for the commands,
# headers and libraries themselves.
#   check_install_deps.sh SOURCE_DIR
set -euo pipefail
source=$1
script=$source/.ci/install-deps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
unset CXX  # each case names its own compiler, or none

# A PATH of the machine's commands without the Debian package tools; a case
# removes what it wants missing.
bare() {
  rm -rf "$work/bin"
  mkdir "$work/bin"
  local d
  for d in /usr/local/bin /usr/bin /bin; do
    ln -s "$d"/* "$work/bin/" 2> /dev/null || true  # the first of a name wins
  done
  rm -f "$work/bin/"{dpkg,dpkg-query,apt,apt-get,apt-cache}
}
stub() {  # stub NAME BODY
  printf '#!/bin/sh\n%s\n' "$2" > "$work/bin/$1"
  chmod +x "$work/bin/$1"
}
# run ARGS...: the script under the case's PATH; its status, output and
# errors in $status, $work/out and $work/err.
run() {
  status=0
  env PATH="$work/bin" bash "$script" "$@" > "$work/out" 2> "$work/err" || status=$?
}
expect() {  # expect STATUS MESSAGE
  [ "$status" -eq "$1" ] || fail "$case: exit status $status, not $1; it said: $(cat "$work/out" "$work/err")"
  [ "$(cat "$work/err")" = "$2" ] || fail "$case: it said \"$(cat "$work/err")\", not \"$2\""
  [ ! -s "$work/out" ] || fail "$case: it wrote \"$(cat "$work/out")\""
}

# Debian: dpkg-query says a package is installed unless it is in
# $work/absent; apt-get logs its arguments; id says who runs it.
debian() {  # debian UID ABSENT-PACKAGES...
  bare
  local uid=$1
  shift
  printf '%s\n' "$@" > "$work/absent"
  rm -f "$work/apt.log"
  stub dpkg-query "for p; do :; done; grep -qxF \"\$p\" '$work/absent' || printf 'install ok installed'"
  stub apt-get "echo \"\$*\" >> '$work/apt.log'"
  stub id "echo $uid"
}

case="Debian, every package installed"
debian 0
run build
expect 0 ""
[ ! -e "$work/apt.log" ] || fail "$case: apt-get was called: $(cat "$work/apt.log")"

case="Debian, packages missing, as root"
debian 0 libxxhash-dev tmux
run test
expect 0 ""
[ "$(cat "$work/apt.log")" = "-o DPkg::Lock::Timeout=600 update -q
-o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends libxxhash-dev tmux" ] ||
  fail "$case: apt-get was called as: $(cat "$work/apt.log")"

case="Debian, packages of another architecture missing, as root"
debian 0 libxxhash-dev:arm64 qemu-user-static
stub dpkg "echo \"\$*\" >> '$work/dpkg.log'; [ \"\$1\" != --print-foreign-architectures ] || echo i386"
rm -f "$work/dpkg.log"
run arm64
expect 0 ""
[ "$(cat "$work/dpkg.log")" = "--print-foreign-architectures
--add-architecture arm64" ] || fail "$case: dpkg was called as: $(cat "$work/dpkg.log")"
[ "$(cat "$work/apt.log")" = "-o DPkg::Lock::Timeout=600 update -q
-o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends qemu-user-static libxxhash-dev:arm64" ] ||
  fail "$case: apt-get was called as: $(cat "$work/apt.log")"

case="Debian, packages missing, not root"
debian 1000 libxxhash-dev
run build
expect 1 "missing Debian packages: libxxhash-dev (run as root to install them)"
[ ! -e "$work/apt.log" ] || fail "$case: apt-get was called: $(cat "$work/apt.log")"

case="Debian, --check with a package missing"
debian 0 tmux
run --check test
expect 1 ""
[ ! -e "$work/apt.log" ] || fail "$case: apt-get was called: $(cat "$work/apt.log")"

# Every project script that calls apt passes the lock timeout and never
# turns the lock off.
scripts=("$source/.ci" "$source/Makefile" "$source/tools" "$source/bench" "$source/tests")
grep -rnE '\bapt(-get)? +(-[^ ]+ +)*(install|update|upgrade|remove|purge)\b' "${scripts[@]}" |
  grep -v -e 'DPkg::Lock::Timeout=600' -e '^[^:]*:[0-9]*: *#' > "$work/apt-calls" &&
  fail "apt called without the lock timeout: $(cat "$work/apt-calls")"
grep -rn 'NoLock[i]ng' "${scripts[@]}" > "$work/apt-calls" &&
  fail "apt called with its lock turned off: $(cat "$work/apt-calls")"

# Without dpkg: the sets this machine has installed (so says dpkg) are found
# just as well by looking for what their packages stand for. The other
# cases take a compiler stub: one that finds every header and library
# reads its input as a compiler does (true alone may end before the probe
# is written to it, which then fails on the closed pipe).
for set in build test ci bench windows arm64; do
  bash "$script" --check "$set" || continue
  case="no dpkg, the $set set, which this machine has"
  bare
  run "$set"
  expect 0 ""
done

case="no dpkg, commands missing"
bare
rm -f "$work/bin/"{tmux,lintian}
# A compiler that finds everything; it reads the probe it is given, or the
# script's printf into it could die of SIGPIPE and the probe count as failed.
stub cxx-with-everything "cat > /dev/null"
CXX="$work/bin/cxx-with-everything" run test
expect 1 "this machine lacks what the test set needs, and has no apt-get to install it with:
  the command tmux (Debian's package: tmux)
  the command lintian (Debian's package: lintian)"
CXX="$work/bin/cxx-with-everything" run --check test
expect 1 ""

case="no dpkg, a header and a library missing for \$CXX"
bare
stub cxx-without-xxhash "case \"\$(cat) \$*\" in *xxhash*) exit 1 ;; esac"
CXX="$work/bin/cxx-without-xxhash" run build
expect 1 "this machine lacks what the build set needs, and has no apt-get to install it with:
  the header <xxhash.h> (Debian's package: libxxhash-dev)
  the library -lxxhash (Debian's package: libxxhash-dev)"

case="no dpkg, no C++ compiler"
bare
rm -f "$work/bin/"{c++,g++,clang++}
run build
expect 1 "this machine lacks what the build set needs, and has no apt-get to install it with:
  a C++ compiler (c++, g++ or clang++) (Debian's package: g++)
  (its headers and libraries are looked for once there is a C++ compiler)"

case="no dpkg, \$CXX names no compiler"
bare
CXX=no-such-compiler run --check build
expect 1 ""
CXX=no-such-compiler run build
expect 1 "this machine lacks what the build set needs, and has no apt-get to install it with:
  the C++ compiler no-such-compiler (\$CXX) (Debian's package: g++)
  (its headers and libraries are looked for once there is a C++ compiler)"

echo "install-deps: apt with its lock timeout on Debian; elsewhere what is missing named, nothing when nothing is"
