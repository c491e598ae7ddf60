#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times fcompare against the plain loop (fcompare_plain_loop), the two-file read (cat a b >
# /dev/null) and cmp, side by side in one run, pinned to 1, 2, 4 and 8 processors (taskset):
# an identical pair on the disk, page cache warm and cold; an identical sparse pair (holes with
# a few data extents); a 64 KiB pair that differs in every byte, all
# 65 536 differences answered by keys typed ahead, against `cmp -l` writing to a
# pseudo-terminal; and the comparer alone on 64 GiB and 1 TiB of holes against a 1 MiB pair.
# Prints medians, ratios and peak resident memory. Run by hand on a quiet machine; it needs
# twice SIZE free on the disk, and deletes its files at the end.
#
#   bench/fcompare_side_by_side.sh [BUILD [RUNS [SIZE [CPUS]]]]
#       (default build/release, 5 runs, 1G, "1 2 4 8")
set -euo pipefail
cd "$(dirname "$0")/.."
# The peak memory of each program is measured by /usr/bin/time, which is no part of a minimal
# system.
if [[ ! -x /usr/bin/time ]]; then
  echo "fcompare_side_by_side: needs /usr/bin/time for the peak memory: apt-get install time" >&2
  exit 1
fi
root=$PWD
build=$(realpath "${1:-build/release}")
runs=${2:-5}
size=${3:-1G}
cpus=${4:-1 2 4 8}
disk=$(mktemp -d "${TMPDIR:-/var/tmp}/fcompare-bench.XXXXXX")
trap 'rm -rf "$disk"' EXIT
cd "$disk"

drive() {
  /usr/bin/python3 "$root/bench/fcompare_drive.py" "$build/bin/fcompare" \
    "$build/bin/fcompare_plain_loop" "$runs" "$cpus" "$@"
}

# A sparse pair: 4 GiB of holes with four data extents of 8 MiB, copied without its holes
# filled.
sparse_pair() {
  truncate -s 4G sa
  for at in 0 1000 2000 4088; do
    head -c 8M /dev/urandom | dd of=sa bs=1M seek="$at" conv=notrunc status=none
  done
  cp --sparse=always sa sb
}

echo "fcompare: $build/bin/fcompare; $runs runs per pair, medians; $(nproc) processors:" \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
echo "disk: $(df --output=source,fstype "$disk" | tail -1)"
head -c "$size" /dev/urandom > a
cp a b
sparse_pair
head -c 1M /dev/urandom > small
cp small small2
truncate -s 64G h64a h64b
truncate -s 1T h1ta h1tb
head -c 64K /dev/urandom > d1
/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(bytes(b ^ 0xFF for b in open("d1", "rb").read()))' > d2
# Written out, and a moment for the device to finish writing, so that the cold runs read from
# a device that does nothing else.
sync
sleep 10
drive "identical $size, warm" a b warm "identical $size, cold" a b cold \
  "sparse 4 GiB, 4 extents" sa sb warm \
  "64 KiB, every byte, keys ahead" d1 d2 ahead \
  "identical 1 MiB" small small2 alone \
  "64 GiB of holes" h64a h64b alone "1 TiB of holes" h1ta h1tb alone
