#!/usr/bin/env bash
# farm-test.sh parallel|slurm|kubernetes ZEPH_RENDER COMPARE_FILMS SOURCE_DIR
#
# Runs the recipe of examples/farm/ for the engine on examples/moving-title.json at 29.97 frames
# a second (90 frames, 4 parts): once with lossless H.264 (--crf 0), whose joined film must decode
# to the very frames of one machine's render, and once at the default settings, every frame
# within 30 dB PSNR of the one-machine render's (measured: at least 40 dB). "slurm" first starts
# a Slurm cluster of one node (slurmctld, slurmd and munged, all files in a temporary folder,
# no cgroups, 127.0.0.1 only) and stops it at the end. "kubernetes" has no cluster: it runs the
# commands of the pods of kubernetes-parts.yaml and kubernetes-join.yaml here, one after another
# with their JOB_COMPLETION_INDEX, the shared volume a folder (those commands fix the settings:
# the default ones at 25 frames a second). Exit status 77: the engine is not installed (the test
# is skipped).
set -euo pipefail
engine=$1
export ZEPH_RENDER=$2
compare=$3
source_dir=$4

need() {
  for program in "$@"; do
    if ! command -v "$program" > /dev/null; then
      echo "farm-test: $program is not installed (scripts/install-deps installs it); skipped"
      exit 77
    fi
  done
}
case $engine in
  parallel) need parallel ;;
  slurm) need munged mungekey slurmctld slurmd sbatch squeue scontrol sinfo ss ;;
  kubernetes) ;;
  *) echo "farm-test: unknown engine $engine" >&2; exit 2 ;;
esac

dir=$(mktemp -d /tmp/farm-test-XXXXXX)
chmod 755 "$dir"  # munged's socket folder must be searchable by others
keep=false
cleanup() {
  [ "$engine" = slurm ] && stop_cluster
  if $keep; then
    echo "farm-test: the files are kept in $dir"
  else
    rm -rf "$dir"
  fi
}
trap cleanup EXIT

# The graph and the films under names a shell would take apart or run: the recipes hand every
# word on as it is, so a blank splits nothing and "$(touch INJECTED)" runs nothing.
work="$dir/my film"
mkdir -p "$work"
graph="$work/x\$(touch INJECTED).json"
cp "$source_dir/examples/moving-title.json" "$graph"
cd "$dir"
settings=(lossless default)
declare -A args=([lossless]="--fps 29.97 --crf 0 --preset ultrafast" [default]="--fps 29.97")
if [ "$engine" = kubernetes ]; then
  settings=(default)
  args[default]=""
fi
declare -A psnr=([lossless]="" [default]=30)

# Within a deadline: `wait_for SECONDS WHAT COMMAND...` retries COMMAND every 0.1 s.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local until=$((SECONDS + seconds))
  until "$@"; do
    if [ $SECONDS -ge $until ]; then
      echo "farm-test: $what did not happen within $seconds s" >&2
      return 1
    fi
    sleep 0.1
  done
}

start_cluster() {
  local c=$dir/cluster port
  mkdir -p "$c/state" "$c/spool" "$c/log"
  # A free port pair, even, from 20000 to 23998.
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 2000 * 2))
    ss -ltn | grep -qE ":($port|$((port + 1)))\b" || break
  done
  mungekey -c -k "$c/munge.key"
  munged --socket="$c/munge.sock" --key-file="$c/munge.key" --pid-file="$c/munged.pid" \
    --log-file="$c/munged.log" --seed-file="$c/munged.seed"
  local user node
  user=$(id -un)
  # The node as slurmd finds the machine (CPUs, sockets, cores, memory), under a fixed name.
  node=$(slurmd -C | head -n 1 | sed 's/^NodeName=[^ ]* //')
  cat > "$c/slurm.conf" << CONF
ClusterName=farmtest
SlurmctldHost=localhost(127.0.0.1)
SlurmUser=$user
SlurmdUser=$user
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$c/munge.sock
StateSaveLocation=$c/state
SlurmdSpoolDir=$c/spool
SlurmctldPidFile=$c/slurmctld.pid
SlurmdPidFile=$c/slurmd.pid
SlurmctldLogFile=$c/log/slurmctld.log
SlurmdLogFile=$c/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
MailProg=/bin/true
KillWait=5
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
NodeName=farmnode NodeAddr=127.0.0.1 NodeHostname=localhost $node State=UNKNOWN
PartitionName=debug Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$c/slurm.conf
  cluster_dir=$c
  # Both daemons fork and return before they may fail: poll, with a deadline.
  slurmctld -f "$SLURM_CONF"
  wait_for 30 "slurmctld answering" sh -c 'scontrol ping 2> /dev/null | grep -q UP'
  slurmd -f "$SLURM_CONF" -N farmnode
  wait_for 30 "the node becoming idle" sh -c '[ "$(sinfo -h -n farmnode -o %T)" = idle ]'
}

