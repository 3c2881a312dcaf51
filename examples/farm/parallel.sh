#!/usr/bin/env bash
# One graph into one film with GNU parallel: the parts on this machine's cores, or on other
# hosts over ssh, then the join.
#
#   examples/farm/parallel.sh GRAPH FILM.mp4 [PARTS]
#
# PARTS (default 4) parts are rendered into FILM-parts/part-K.mp4 and joined into FILM.mp4.
# Environment: ZEPH_RENDER the tool (default zeph-render on the PATH); ZEPH_RENDER_ARGS options
# every part is rendered with (--fps, --to, --codec, --crf...: the same for all parts);
# PARALLEL_HOSTS GNU parallel's host list, such as "-S 4/render1,4/render2" (every host sees
# this folder under the same path and has zeph-render installed); JOBS the parts rendered at
# once (default: all of them).
set -euo pipefail
if [ $# -lt 2 ] || ! [[ ${3:-4} =~ ^[1-9][0-9]*$ ]]; then
  sed -n '5p' "$0" >&2
  exit 2
fi
graph=$(realpath "$1")
film=$(realpath -m "$2")
parts=${3:-4}
zeph=${ZEPH_RENDER:-zeph-render}
leaf=${film##*/}
out=${film%/*}/${leaf%.*}-parts
mkdir -p "$out"
# The options are split into words at blanks, and only there: no word is a pattern of file names.
read -r -d '' -a args <<< "${ZEPH_RENDER_ARGS:-}" || true
read -r -d '' -a hosts <<< "${PARALLEL_HOSTS:-}" || true

# Each part is one zeph-render; --halt stops the others when one fails, and the join is not run.
# -q hands every word to the part as it is (a graph under "my film/", or named "x$(...).json",
# is a name, never a command): GNU parallel quotes each for the shell it runs the part in.
parallel -q --halt now,fail=1 --jobs "${JOBS:-$parts}" "${hosts[@]}" --workdir "$PWD" \
  "$zeph" "$graph" --part {}/"$parts" -y -q "${args[@]}" -o "$out/part-{}.mp4" \
  ::: $(seq 1 "$parts")
# The graph again for its sound: the parts carry none, the join mixes and encodes it once. The
# parts of this render only (a part with no frames writes no file), not those of an earlier one.
given=()
for k in $(seq 1 "$parts"); do
  [ -e "$out/part-$k.mp4" ] && given+=("$out/part-$k.mp4")
done
"$zeph" "$graph" --join "${given[@]}" -y -o "$film"
