#!/usr/bin/env bash
#SBATCH --job-name=zeph-join
# The last step of examples/farm/slurm.sh: joins the parts once every task has succeeded, with
# the graph's sound (the parts carry none).
set -euo pipefail
exec "$ZEPH_RENDER" "$GRAPH" --join "$PARTS_DIR"/part-*.mp4 -y -o "$FILM"
