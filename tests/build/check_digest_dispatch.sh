#!/usr/bin/env bash
# Where the xxHash library the build links has the x86-64 entry point that
# picks SSE2, AVX2 or AVX-512 at run time, the program hashes through it.
#   check_digest_dispatch.sh PROGRAM XXHASH_LIBRARY
set -euo pipefail
# (grep reads the whole listing: a grep -q that leaves early would end nm
# with SIGPIPE, which pipefail counts as a failure)
program=$1 library=$2
if ! nm -D --defined-only "$library" 2> /dev/null | grep -w XXH3_128bits_dispatch > /dev/null; then
  echo "$library has no run-time dispatch: the program calls XXH3_128bits"
  exit 0
fi
nm -D --undefined-only "$program" | grep -w XXH3_128bits_dispatch > /dev/null ||
  { echo "FAIL: $library has XXH3_128bits_dispatch, and $program does not call it"; exit 1; }
echo "the program hashes through XXH3_128bits_dispatch of $library"
