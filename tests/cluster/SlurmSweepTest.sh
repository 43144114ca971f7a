#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A one-node Slurm cluster, started here from the programs of Debian's packages (munged, slurmctld,
# slurmd, the clients), runs examples/slurm/sweep.sbatch as a user would: a job array of shards and
# the dependent merge, then one shard run again alone with `rerun`. The merged file must be exactly
# the one-process sweep both times.
# The daemons and the jobs run as whoever runs the test, root or not: their configuration, keys,
# sockets, state and logs live in a temporary folder, they listen on 127.0.0.1 on free ports, and
# nothing of the machine's own munge or Slurm (services, /etc) is used or changed. The cluster is
# always torn down, and the test fails (never skips) when it cannot start.
#   SlurmSweepTest.sh MVSIM_BATCH SOURCE_DIR
set -euo pipefail
batch=$1
root=$2
shards=5
sweep="--molecules 1000 --branches 2 --units 3 --samples 3 --electrons-from 0 --electrons-to 6 --steps 13"

user=$(id -un)
work=$(mktemp -d "${TMPDIR:-/tmp}/mvsim-slurm.XXXXXX")
chmod 755 "$work"
pids=()
conf="$work/slurm.conf"

say() { echo "slurm test: $*" >&2; }
logs() {
  for log in "$work"/*.log "$work"/sweep/*.log; do
    [ -f "$log" ] || continue
    echo "--- $log" >&2
    tail -n 30 "$log" >&2
  done
}
# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local seconds=$1
  shift
  for ((i = 0; i < seconds * 5; i++)); do
    if "$@" > /dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  return 1
}
queue_empty() { [ -z "$(squeue --noheader --format=%i)" ]; }

teardown() {
  local status=$?
  trap - EXIT
  if [ "${#pids[@]}" -gt 0 ]; then
    # A running job's step daemon outlives the daemons' SIGTERM: empty the queue first.
    if [ -f "$conf" ]; then
      scancel --full --quiet --user="$user" > /dev/null 2>&1 || true
      wait_for 30 queue_empty || say "the queue did not empty"
    fi
    kill -TERM "${pids[@]}" 2> /dev/null || true
    for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
  fi
  [ "$status" -ne 0 ] && logs
  rm -rf "$work"
  exit "$status"
}
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
fail() {
  say "$*"
  exit 1
}

# Ports of our own, so that another cluster on this machine cannot answer in its place.
port_free() { ! (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null; }
ctld_port=$((20000 + RANDOM % 20000))
while ! port_free "$ctld_port" || ! port_free "$((ctld_port + 1))"; do ctld_port=$((ctld_port + 2)); done
slurmd_port=$((ctld_port + 1))

host=$(hostname -s)
memory=$(($(awk '/^MemTotal:/ { print $2 }' /proc/meminfo) / 1024 / 2))
mkdir -p "$work/state" "$work/spool" "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
cat > "$conf" <<CONF
ClusterName=mvsimtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerParameters=batch_sched_delay=0
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$conf

for daemon in munged slurmctld slurmd; do
  command -v "$daemon" > /dev/null || [ -x "/usr/sbin/$daemon" ] || fail "$daemon is not installed (scripts/setup --test)"
done
export PATH="$PATH:/usr/sbin"

munged -F --force --key-file="$work/munge/munge.key" --socket="$work/munge/munge.socket" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
  --log-file="$work/munged.file.log" > "$work/munged.log" 2>&1 &
pids+=($!)
wait_for 10 test -S "$work/munge/munge.socket" || fail "munged did not start"
slurmctld -D -f "$conf" > "$work/slurmctld.out.log" 2>&1 &
pids+=($!)
slurmd -D -f "$conf" > "$work/slurmd.out.log" 2>&1 &
pids+=($!)
wait_for 30 bash -c 'scontrol ping | grep -q UP' || fail "slurmctld did not answer"
wait_for 30 bash -c 'sinfo --noheader --format=%t | grep -qx idle' || fail "the node did not become idle"
say "cluster up on $host, ports $ctld_port and $slurmd_port"

# shellcheck disable=SC2086  # sweep is a list of options
"$batch" sweep $sweep --output "$work/one-process.csv"

# The batch script as a user submits it; only its settings come from here. Memory and time of the
# tasks are lowered through sbatch's own variables so that any machine has room for them.
mkdir -p "$work/sweep"
cd "$work"
MVSIM_BATCH=$batch SWEEP=$sweep SHARDS=$shards SWEEP_DIR=$work/sweep SBATCH_MEM_PER_NODE=200M \
  "$root/examples/slurm/sweep.sbatch" >&2
wait_for 120 queue_empty || fail "the jobs did not end within two minutes"
[ -f "$work/sweep/sweep.csv" ] || fail "the merge job wrote no sweep.csv"
for ((i = 0; i < shards; i++)); do
  head -n 1 "$work/sweep/shard-$i.csv" | grep -q "^# mvsim-batch sweep shard $i/$shards; " ||
    fail "shard-$i.csv is not shard $i/$shards"
done
cmp "$work/one-process.csv" "$work/sweep/sweep.csv" || fail "the merged sweep differs from the one-process sweep"
say "the merged sweep of $shards array tasks equals the one-process sweep"

# A lost shard runs again alone, as docs/cluster.md tells, and a new merge follows.
rm "$work/sweep/shard-2.csv" "$work/sweep/sweep.csv"
MVSIM_BATCH=$batch SWEEP=$sweep SHARDS=$shards SWEEP_DIR=$work/sweep SBATCH_MEM_PER_NODE=200M \
  "$root/examples/slurm/sweep.sbatch" rerun 2 >&2
wait_for 120 queue_empty || fail "the rerun did not end within two minutes"
[ -f "$work/sweep/sweep.csv" ] || fail "the merge after the rerun wrote no sweep.csv"
cmp "$work/one-process.csv" "$work/sweep/sweep.csv" || fail "the sweep merged after the rerun differs"
say "shard 2 ran again alone and the new merge equals the one-process sweep"
