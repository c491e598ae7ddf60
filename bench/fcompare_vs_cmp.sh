#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times fcompare against cmp and the two-file read limit (cat a b > /dev/null) on 1 GiB pairs
# it makes in a temporary folder: identical, differing in the last byte only, and differing in
# 1 000 scattered bytes. Run by hand on a quiet machine; it needs about 4 GiB of disk and of
# page cache.
#
#   bench/fcompare_vs_cmp.sh [FCOMPARE [RUNS]]     (default build/release/bin/fcompare, 11 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/release/bin/fcompare}")
runs=${2:-11}
folder=$(mktemp -d "${TMPDIR:-/tmp}/fcompare-bench.XXXXXX")
trap 'rm -rf "$folder"' EXIT
cd "$folder"

head -c 1G /dev/urandom > same1
cp same1 same2
cp same1 last
cp same1 scattered
/usr/bin/python3 - <<'EOF'
import random


def flip(name, offsets):
    with open(name, "r+b") as file:
        for offset in offsets:
            file.seek(offset)
            old = file.read(1)[0]
            file.seek(offset)
            file.write(bytes([old ^ 0xFF]))


flip("last", [(1 << 30) - 1])
flip("scattered", sorted(random.Random(4).sample(range(1 << 30), 1000)))
EOF
# Warm the page cache: every run reads from memory.
cat same1 same2 last scattered > /dev/null

echo "fcompare: $binary; $runs runs per pair, medians; $(nproc) processors"
/usr/bin/python3 "$OLDPWD/bench/fcompare_drive.py" "$binary" "$runs" \
  "identical 1 GiB" same1 same2 0 \
  "last byte differs" same1 last 1 \
  "1000 differences" same1 scattered 1000
