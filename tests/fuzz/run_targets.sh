#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target for a while from its seed corpus, as a regression check, and sums each
# up in a line; its whole output stays in a log beside the inputs it found. A crash or a broken
# invariant fails the run, shows the end of the log and leaves the input that did it there too.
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
  log="$scratch/fuzz.log"
  echo "fuzz $target: running for $seconds s"
  if ! "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$scratch" "$seeds" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz $target: FAILED; log and failing input in $scratch/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  echo "fuzz $target: $runs runs in $seconds s, $coverage, no failure (log: $log)"
done
