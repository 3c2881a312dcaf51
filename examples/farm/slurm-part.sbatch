#!/usr/bin/env bash
#SBATCH --job-name=zeph-part
# One task of the array that examples/farm/slurm.sh submits: task K renders part K of N, N the
# array's size. The settings come in the environment slurm.sh exports.
set -euo pipefail
# The options are split into words at blanks, and only there: no word is a pattern of file names.
read -r -d '' -a args <<< "${ZEPH_RENDER_ARGS:-}" || true
exec "$ZEPH_RENDER" "$GRAPH" --part "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
  -j "${SLURM_CPUS_PER_TASK:-1}" -y -q "${args[@]}" \
  -o "$PARTS_DIR/part-$SLURM_ARRAY_TASK_ID.mp4"
