#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The limits of the comparer's scan, side by side in one run: 8 threads memcmp two equal
# buffers already in memory (no reading at all), and a pair in the page cache read with pread
# (as the comparer reads) against through mmap, at 1 and 8 threads, on two kinds of cached
# files: re-read ones (dropped, then read back: the cache holds them in the large folios
# read-ahead makes) and freshly written ones (written anew before each run). Runs interleave,
# and each program times its comparison alone. Prints medians and mmap / pread.
#
#   bench/fcompare_mmap_vs_pread.sh [BUILD [RUNS [SIZE]]]   (default build/release, 5, 1G)
set -euo pipefail
cd "$(dirname "$0")/.."
limits=$(realpath "${1:-build/release}")/bin/fcompare_limits
runs=${2:-5}
size=${3:-1G}
disk=$(mktemp -d "${TMPDIR:-/var/tmp}/fcompare-limits.XXXXXX")
trap 'rm -rf "$disk"' EXIT
cd "$disk"
head -c "$size" /dev/urandom > source

# Milliseconds of one run.
timed() { "$limits" "$@" | cut -d' ' -f1; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
drop() { /usr/bin/python3 -c 'import os, sys
for name in sys.argv[1:]:
    fd = os.open(name, os.O_RDONLY); os.fsync(fd); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED); os.close(fd)' "$@"; }
# Dropped, then read back: what the cache holds after a first comparison.
reread() { drop a b; cat a b > /dev/null; }
# Written anew: what the cache holds right after a copy.
fresh() { rm -f a b; cat source > a; cat source > b; }

cp source a
cp source b
declare -A ms
for run in $(seq "$runs"); do
  ms[memory]+="$(timed memory "$size" 8) "
  for kind in reread fresh; do
    for threads in 1 8; do
      for how in pread mmap; do
        "$kind"
        ms[$kind.$threads.$how]+="$(timed "$how" a b "$threads") "
      done
    done
  done
done

of() { tr ' ' '\n' <<< "${ms[$1]}" | grep . | median; }
echo "$runs runs, medians, $size per file; $(nproc) processors"
echo "memcmp of two buffers in memory, 8 threads: $(of memory) ms"
printf '| cached pair | threads | pread ms | mmap ms | mmap / pread |\n|---|---|---|---|---|\n'
for kind in reread fresh; do
  for threads in 1 8; do
    pread=$(of "$kind.$threads.pread")
    mmap=$(of "$kind.$threads.mmap")
    printf '| %s | %s | %s | %s | %.2f |\n' "$kind" "$threads" "$pread" "$mmap" \
      "$(awk -v a="$mmap" -v b="$pread" 'BEGIN { print a / b }')"
  done
done
