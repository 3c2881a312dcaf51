#!/usr/bin/env bash
# One graph into one film on a Slurm cluster: a job array renders the parts, one task a part,
# and a job that depends on the whole array joins them.
#
#   examples/farm/slurm.sh GRAPH FILM.mp4 [PARTS]
#
# Prints the id of the join job; the film is FILM.mp4 once it has completed, the parts and the
# tasks' logs are in FILM-parts/. The graph and the film's folder must be on a file system
# every node sees. Environment: ZEPH_RENDER the tool (default zeph-render on the PATH);
# ZEPH_RENDER_ARGS options every part is rendered with (--fps, --to, --codec, --crf...);
# CPUS_PER_PART the cores a task asks for (default 4; zeph-render renders its rows on them);
# SBATCH_ARGS more options for both sbatch calls (--partition=..., --time=...).
set -euo pipefail
if [ $# -lt 2 ] || ! [[ ${3:-4} =~ ^[1-9][0-9]*$ ]]; then
  sed -n '5p' "$0" >&2
  exit 2
fi
here=$(dirname "$(realpath "$0")")
# The tasks take their settings from the environment, as they are: no word of them is run.
export GRAPH FILM PARTS PARTS_DIR ZEPH_RENDER ZEPH_RENDER_ARGS
GRAPH=$(realpath "$1")
FILM=$(realpath -m "$2")
PARTS=${3:-4}
leaf=${FILM##*/}
PARTS_DIR=${FILM%/*}/${leaf%.*}-parts
ZEPH_RENDER=${ZEPH_RENDER:-zeph-render}
ZEPH_RENDER_ARGS=${ZEPH_RENDER_ARGS:-}
mkdir -p "$PARTS_DIR"
# sbatch reads % in a log's name as a pattern (%a the task): the folder's own are doubled.
logs=${PARTS_DIR//%/%%}
read -r -d '' -a sbatch_args <<< "${SBATCH_ARGS:-}" || true

array=$(sbatch --parsable "${sbatch_args[@]}" --array=1-"$PARTS" \
  --cpus-per-task="${CPUS_PER_PART:-4}" --output="$logs/part-%a.log" "$here/slurm-part.sbatch")
# afterok: the join starts when every task has succeeded, and is cancelled when one fails.
sbatch --parsable "${sbatch_args[@]}" --dependency=afterok:"${array%%;*}" --kill-on-invalid-dep=yes \
  --output="$logs/join.log" "$here/slurm-join.sbatch"
