#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times fcompare against cmp, the two-file read (cat a b > /dev/null) and the memcmp limit on
# pairs it makes: identical pairs of each size on the disk (page cache warm, and cold) and on
# tmpfs, the 1 GiB pair also under names of several lengths, and a 64 KiB pair that differs in
# every byte, all 65 536 differences answered by keys typed ahead, against `cmp -l` writing to
# a pseudo-terminal. Run by hand on a quiet machine; it needs twice the largest size free on
# the disk, on /dev/shm and in memory, and deletes its files at the end.
#
#   bench/fcompare_vs_cmp.sh [FCOMPARE [RUNS [SIZES]]]
#       (default build/release/bin/fcompare, 7 runs, sizes "64M 1G 4G")
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
binary=$(realpath "${1:-build/release/bin/fcompare}")
limit=$(dirname "$binary")/fcompare_memcmp_limit
runs=${2:-7}
sizes=${3:-64M 1G 4G}
disk=$(mktemp -d "${TMPDIR:-/var/tmp}/fcompare-bench.XXXXXX")
memory=$(mktemp -d /dev/shm/fcompare-bench.XXXXXX)
trap 'rm -rf "$disk" "$memory"' EXIT
cd "$disk"
# Names are typed, and a name counts up to 30 characters: the tmpfs pair is reached through a
# short link.
ln -s "$memory" m

drive() { /usr/bin/python3 "$root/bench/fcompare_drive.py" "$binary" "$limit" "$runs" "$@"; }

echo "fcompare: $binary; $runs runs per pair, medians; $(nproc) processors"
echo "disk: $(df --output=source,fstype "$disk" | tail -1); tmpfs: $memory"
for size in $sizes; do
  head -c "$size" /dev/urandom > m/a
  cp m/a m/b
  drive "identical $size, tmpfs" m/a m/b warm
  rm m/a m/b
  head -c "$size" /dev/urandom > a
  cp a b
  # Written out, and a moment for the device to finish writing, so that the cold runs read
  # from a device that does nothing else.
  sync
  sleep 10
  pairs=("identical $size, disk, warm" a b warm "identical $size, disk, cold" a b cold)
  if [ "$size" = 1G ]; then
    # Names of lengths 5 and 2, 13 and 7, 30 and 29.
    ln a fives && ln b tw && ln a thirteen_char && ln b seven_c
    ln a "$(printf 'n%.0s' {1..30})" && ln b "$(printf 'm%.0s' {1..29})"
    pairs+=("  names of 5 and 2 characters" fives tw warm
            "  names of 13 and 7 characters" thirteen_char seven_c warm
            "  names of 30 and 29 characters" "$(printf 'n%.0s' {1..30})"
            "$(printf 'm%.0s' {1..29})" warm)
  fi
  drive "${pairs[@]}"
  rm -f a b fives tw thirteen_char seven_c n* m?*
done
head -c 64K /dev/urandom > a
/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(bytes(b ^ 0xFF for b in open("a", "rb").read()))' > b
drive "64 KiB, every byte, keys ahead" a b ahead
