#!/usr/bin/env bash
#SBATCH --job-name=zeph-join
# The last step of examples/farm/slurm.sh: joins the parts once every task has succeeded, with
# the graph's sound (the parts carry none).
set -euo pipefail
# The parts of this render only (a part with no frames writes no file), not those of an earlier.
given=()
for k in $(seq 1 "$PARTS"); do
  [ -e "$PARTS_DIR/part-$k.mp4" ] && given+=("$PARTS_DIR/part-$k.mp4")
done
exec "$ZEPH_RENDER" "$GRAPH" --join "${given[@]}" -y -o "$FILM"
