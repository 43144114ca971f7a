#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# GNU parallel runs a sweep in 4 shards through examples/parallel.sh, as a user would; the merged
# file must be exactly the one-process sweep.
#   ParallelSweepTest.sh MVSIM_BATCH SOURCE_DIR
set -euo pipefail
batch=$1
root=$2
sweep=(--molecules 1000 --branches 2 --units 3 --samples 3 --electrons 0,0.5,1,2.25,3,4.5,5,6)

work=$(mktemp -d /tmp/mvsim-parallel.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$batch" sweep "${sweep[@]}" --output "$work/one-process.csv"
cd "$work"
MVSIM_BATCH=$batch SHARDS=4 SWEEP_DIR=shards "$root/examples/parallel.sh" "${sweep[@]}"
for i in 0 1 2 3; do
  head -n 1 "shards/shard-$i.csv" | grep -q "^# mvsim-batch sweep shard $i/4; " || {
    echo "parallel test: shard-$i.csv is not shard $i/4" >&2
    exit 1
  }
done
cmp one-process.csv shards/sweep.csv
echo "parallel test: the merge of 4 shards run by GNU parallel equals the one-process sweep"
