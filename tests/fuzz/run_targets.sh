#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target for a while from its seed corpus, as a regression check: a crash or a
# broken invariant fails the run and leaves the input that did it in the build folder.
#
#   tests/fuzz/run_targets.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
corpora="$(dirname "$0")/corpus"
build=$1
seconds=${2:-20}
for seeds in "$corpora"/*/; do
  target=$(basename "$seeds")
  # New inputs go to a scratch folder, so the seed corpus in the repository stays as it is.
  scratch="$build/fuzz-runs/$target"
  mkdir -p "$scratch"
  echo "fuzzing $target for $seconds s"
  "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$scratch" "$seeds"
done
