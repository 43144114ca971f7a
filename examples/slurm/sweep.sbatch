#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A titration sweep on a Slurm cluster: a job array whose task i computes shard i of SHARDS into its
# own file, then a job that waits for the whole array and merges the shards into one CSV, the same
# bytes as the sweep run in one process. See docs/cluster.md.
#
#   examples/slurm/sweep.sbatch              submit the array and the merge (run it on a login node)
#   examples/slurm/sweep.sbatch rerun 3,5    run shards 3 and 5 again, then merge again
#
# The resources below are those of every task, one shard each: a shard runs its points one after
# another on --cpus-per-task cores; memory is that of one point per core (0.17 GB at 1,000,000
# molecules with 120 sites each, 0.3 GB at 10,000,000), and the time that of its share of the points.
#SBATCH --job-name=mvsim-sweep
#SBATCH --time=02:00:00
#SBATCH --mem=2G
#SBATCH --cpus-per-task=1

# What to sweep and where; set them in the environment or change the defaults here.
MVSIM_BATCH="${MVSIM_BATCH:-mvsim-batch}"   # the program; a full path when it is not on PATH
SWEEP="${SWEEP:---molecules 1000000 --branches 12 --units 10 --samples 100 --electrons-from 0 --electrons-to 120 --steps 41}"
SHARDS="${SHARDS:-8}"                       # tasks of the array, one shard each
SWEEP_DIR="${SWEEP_DIR:-$PWD/mvsim-sweep}"  # the shards, their logs and the merged sweep.csv; shared by all nodes

set -euo pipefail

# The array of shards (all of them, or those of a list such as 3,5), then the merge once every task
# has ended well; a failed task cancels the merge, and `rerun` submits a new one.
submit() {
  local tasks=$1
  mkdir -p "$SWEEP_DIR"
  # The tasks read the settings from here, whatever the cluster passes on of this environment.
  declare -p MVSIM_BATCH SWEEP SHARDS SWEEP_DIR > "$SWEEP_DIR/settings"
  local array merge
  array=$(sbatch --parsable --array="$tasks" --output="$SWEEP_DIR/shard-%a.log" "$0" shard "$SWEEP_DIR")
  array=${array%%;*}
  merge=$(sbatch --parsable --dependency="afterok:$array" --kill-on-invalid-dep=yes --mem=1G \
    --time=00:10:00 --output="$SWEEP_DIR/merge.log" "$0" merge "$SWEEP_DIR")
  echo "shards: job array $array (tasks $tasks); merge: job ${merge%%;*}; result: $SWEEP_DIR/sweep.csv"
}

case "${1:-submit}" in
  submit)
    submit "0-$((SHARDS - 1))"
    ;;
  rerun)
    submit "${2:?which shards, e.g. rerun 3,5}"
    ;;
  shard)
    source "$2/settings"
    # shellcheck disable=SC2086  # SWEEP is a list of options
    exec "$MVSIM_BATCH" sweep $SWEEP --jobs "${SLURM_CPUS_PER_TASK:-1}" --quiet \
      --shard "$SLURM_ARRAY_TASK_ID/$SHARDS" --output "$SWEEP_DIR/shard-$SLURM_ARRAY_TASK_ID.csv"
    ;;
  merge)
    source "$2/settings"
    shards=()
    for ((i = 0; i < SHARDS; i++)); do shards+=("$SWEEP_DIR/shard-$i.csv"); done
    exec "$MVSIM_BATCH" merge "${shards[@]}" --output "$SWEEP_DIR/sweep.csv"
    ;;
  *)
    echo "usage: $0 [submit | rerun LIST]" >&2
    exit 2
    ;;
esac
