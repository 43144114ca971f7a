#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A titration sweep in shards with GNU parallel, one shard per core of this machine (or, with
# --sshlogin in PARALLEL_OPTIONS, of several machines), then one merge into the file the unsharded
# sweep writes. The options of the sweep are this script's arguments:
#
#   examples/parallel.sh --molecules 1000000 --branches 12 --units 10 --samples 100 \
#     --electrons-from 0 --electrons-to 120 --steps 41
#
# Settings from the environment:
#   MVSIM_BATCH       the program (default: mvsim-batch on PATH; on other machines, the same path there)
#   SHARDS            how many shards (default: the cores of this machine)
#   SWEEP_DIR         the shard files, parallel's job log and the merged sweep.csv (default: ./mvsim-sweep)
#   PARALLEL_OPTIONS  more options for GNU parallel, e.g. "--sshlogin 8/node1,8/node2" (then SWEEP_DIR
#                     must be a folder all machines share), or "--resume-failed" to run again only the
#                     shards that failed last time
set -euo pipefail

batch="${MVSIM_BATCH:-mvsim-batch}"
shards="${SHARDS:-$(nproc)}"
dir="${SWEEP_DIR:-mvsim-sweep}"
mkdir -p "$dir"

# One job per shard; each shard runs its points one at a time, as parallel already keeps every core
# busy. -q passes the arguments through as they are.
# shellcheck disable=SC2086  # PARALLEL_OPTIONS is a list of options
seq 0 $((shards - 1)) | parallel --will-cite --joblog "$dir/joblog" ${PARALLEL_OPTIONS:-} -q \
  "$batch" sweep "$@" --jobs 1 --quiet --shard "{}/$shards" --output "$dir/shard-{}.csv"

files=()
for ((i = 0; i < shards; i++)); do files+=("$dir/shard-$i.csv"); done
"$batch" merge "${files[@]}" --output "$dir/sweep.csv"
echo "$dir/sweep.csv"
