#!/usr/bin/env bash
#SBATCH --job-name=zeph-join
# The last step of examples/farm/slurm.sh: joins the parts once every task has succeeded.
set -euo pipefail
exec "$ZEPH_RENDER" --join "$PARTS_DIR"/part-*.mp4 -y -o "$FILM"
