# Shared by the benchmark scripts (sourced): the build, the inputs, timing and the machine.
#
# Environment: BUILD (the build folder, default "build", configured RelWithDebInfo as `make`
# does), JOBS (build jobs, default all cores).

BUILD=${BUILD:-build}
JOBS=${JOBS:-$(nproc)}
ZEPH_RENDER="$BUILD/tools/zeph-render/zeph-render"
MAKE_BMP="$BUILD/bench/make-bmp"
WORK="$BUILD/bench-work"

# build_targets TARGET...: configures the build folder when it has no cache yet, then builds.
build_targets() {
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$BUILD.configure.log" 2>&1 ||
      { cat "$BUILD.configure.log"; exit 1; }
  fi
  local target args=()
  for target in "$@"; do args+=(--target "$target"); done
  cmake --build "$BUILD" "${args[@]}" -j "$JOBS" > "$BUILD.bench-build.log" 2>&1 ||
    { tail -40 "$BUILD.bench-build.log"; exit 1; }
}

# make_inputs: the BMP files and graphs of the measurements, in $WORK.
make_inputs() {
  mkdir -p "$WORK"
  "$MAKE_BMP" "$WORK/photo-a.bmp" 2048 1536 photo
  "$MAKE_BMP" "$WORK/photo-b.bmp" 1600 1200 cards
  "$MAKE_BMP" "$WORK/photo-1080.bmp" 1920 1080 photo
  "$MAKE_BMP" "$WORK/photo-1536.bmp" 2048 1536 photo
  "$MAKE_BMP" "$WORK/cards-1080.bmp" 1920 1080 cards
  "$MAKE_BMP" "$WORK/cards-1080-alpha.bmp" 1920 1080 cards 32
  cp bench/montage.json bench/cases/*.json "$WORK/"
}

# timed LOG COMMAND...: runs the command under /usr/bin/time -v, its standard output to
# /dev/null; sets SECONDS_TAKEN (wall clock, from the shell's clock in nanoseconds), CPU_SECONDS
# (user and system time of all its threads) and PEAK_KB (the maximum resident set size that time
# reports).
timed() {
  local log=$1 start end
  shift
  start=$(date +%s.%N)
  /usr/bin/time -v "$@" > /dev/null 2> "$log" || { tail -20 "$log"; exit 1; }
  end=$(date +%s.%N)
  SECONDS_TAKEN=$(awk "BEGIN {printf \"%.3f\", $end - $start}")
  PEAK_KB=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  CPU_SECONDS=$(awk -F': ' '/(User|System) time \(seconds\)/ {s += $2} END {printf "%.3f", s}' "$log")
}

# best_of N LOG COMMAND...: the fastest of N runs (BEST_SECONDS) and its peak memory (BEST_KB).
best_of() {
  local n=$1 log=$2 i
  shift 2
  BEST_SECONDS=""
  for ((i = 0; i < n; i++)); do
    timed "$log" "$@"
    if [ -z "$BEST_SECONDS" ] || awk "BEGIN {exit !($SECONDS_TAKEN < $BEST_SECONDS)}"; then
      BEST_SECONDS=$SECONDS_TAKEN
      BEST_KB=$PEAK_KB
    fi
  done
}

describe_machine() {
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
}