# Cancels the jobs, then stops the daemons by their pid files, slurmd first.
stop_cluster() {
  [ -n "${cluster_dir:-}" ] || return 0
  local c=$cluster_dir
  squeue -h -o %A 2> /dev/null | xargs -r scancel 2> /dev/null || true
  wait_for 30 "the jobs ending" sh -c '! squeue -h -t PD,R,CG,CF,S,RQ,RS -o %i 2> /dev/null | grep -q .' ||
    true
  for daemon in slurmd slurmctld munged; do
    local pid
    pid=$(cat "$c/$daemon.pid" 2> /dev/null || true)
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2> /dev/null || true
    # A stopped daemon lingers as a zombie until PID 1 reaps it.
    wait_for 30 "$daemon stopping" sh -c "! ps -o stat= -p $pid | grep -qv Z" || true
  done
  cluster_dir=
}

# Waits for the job to leave the queue; fails unless it completed.
wait_job() {
  local job=$1
  wait_for 120 "job $job ending" sh -c "! squeue -h -j $job -t PD,R,CG,CF,S,RQ,RS -o %i | grep -q ."
  local state
  state=$(scontrol -o show job "$job" | grep -o 'JobState=[A-Z_]*' | head -n 1)
  if [ "$state" != JobState=COMPLETED ]; then
    echo "farm-test: job $job ended with $state" >&2
    return 1
  fi
}

# The pods' commands of the Kubernetes recipe, run here: the parts' Indexed Job with each
# completion index (from 0), then the join's Job; /film, the shared volume, is a folder.
run_kubernetes() {
  local film=$1 yaml=$source_dir/examples/farm volume=$dir/volume
  local completions parts part_command join_command
  completions=$(sed -n 's/^ *completions: *\([0-9]*\).*/\1/p' "$yaml/kubernetes-parts.yaml")
  parts=$(sed -n '/name: PARTS/{n;s/^ *value: *"\([0-9]*\)".*/\1/p}' "$yaml/kubernetes-parts.yaml")
  if [ -z "$completions" ] || [ "$completions" != "$parts" ]; then
    echo "farm-test: kubernetes-parts.yaml has $completions completions but PARTS=$parts" >&2
    return 1
  fi
  # The folded command ("- >-" and its lines), and the join's one-line command.
  part_command=$(awk '/^ *args:/{f=1; next} f && /^ *- >-/{g=1; next} g && /^ *resources:/{exit}
                      g{sub(/^ +/, ""); printf "%s ", $0}' "$yaml/kubernetes-parts.yaml")
  join_command=$(sed -n 's/^ *args: \["\(.*\)"\]$/\1/p' "$yaml/kubernetes-join.yaml")
  mkdir -p "$volume/parts"
  cp "$graph" "$volume/film.json"
  local here=(sed -e "s|zeph-render |\"\$ZEPH_RENDER\" |g" -e "s|\\([ \"]\\)/film/|\\1$volume/|g")
  part_command=$(printf '%s' "$part_command" | "${here[@]}")
  join_command=$(printf '%s' "$join_command" | "${here[@]}")
  for index in $(seq 0 $((completions - 1))); do
    JOB_COMPLETION_INDEX=$index PARTS=$parts sh -c "$part_command"
  done
  sh -c "$join_command"
  mv "$volume/film.mp4" "$film"
}

if [ "$engine" = slurm ]; then
  started=$SECONDS
  start_cluster
  echo "farm-test: a Slurm cluster of one node is up after $((SECONDS - started)) s"
fi

status=0
declare -A joins
for setting in "${settings[@]}"; do
  # shellcheck disable=SC2086
  "$ZEPH_RENDER" "$graph" ${args[$setting]} -q -o "$dir/whole-$setting.mp4"
  export ZEPH_RENDER_ARGS=${args[$setting]}
  case $engine in
    parallel) "$source_dir/examples/farm/parallel.sh" "$graph" "$work/film-$setting.mp4" 4 ;;
    kubernetes) run_kubernetes "$work/film-$setting.mp4" ;;
    slurm) joins[$setting]=$(CPUS_PER_PART=1 "$source_dir/examples/farm/slurm.sh" "$graph" \
             "$work/film-$setting.mp4" 4) ;;
  esac
done
for setting in "${settings[@]}"; do
  if [ "$engine" = slurm ] && ! wait_job "${joins[$setting]}"; then
    tail -n 5 "$work/film-$setting-parts"/*.log >&2 || true
    status=1
    continue
  fi
  echo "farm-test: $setting: the film of 4 parts against one machine's render:"
  # shellcheck disable=SC2086
  if ! "$compare" "$dir/whole-$setting.mp4" "$work/film-$setting.mp4" ${psnr[$setting]}; then
    status=1
  fi
done
if [ -n "$(find "$dir" -name INJECTED)" ]; then
  echo "farm-test: a word of a file name was run as a command (INJECTED was made)" >&2
  status=1
fi
if [ $status -ne 0 ]; then
  keep=true
  [ "$engine" = slurm ] && tail -n 20 "$cluster_dir"/log/*.log >&2
fi
exit $status
